// index_workers_test.cpp - what the two JSON workers share: null arguments, appending after what
// the buffer holds, and JSON whose decoded strings are the document's raw bytes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "unit_support.h"

namespace {

using wt_unit::by_name;
using wt_unit::owned_buf;

// One row per worker. Both workers share a signature, so each test calls them through the pointer
// and a new worker needs only a row.
struct worker_case {
    const char *name;
    int (*worker)(const char *, wt_buf *);
    const char *document;  // one entry
    const char *entry;     // its exact JSON
    const char *awkward;   // bytes JSON must escape, in both string members
    // What parsing the output for `awkward` must give.
    nlohmann::json decoded;
};
void PrintTo(const worker_case &c, std::ostream *os) { *os << c.name; }

// The awkward inputs also pin trimming: the label " a\nb\r " comes out as "a\nb", while the
// heading "e\re" keeps its inner carriage return. The heading literals are split after \x01
// because a following 'e' would be read as another hex digit.
const worker_case k_workers[] = {
    {"Links", wt_extract_links_json, "[[A]]", R"({"target":"A","text":"A"})",
     "[[ x\"y\\z\t\x01w | a\nb\r ]] [[#F]]",
     nlohmann::json::array(
         {{{"target", "x\"y\\z\t\x01w"}, {"text", "a\nb"}}, {{"target", "#F"}, {"text", "#F"}}})},
    {"Headings", wt_extract_headings_json, "==A==", R"({"level":2,"text":"A","anchor":"A"})",
     "== a\"b\\c\td\x01"
     "e ==\n=e\re=",
     nlohmann::json::array({{{"level", 2},
                             {"text",
                              "a\"b\\c\td\x01"
                              "e"},
                             {"anchor",
                              "ab\\c_d\x01"
                              "e"}},
                            {{"level", 1}, {"text", "e\re"}, {"anchor", "e\re"}}})},
};

class IndexWorker : public testing::TestWithParam<worker_case> {};

// A null document counts as an empty one and succeeds; a null output returns 0 whatever the
// document is.
TEST_P(IndexWorker, NullDocumentGivesAnEmptyArrayNullOutputFails) {
    owned_buf out(16);
    EXPECT_EQ(GetParam().worker(nullptr, out.get()), 1);
    EXPECT_EQ(out.str(), "[]");
    EXPECT_EQ(GetParam().worker(GetParam().document, nullptr), 0);
    EXPECT_EQ(GetParam().worker(nullptr, nullptr), 0);
}

// Compared as text, so key order and the absence of spaces count too: Links must give
// X[{"target":"A","text":"A"}].
TEST_P(IndexWorker, AppendsAfterExistingContents) {
    owned_buf out(16);
    ASSERT_EQ(wt_buf_append_str(out.get(), "X"), 1);
    EXPECT_EQ(GetParam().worker(GetParam().document, out.get()), 1);
    EXPECT_EQ(out.str(), std::string("X[") + GetParam().entry + "]");
}

TEST_P(IndexWorker, DecodedValuesAreTheRawBytes) {
    owned_buf out(16);
    ASSERT_EQ(GetParam().worker(GetParam().awkward, out.get()), 1);
    EXPECT_EQ(nlohmann::json::parse(out.str()), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(Json, IndexWorker, testing::ValuesIn(k_workers), by_name());

}  // namespace
