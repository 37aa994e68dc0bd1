// The two JSON indexes: exact bytes for hand-picked documents, and the shape of what real articles
// produce.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "index_cases.h"
#include "wt_api_fixture.h"

namespace wt_test {
namespace {

class JsonIndexTest : public WtApiTest {};

// The index tables, each row through the export.
class HeadingsRow : public JsonIndexTest, public testing::WithParamInterface<text_case> {};
TEST_P(HeadingsRow, ExactBytes) { EXPECT_EQ(headings(GetParam().input), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Lines, HeadingsRow, testing::ValuesIn(index_cases::headings()), by_name());

class LinksRow : public JsonIndexTest, public testing::WithParamInterface<text_case> {};
TEST_P(LinksRow, ExactBytes) { EXPECT_EQ(links(GetParam().input), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Index, LinksRow, testing::ValuesIn(index_cases::links()), by_name());
INSTANTIATE_TEST_SUITE_P(IndexEscaping, LinksRow, testing::ValuesIn(index_cases::links_escaping()),
                         by_name());
INSTANTIATE_TEST_SUITE_P(IndexEmpty, LinksRow, testing::ValuesIn(index_cases::links_empty()),
                         by_name());
INSTANTIATE_TEST_SUITE_P(IndexBrackets, LinksRow, testing::ValuesIn(index_cases::links_brackets()),
                         by_name());
INSTANTIATE_TEST_SUITE_P(IndexCommentsNowiki, LinksRow,
                         testing::ValuesIn(index_cases::links_comments_nowiki()), by_name());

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
