// The outputs for the whole corpus, pinned by one hash: speed work must not change a byte. When a
// change of output is intended, the test prints the new value to record here.
#include <cstdint>
#include <cstdio>
#include <string>

#include "wt_api_fixture.h"

namespace wt_test {
namespace {

// FNV-1a, 64 bits: plenty to notice any change, and a dozen lines.
struct fnv1a {
    uint64_t value = 14695981039346656037ull;
    void add(const std::string &bytes) {
        for (char byte : bytes) {
            value ^= static_cast<unsigned char>(byte);
            value *= 1099511628211ull;
        }
        value ^= 0xFF;  // a separator no output byte sequence can fake at a boundary
        value *= 1099511628211ull;
    }
};

class CorpusHashTest : public WtApiTest {};

TEST_F(CorpusHashTest, OutputsOfEveryArticleAreUnchanged) {
    const auto articles = wt_corpus();
    if (articles.size() != 71)
        GTEST_SKIP() << "the recorded hash is for the 71 articles of " << WT_ARTICLES_DIR;
    fnv1a hash;
    for (const auto &a : articles) {
        hash.add(a.name);
        hash.add(html(a.text));
        hash.add(links(a.text));
        hash.add(headings(a.text));
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash.value));
    EXPECT_STREQ(hex, "e10f7cdcfea66a0c") << "the corpus outputs changed";
}

}  // namespace
}  // namespace wt_test
