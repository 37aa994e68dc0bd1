// The vectorised searches against plain byte-by-byte definitions, on every length and start
// around the sixteen-byte blocks, so no block boundary or tail can hide a byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "wt_scan.h"

namespace {

// Each shape of class the vector code handles apart: listed bytes only, bytes below a limit, the
// high half, both ranges at once, and a pair.
constexpr byte_class k_listed = listed_bytes({'<', '['});
constexpr byte_class k_below = listed_bytes({'<', '"'}, 0x21);
constexpr byte_class k_high = listed_bytes({'&'}, 0, true);
constexpr byte_class k_both_ranges = listed_bytes({'"', '\\'}, 0x20, true);
constexpr byte_class k_with_pair = with_pair(listed_bytes({'>'}), 'h', 't');

uint64_t naive_find(const byte_class &set, const std::string &s, uint64_t from) {
    for (uint64_t i = from; i < s.size(); ++i) {
        if (set.holds(static_cast<unsigned char>(s[i]))) return i;
        if (set.has_pair() && s[i] == set.pair_first && i + 1 < s.size() &&
            s[i + 1] == set.pair_second)
            return i;
    }
    return s.size();
}

TEST(Scan, MatchesByteByByteSearchAtEveryLengthAndStart) {
    std::mt19937 rng(7);
    const std::string alphabet = "abhtt <[>&'\"\\\x01\x1f\x20\x21\x7f\x80\xc3\xff";
    for (int round = 0; round < 300; ++round) {
        size_t length = static_cast<size_t>(rng() % 70);
        // Sparse specials, so long clean stretches cross several blocks.
        std::string s(length, 'x');
        for (auto &c : s)
            if (rng() % 6 == 0) c = alphabet[rng() % alphabet.size()];
        const char *text = s.data();
        for (uint64_t from = 0; from <= length; ++from) {
            SCOPED_TRACE("input " + testing::PrintToString(s) + " from " + std::to_string(from));
            ASSERT_EQ(find_first_in<k_listed>(text, from, length), naive_find(k_listed, s, from));
            ASSERT_EQ(find_first_in<k_below>(text, from, length), naive_find(k_below, s, from));
            ASSERT_EQ(find_first_in<k_high>(text, from, length), naive_find(k_high, s, from));
            ASSERT_EQ(find_first_in<k_both_ranges>(text, from, length),
                      naive_find(k_both_ranges, s, from));
            ASSERT_EQ(find_first_in<k_with_pair>(text, from, length),
                      naive_find(k_with_pair, s, from));
            ASSERT_EQ((find_first_of<'<', '['>(text, from, length)), naive_find(k_listed, s, from));
        }
    }
}

// The single-byte search changes method 64 bytes from its start: every start and target position
// on both sides of that switch and of the blocks.
TEST(Scan, FindByteAtEveryDistance) {
    for (size_t length = 0; length <= 150; length += 7) {
        for (size_t at = 0; at <= length; ++at) {
            std::string s(length, 'x');
            if (at < length) s[at] = ']';
            for (uint64_t from = 0; from <= length; from += 5) {
                uint64_t expected = at < length && at >= from ? at : length;
                ASSERT_EQ(find_byte(s.data(), from, length, ']'), expected)
                    << "length " << length << " at " << at << " from " << from;
            }
        }
    }
}

TEST(Scan, FindsHtSplitAcrossABlockBoundary) {
    for (size_t at = 0; at < 40; ++at) {
        std::string s(48, 'x');
        s[at] = 'h';
        s[at + 1] = 't';
        EXPECT_EQ(find_first_in<k_with_pair>(s.data(), 0, s.size()), at);
        // An 'h' at the very end has no 't' after it inside the slice.
        EXPECT_EQ(find_first_in<k_with_pair>(s.data(), 0, at + 1), at + 1);
    }
}

}  // namespace
