// The vectorised searches against plain byte-by-byte definitions, on every length and start
// around the sixteen-byte blocks, so no block boundary or tail can hide a byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "wt_scan.h"

namespace {

uint64_t naive_rule_start(const std::string &s, uint64_t from, bool brackets) {
    for (uint64_t i = from; i < s.size(); ++i) {
        char c = s[i];
        if (c == '<' || c == '>' || c == '&' || c == '\'' || (brackets && c == '[')) return i;
        if (c == 'h' && i + 1 < s.size() && s[i + 1] == 't') return i;
    }
    return s.size();
}

uint64_t naive_at_most_or_of(const std::string &s, uint64_t from) {
    for (uint64_t i = from; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c <= 0x20 || c == '<' || c == '"') return i;
    }
    return s.size();
}

uint64_t naive_first_of(const std::string &s, uint64_t from) {
    for (uint64_t i = from; i < s.size(); ++i)
        if (s[i] == '<' || s[i] == '[') return i;
    return s.size();
}

TEST(Scan, MatchesByteByByteSearchAtEveryLengthAndStart) {
    std::mt19937 rng(7);
    const std::string alphabet = "abhtt <[>&'\"\x01\x20\x7f\xc3";
    for (int round = 0; round < 300; ++round) {
        size_t length = static_cast<size_t>(rng() % 70);
        // Sparse specials, so long clean stretches cross several blocks.
        std::string s(length, 'x');
        for (auto &c : s)
            if (rng() % 6 == 0) c = alphabet[rng() % alphabet.size()];
        for (uint64_t from = 0; from <= length; ++from) {
            const char *text = s.data();
            ASSERT_EQ(find_inline_rule_start<true>(text, from, length),
                      naive_rule_start(s, from, true))
                << "input " << testing::PrintToString(s) << " from " << from;
            ASSERT_EQ(find_inline_rule_start<false>(text, from, length),
                      naive_rule_start(s, from, false))
                << "input " << testing::PrintToString(s) << " from " << from;
            ASSERT_EQ((find_first_at_most_or_of<0x20, '<', '"'>(text, from, length)),
                      naive_at_most_or_of(s, from));
            ASSERT_EQ((find_first_of<'<', '['>(text, from, length)), naive_first_of(s, from));
        }
    }
}

TEST(Scan, FindsHtSplitAcrossABlockBoundary) {
    for (size_t at = 0; at < 40; ++at) {
        std::string s(48, 'x');
        s[at] = 'h';
        s[at + 1] = 't';
        EXPECT_EQ(find_inline_rule_start<true>(s.data(), 0, s.size()), at);
        // An 'h' at the very end has no 't' after it inside the slice.
        EXPECT_EQ(find_inline_rule_start<true>(s.data(), 0, at + 1), at + 1);
    }
}

}  // namespace
