// The two JSON indexes: exact bytes for hand-picked documents, and the shape of what real articles
// produce.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wt_api_fixture.h"

namespace wt_test {
namespace {

class JsonIndexTest : public WtApiTest {};

std::string heading(int level, const std::string &text, const std::string &anchor) {
    return "{\"level\":" + std::to_string(level) + ",\"text\":\"" + text + "\",\"anchor\":\"" +
           anchor + "\"}";
}

TEST_F(JsonIndexTest, HeadingsExact) {
    const std::vector<WtCase> cases = {
        {"no headings", "plain text\n\n* list\n", "[]"},
        {"levels one and two", "=A=\n==B==",
         std::string("[") + heading(1, "A", "A") + std::string(",") + heading(2, "B", "B") + "]"},
        {"trailing spaces and CR", "== A ==  \r", std::string("[") + heading(2, "A", "A") + "]"},
        {"CR LF lines", "==A==\r\ntext\r\n=== B ===\r\n",
         std::string("[") + heading(2, "A", "A") + std::string(",") + heading(3, "B", "B") + "]"},
        {"leading space", " ==A==", "[]"},
        {"text after the closing run", "==A==b", "[]"},
        {"empty text", "= =", std::string("[") + heading(1, "", "") + "]"},
        {"surplus opening signs stay", "===A==", std::string("[") + heading(2, "=A", "=A") + "]"},
        {"surplus closing signs stay", "==A===", std::string("[") + heading(2, "A=", "A=") + "]"},
        {"level capped at six",
         "=======A=======", std::string("[") + heading(6, "=A=", "=A=") + "]"},
        {"one sign", "=", "[]"},
        {"one sign and spaces", "=  ", "[]"},
        {"two signs", "==", std::string("[") + heading(1, "", "") + "]"},
        {"three signs", "===", std::string("[") + heading(1, "=", "=") + "]"},
        {"four signs", "====", std::string("[") + heading(2, "", "") + "]"},
        {"five signs then whitespace", "=====  \t", std::string("[") + heading(2, "=", "=") + "]"},
        {"twelve signs", std::string(12, '='), std::string("[") + heading(6, "", "") + "]"},
        {"thirteen signs", std::string(13, '='), std::string("[") + heading(6, "=", "=") + "]"},
        {"fourteen signs", std::string(14, '='), std::string("[") + heading(6, "==", "==") + "]"},
        {"spaces collapse", "==  Hello   World  ==",
         std::string("[") + heading(2, "Hello   World", "Hello_World") + "]"},
        {"underscores collapse",
         "==_a__b_==", std::string("[") + heading(2, "_a__b_", "a_b") + "]"},
        {"tab in a run", "==a \t_ b==", std::string("[") + heading(2, "a \\t_ b", "a_b") + "]"},
        {"ampersand vanishes",
         "==Tom & Jerry==", std::string("[") + heading(2, "Tom & Jerry", "Tom_Jerry") + "]"},
        {"dropped bytes keep the run",
         "==a &_ b==", std::string("[") + heading(2, "a &_ b", "a_b") + "]"},
        {"dropped bytes at the start",
         "==\"_x'==", std::string("[") + heading(2, "\\\"_x'", "x") + "]"},
        {"markup listed as written",
         "==''Intro''==", std::string("[") + heading(2, "''Intro''", "Intro") + "]"},
        {"link listed as written", "== [[Main Page]] ==",
         std::string("[") + heading(2, "[[Main Page]]", "[[Main_Page]]") + "]"},
        {"angle brackets vanish",
         "==<b>x</b>==", std::string("[") + heading(2, "<b>x</b>", "bx/b") + "]"},
        {"quote and backslash",
         "==a\"b\\c==", std::string("[") + heading(2, "a\\\"b\\\\c", "ab\\\\c") + "]"},
        {"carriage return inside",
         "==a\rb==", std::string("[") + heading(2, "a\\rb", "a\\rb") + "]"},
        {"control bytes",
         "==\x01"
         "a\x02"
         "b\x7f==",
         std::string("[") + heading(2, "a\\u0002b\x7f", "a\\u0002b\x7f") + "]"},
        {"utf-8 passes", "== Caf\xc3\xa9 au lait ==",
         std::string("[") + heading(2, "Caf\xc3\xa9 au lait", "Caf\xc3\xa9_au_lait") + "]"},
        {"no context across lines", "<!--\n==A==\n-->\n<nowiki>\n==B==\n</nowiki>",
         std::string("[") + heading(2, "A", "A") + std::string(",") + heading(2, "B", "B") + "]"},
        {"percent and hash stay",
         "==50% #1 | [x]==", std::string("[") + heading(2, "50% #1 | [x]", "50%_#1_|_[x]") + "]"},
    };
    for (const auto &c : cases) EXPECT_EQ(headings(c.input), c.expected) << c.name;
}

TEST_F(JsonIndexTest, LinksExact) {
    const std::vector<WtCase> cases = {
        {"no links", "plain [text] and [http://x y] and http://z", "[]"},
        {"plain and labelled", "[[A]] and [[B|c]]",
         R"([{"target":"A","text":"A"},{"target":"B","text":"c"}])"},
        {"trimmed parts", "[[ A | B ]]", R"([{"target":"A","text":"B"}])"},
        {"later bars stay in the text", "[[A|B|C]]", R"([{"target":"A","text":"B|C"}])"},
        {"fragment kept", "[[#Sec]]", R"([{"target":"#Sec","text":"#Sec"}])"},
        {"trail not added", "[[Main Page]]s", R"([{"target":"Main Page","text":"Main Page"}])"},
        {"spans lines", "[[a\nb]]", R"([{"target":"a\nb","text":"a\nb"}])"},
        {"comment hides", "<!-- [[A]] -->[[B]]", R"([{"target":"B","text":"B"}])"},
        {"open comment hides nothing", "<!-- [[A]]", R"([{"target":"A","text":"A"}])"},
        {"comment across lines", "<!-- a\n[[B]] -->", "[]"},
        {"comment does not close itself", "<!-->[[A]]", R"([{"target":"A","text":"A"}])"},
        {"nowiki hides", "<nowiki>[[A]]</nowiki>", "[]"},
        {"open nowiki hides nothing", "<nowiki>[[A]]", R"([{"target":"A","text":"A"}])"},
        {"nowiki is case-sensitive", "<NOWIKI>[[A]]</NOWIKI>", R"([{"target":"A","text":"A"}])"},
        {"json escaping", "[[x\"y\\z]]", R"([{"target":"x\"y\\z","text":"x\"y\\z"}])"},
        {"tab escaped", "[[a\tb]]", R"([{"target":"a\tb","text":"a\tb"}])"},
        {"control byte escaped",
         "[[a\x1f"
         "b|\x7f"
         "c]]",
         "[{\"target\":\"a\\u001fb\",\"text\":\"\x7f"
         "c\"}]"},
        {"empty link", "[[]]", R"([{"target":"","text":""}])"},
        {"only a bar", "[[ | ]]", R"([{"target":"","text":""}])"},
        {"empty text", "[[a|]]", R"([{"target":"a","text":""}])"},
        {"repeats kept", "[[A]] [[A]]", R"([{"target":"A","text":"A"},{"target":"A","text":"A"}])"},
        {"third bracket", "[[[a]]", R"([{"target":"[a","text":"[a"}])"},
        {"lone closing bracket inside", "[[a]b]]", R"([{"target":"a]b","text":"a]b"}])"},
        {"unclosed", "[[a] and [[a", "[]"},
        {"first closer wins", "[[A|see [[B]]]]", R"([{"target":"A","text":"see [[B"}])"},
        {"markers inside brackets are bytes", "[[a<!-- ]] -->b]]",
         R"([{"target":"a<!--","text":"a<!--"}])"},
        {"label listed raw", "[[A|''b'' <i>c</i>]]", R"([{"target":"A","text":"''b'' <i>c</i>"}])"},
        {"utf-8 passes", "[[Caf\xc3\xa9]]",
         "[{\"target\":\"Caf\xc3\xa9\",\"text\":\"Caf\xc3\xa9\"}]"},
        {"CR LF inside", "[[a\r\nb]]", R"([{"target":"a\r\nb","text":"a\r\nb"}])"},
    };
    for (const auto &c : cases) EXPECT_EQ(links(c.input), c.expected) << c.name;
}

// Parsing must succeed, members must come in the documented order with the documented types, and
// re-serialising must give back the very same bytes (so there is no stray whitespace or escaping).
void expect_shape(const std::string &out, const std::vector<std::string> &keys,
                  const std::string &article) {
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(out);
    } catch (const std::exception &e) {
        ADD_FAILURE() << article << ": not JSON: " << e.what();
        return;
    }
    ASSERT_TRUE(doc.is_array()) << article;
    for (const auto &entry : doc) {
        ASSERT_TRUE(entry.is_object()) << article;
        ASSERT_EQ(entry.size(), keys.size()) << article << ": " << entry.dump();
        size_t i = 0;
        for (auto it = entry.begin(); it != entry.end(); ++it, ++i) {
            ASSERT_EQ(it.key(), keys[i]) << article << ": " << entry.dump();
            if (it.key() == "level") {
                ASSERT_TRUE(it.value().is_number_integer()) << article << ": " << entry.dump();
                const int level = it.value().get<int>();
                EXPECT_TRUE(level >= 1 && level <= 6) << article << ": " << entry.dump();
            } else {
                ASSERT_TRUE(it.value().is_string()) << article << ": " << entry.dump();
            }
        }
    }
    EXPECT_EQ(doc.dump(), out) << article << ": output is not in canonical compact form";
}

TEST_F(JsonIndexTest, CorpusIndexesAreWellFormed) {
    const auto articles = wt_corpus();
    if (articles.empty()) GTEST_SKIP() << "no articles in " << WT_ARTICLES_DIR;
    size_t heading_count = 0;
    size_t link_count = 0;
    for (const auto &a : articles) {
        const std::string h = headings(a.text);
        expect_shape(h, {"level", "text", "anchor"}, a.name);
        const std::string l = links(a.text);
        expect_shape(l, {"target", "text"}, a.name);
        heading_count += nlohmann::json::parse(h, nullptr, false).size();
        link_count += nlohmann::json::parse(l, nullptr, false).size();
    }
    // The corpus is real prose: an index that finds nothing in it is broken, not lucky.
    EXPECT_GT(heading_count, articles.size());
    EXPECT_GT(link_count, articles.size());
}

}  // namespace
}  // namespace wt_test
