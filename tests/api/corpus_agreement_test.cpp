// Real articles end to end: every one converts, and the heading index names exactly the headings
// the HTML carries, so a host can link the index entries to the rendered ids.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wt_api_fixture.h"

namespace wt_test {
namespace {

class CorpusTest : public WtApiTest {};

struct HtmlHeading {
    int level;
    std::string anchor;
};

// Headings are the only lines that start with «<hN id="»: text, list items and preformatted lines
// start otherwise or have their «<» escaped. The anchor never holds «"», so it ends at the next
// one.
std::vector<HtmlHeading> html_headings(const std::string &html, std::string &problems) {
    std::vector<HtmlHeading> found;
    size_t pos = 0;
    while (pos < html.size()) {
        size_t eol = html.find('\n', pos);
        if (eol == std::string::npos) eol = html.size();
        const std::string line = html.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.size() < 8 || line.compare(0, 2, "<h") != 0 || line[2] < '1' || line[2] > '6' ||
            line.compare(3, 5, " id=\"") != 0) {
            continue;
        }
        const int level = line[2] - '0';
        const size_t close_quote = line.find('"', 8);
        if (close_quote == std::string::npos || line.compare(close_quote, 2, "\">") != 0) {
            problems += "malformed heading line: " + line + "\n";
            continue;
        }
        const std::string end_tag = "</h" + std::string(1, line[2]) + ">";
        if (line.size() < end_tag.size() ||
            line.compare(line.size() - end_tag.size(), end_tag.size(), end_tag) != 0) {
            problems += "heading line does not end with " + end_tag + ": " + line + "\n";
        }
        found.push_back({level, line.substr(8, close_quote - 8)});
    }
    return found;
}

TEST_F(CorpusTest, EveryArticleConverts) {
    const auto articles = wt_corpus();
    if (articles.empty()) GTEST_SKIP() << "no articles in " << WT_ARTICLES_DIR;
    for (const auto &a : articles) {
        const std::string out = html(a.text);
        EXPECT_TRUE(out.empty() || out.back() == '\n')
            << a.name << ": output does not end with a line feed";
        EXPECT_FALSE(out.empty()) << a.name << ": a real article rendered to nothing";
    }
}

TEST_F(CorpusTest, HeadingIndexMatchesRenderedHeadings) {
    const auto articles = wt_corpus();
    if (articles.empty()) GTEST_SKIP() << "no articles in " << WT_ARTICLES_DIR;
    size_t total = 0;
    for (const auto &a : articles) {
        const auto index = nlohmann::json::parse(headings(a.text), nullptr, false);
        ASSERT_TRUE(index.is_array()) << a.name << ": heading index is not a JSON array";
        std::string problems;
        const auto rendered = html_headings(html(a.text), problems);
        EXPECT_EQ(problems, "") << a.name;
        ASSERT_EQ(index.size(), rendered.size())
            << a.name << ": index and HTML disagree on the count";
        for (size_t i = 0; i < rendered.size(); ++i) {
            EXPECT_EQ(index[i].value("level", 0), rendered[i].level) << a.name << " heading " << i;
            EXPECT_EQ(index[i].value("anchor", std::string("<missing>")), rendered[i].anchor)
                << a.name << " heading " << i;
        }
        total += rendered.size();
    }
    EXPECT_GT(total, articles.size()) << "the corpus should hold headings";
}

}  // namespace
}  // namespace wt_test
