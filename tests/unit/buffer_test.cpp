// buffer_test.cpp - wt_buf: growth arithmetic, the overflow guard, null arguments and the three
// escaping appenders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "unit_support.h"
#include "wt_buffer.h"

// Some cases ask the allocator for more than the address space; under AddressSanitizer that must
// come back as a null pointer, as it does from glibc, instead of aborting the run.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using namespace std::string_literals;
using wt_unit::by_name;
using wt_unit::owned_buf;
using wt_unit::text_case;

// Everything observable about a buffer, to show an operation left it exactly as it was.
struct snapshot {
    const char *data;
    uint64_t length;
    uint64_t capacity;
    std::string bytes;  // the contents and the NUL after them
};

snapshot take(const wt_buf &b) {
    return {b.data, b.length, b.capacity,
            b.data == nullptr ? std::string() : std::string(b.data, b.length + 1)};
}

void expect_unchanged(const snapshot &before, const wt_buf &b) {
    EXPECT_EQ(before.data, b.data);
    EXPECT_EQ(before.length, b.length);
    EXPECT_EQ(before.capacity, b.capacity);
    if (b.data != nullptr) {
        EXPECT_EQ(before.bytes, std::string(b.data, b.length + 1));
    }
}

// ---- init, free, reset -------------------------------------------------------------------------

// The promise: an empty, terminated buffer with room for the request (and the NUL) without moving.
TEST(BufInit, EmptyTerminatedAndRoomyEnoughForTheRequest) {
    for (uint64_t request : {0u, 1u, 63u, 64u, 65u, 100u, 4096u}) {
        SCOPED_TRACE(request);
        owned_buf b(request);
        ASSERT_NE(b.buf.data, nullptr);
        EXPECT_EQ(b.buf.length, 0u);
        EXPECT_GT(b.buf.capacity, 0u);
        EXPECT_EQ(b.buf.data[0], '\0');
        EXPECT_STREQ(wt_buf_cstring(b.get()), "");
        const char *block = b.buf.data;
        std::string fill(request == 0 ? 0 : request - 1, 'x');
        ASSERT_EQ(wt_buf_append(b.get(), fill.data(), fill.size()), 1);
        EXPECT_EQ(b.buf.data, block) << "the requested room was not there";
        EXPECT_EQ(b.str(), fill);
    }
}

TEST(BufInit, FailedAllocationLeavesAnEmptyUsableBuffer) {
    owned_buf b(UINT64_MAX);
    EXPECT_EQ(b.buf.data, nullptr);
    EXPECT_EQ(b.buf.length, 0u);
    EXPECT_EQ(b.buf.capacity, 0u);
    EXPECT_STREQ(wt_buf_cstring(b.get()), "");
    // It grows from nothing on the first append, like a zero-filled one.
    EXPECT_EQ(wt_buf_append_str(b.get(), "abc"), 1);
    EXPECT_EQ(b.str(), "abc");
    EXPECT_GT(b.buf.capacity, b.buf.length);
}

TEST(BufFree, ReleasesAndZeroesAndMayBeInitialisedAgain) {
    wt_buf b{};
    wt_buf_init(&b, 10);
    ASSERT_EQ(wt_buf_append_str(&b, "hello"), 1);
    wt_buf_free(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.length, 0u);
    EXPECT_EQ(b.capacity, 0u);
    wt_buf_free(&b);  // twice is harmless
    EXPECT_EQ(b.data, nullptr);
    wt_buf_init(&b, 200);
    ASSERT_NE(b.data, nullptr);
    EXPECT_STREQ(wt_buf_cstring(&b), "");
    ASSERT_EQ(wt_buf_append_str(&b, "again"), 1);
    EXPECT_STREQ(wt_buf_cstring(&b), "again");
    wt_buf_free(&b);
}

TEST(BufReset, DropsContentsKeepsBlock) {
    owned_buf b(64);
    ASSERT_EQ(wt_buf_append(b.get(), std::string(300, 'x').data(), 300), 1);
    const char *block = b.buf.data;
    uint64_t capacity = b.buf.capacity;
    wt_buf_reset(b.get());
    EXPECT_EQ(b.buf.data, block);
    EXPECT_EQ(b.buf.capacity, capacity);
    EXPECT_EQ(b.buf.length, 0u);
    EXPECT_EQ(b.buf.data[0], '\0');
    EXPECT_EQ(wt_buf_append_str(b.get(), "y"), 1);
    EXPECT_EQ(b.str(), "y");
}

TEST(BufReset, ZeroFilledBufferStaysZero) {
    wt_buf b{};
    wt_buf_reset(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.length, 0u);
    EXPECT_EQ(b.capacity, 0u);
}

// ---- growth ------------------------------------------------------------------------------------

struct growth_case {
    const char *name;
    uint64_t initial;  // 0: a zero-filled buffer that was never initialised
    uint64_t length;   // bytes appended before the ensure
    uint64_t extra;
};
void PrintTo(const growth_case &c, std::ostream *os) { *os << c.name; }

class BufEnsureGrowth : public testing::TestWithParam<growth_case> {};

// The promise of ensure(n): room for n more bytes and the NUL, contents kept, and the n bytes then
// go in without the block moving.
TEST_P(BufEnsureGrowth, MakesRoomForTheBytesAndTheNul) {
    const growth_case &c = GetParam();
    owned_buf b;
    if (c.initial != 0) wt_buf_init(b.get(), c.initial);
    std::string prefix(c.length, 'x');
    ASSERT_EQ(wt_buf_append(b.get(), prefix.data(), prefix.size()), 1);
    ASSERT_EQ(wt_buf_ensure(b.get(), c.extra), 1);
    ASSERT_NE(b.buf.data, nullptr);
    EXPECT_GT(b.buf.capacity - b.buf.length, c.extra);
    EXPECT_EQ(b.buf.length, c.length);
    EXPECT_EQ(b.buf.data[b.buf.length], '\0');
    EXPECT_EQ(b.str(), prefix);
    const char *block = b.buf.data;
    std::string fill(c.extra, 'y');
    ASSERT_EQ(wt_buf_append(b.get(), fill.data(), fill.size()), 1);
    EXPECT_EQ(b.buf.data, block);
    EXPECT_EQ(b.str(), prefix + fill);
}

INSTANTIATE_TEST_SUITE_P(Buf, BufEnsureGrowth,
                         testing::Values(growth_case{"RoomAlreadyThere", 100, 0, 99},
                                         growth_case{"OneByteShort", 100, 0, 100},
                                         growth_case{"FarShort", 100, 0, 500},
                                         growth_case{"AfterContents", 64, 10, 100},
                                         growth_case{"FullEnsureNothing", 64, 63, 0},
                                         growth_case{"FullEnsureOne", 64, 63, 1},
                                         growth_case{"OddCapacity", 65, 0, 65},
                                         growth_case{"ZeroFilledEnsureNothing", 0, 0, 0},
                                         growth_case{"ZeroFilledSmall", 0, 0, 127},
                                         growth_case{"ZeroFilledLarge", 0, 0, 100000}),
                         by_name());

// Appends cost amortised constant time: byte by byte to a megabyte, the block is replaced only a
// logarithmic number of times, and it never grows far beyond what it holds.
TEST(BufEnsure, GrowthIsAmortisedAndBounded) {
    wt_buf b{};
    constexpr uint64_t k_bytes = uint64_t{1} << 20;
    int growths = 0;
    std::string expected;
    for (uint64_t i = 0; i < k_bytes; ++i) {
        uint64_t before = b.capacity;
        char byte = static_cast<char>('a' + i % 26);
        ASSERT_EQ(wt_buf_append_char(&b, byte), 1);
        expected += byte;
        if (b.capacity != before) ++growths;
    }
    EXPECT_EQ(std::string(wt_buf_cstring(&b)), expected);
    EXPECT_LE(growths, 2 * 21) << "growth is not geometric";
    EXPECT_LE(b.capacity, 4 * k_bytes) << "the block is far larger than its contents";
    wt_buf_free(&b);
}

// A block obtained by ensure alone must already hold the NUL: data[length] is NUL after every
// successful call, so the text can be handed out without going through wt_buf_cstring.
// (Under AddressSanitizer a new block is filled with 0xbe, so a missing NUL always shows.)
TEST(BufEnsure, FirstBlockFromNothingIsTerminated) {
    wt_buf b{};
    ASSERT_EQ(wt_buf_ensure(&b, 10), 1);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.length, 0u);
    EXPECT_EQ(b.data[0], '\0');
    wt_buf_free(&b);
}

// ---- the overflow guard ------------------------------------------------------------------------

struct overflow_case {
    const char *name;
    uint64_t extra;
};
void PrintTo(const overflow_case &c, std::ostream *os) { *os << c.name; }

class BufEnsureOverflow : public testing::TestWithParam<overflow_case> {};

// The buffer holds "abc" (length 3, capacity 64); every request here is impossible.
TEST_P(BufEnsureOverflow, FailsAndLeavesTheBufferExactlyAsItWas) {
    for (bool by_append : {false, true}) {
        SCOPED_TRACE(by_append ? "append" : "ensure");
        owned_buf b(64);
        ASSERT_EQ(wt_buf_append_str(b.get(), "abc"), 1);
        snapshot before = take(b.buf);
        // An append of that many bytes must not touch anything either (the bytes are never read).
        EXPECT_EQ(by_append ? wt_buf_append(b.get(), "z", GetParam().extra)
                            : wt_buf_ensure(b.get(), GetParam().extra),
                  0);
        expect_unchanged(before, b.buf);
        // The failure sticks: the contents can no longer be whole, so nothing more is added.
        EXPECT_EQ(wt_buf_append_str(b.get(), "d"), 0);
        EXPECT_EQ(wt_buf_append_char(b.get(), 'e'), 0);
        EXPECT_EQ(wt_buf_append_html_escaped(b.get(), "<", 1), 0);
        EXPECT_EQ(wt_buf_ensure(b.get(), 1), 0);
        expect_unchanged(before, b.buf);
        // Until a reset.
        wt_buf_reset(b.get());
        EXPECT_EQ(wt_buf_append_str(b.get(), "d"), 1);
        EXPECT_EQ(b.str(), "d");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buf, BufEnsureOverflow,
    testing::Values(overflow_case{"ExtraIsMax", UINT64_MAX},
                    overflow_case{"NeededWrapsToZero", UINT64_MAX - 3},  // 3 + n + 1 == 2^64
                    overflow_case{"NeededWrapsToOne", UINT64_MAX - 2},
                    overflow_case{"NeededIsMax", UINT64_MAX - 4},  // no power of two reaches it
                    overflow_case{"DoublingWouldWrap", (uint64_t{1} << 63) + 1},
                    overflow_case{"AllocatorRefuses",
                                  uint64_t{1} << 62}),  // 2^63 bytes cannot be had
    by_name());

// A length near the top of the range (the block is never touched when the guard holds).
TEST(BufEnsure, LengthPlusExtraPlusOneWrappingFails) {
    char block[4] = {'a', 'b', 'c', '\0'};
    wt_buf b{block, UINT64_MAX - 1, UINT64_MAX, 0};
    EXPECT_EQ(wt_buf_ensure(&b, 1), 0);  // needed would be 2^64, i.e. 0
    EXPECT_EQ(wt_buf_ensure(&b, 2), 0);
    EXPECT_EQ(wt_buf_ensure(&b, UINT64_MAX), 0);
    EXPECT_EQ(b.data, block);
    EXPECT_EQ(b.length, UINT64_MAX - 1);
    EXPECT_EQ(b.capacity, UINT64_MAX);
    EXPECT_EQ(wt_buf_append_char(&b, 'x'), 0);
    EXPECT_EQ(b.length, UINT64_MAX - 1);
    EXPECT_EQ(std::string(block, 3), "abc");
}

// ---- null arguments ----------------------------------------------------------------------------

struct null_case {
    const char *name;
    std::function<int(wt_buf *)> call;
    int result;
};

TEST(BufNullBuffer, EveryOperationGivesItsFixedResult) {
    const null_case cases[] = {
        {"ensure", [](wt_buf *b) { return wt_buf_ensure(b, 1); }, 0},
        {"append", [](wt_buf *b) { return wt_buf_append(b, "x", 1); }, 1},
        {"append_str", [](wt_buf *b) { return wt_buf_append_str(b, "x"); }, 1},
        {"append_char", [](wt_buf *b) { return wt_buf_append_char(b, 'x'); }, 0},
        {"append_uint", [](wt_buf *b) { return wt_buf_append_uint(b, 42); }, 1},
        {"html", [](wt_buf *b) { return wt_buf_append_html_escaped(b, "<&>", 3); }, 1},
        {"json", [](wt_buf *b) { return wt_buf_append_json_escaped(b, "\"\\\n", 3); }, 1},
        {"url", [](wt_buf *b) { return wt_buf_append_wiki_url(b, "a b", 3); }, 1},
        {"html_null_bytes", [](wt_buf *b) { return wt_buf_append_html_escaped(b, nullptr, 3); }, 1},
    };
    for (const null_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(nullptr), c.result);
    }
    // The operations without a result must simply do nothing.
    wt_buf_init(nullptr, 64);
    wt_buf_free(nullptr);
    wt_buf_reset(nullptr);
    wt_buf_truncate(nullptr, 0);
    EXPECT_STREQ(wt_buf_cstring(nullptr), "");
}

TEST(BufNullArguments, EmptyOrNullInputSucceedsAndChangesNothing) {
    const null_case cases[] = {
        {"append_null_bytes", [](wt_buf *b) { return wt_buf_append(b, nullptr, 5); }, 1},
        {"append_count_0", [](wt_buf *b) { return wt_buf_append(b, "xyz", 0); }, 1},
        {"append_null_0", [](wt_buf *b) { return wt_buf_append(b, nullptr, 0); }, 1},
        {"append_str_null", [](wt_buf *b) { return wt_buf_append_str(b, nullptr); }, 1},
        {"append_str_empty", [](wt_buf *b) { return wt_buf_append_str(b, ""); }, 1},
        {"html_null", [](wt_buf *b) { return wt_buf_append_html_escaped(b, nullptr, 4); }, 1},
        {"html_0", [](wt_buf *b) { return wt_buf_append_html_escaped(b, "<", 0); }, 1},
        {"json_null", [](wt_buf *b) { return wt_buf_append_json_escaped(b, nullptr, 4); }, 1},
        {"json_0", [](wt_buf *b) { return wt_buf_append_json_escaped(b, "\n", 0); }, 1},
        {"url_null", [](wt_buf *b) { return wt_buf_append_wiki_url(b, nullptr, 4); }, 1},
        {"url_0", [](wt_buf *b) { return wt_buf_append_wiki_url(b, " ", 0); }, 1},
        {"truncate_longer",
         [](wt_buf *b) {
             wt_buf_truncate(b, 10);
             return 1;
         },
         1},
        {"ensure_0_with_room", [](wt_buf *b) { return wt_buf_ensure(b, 0); }, 1},
    };
    for (const null_case &c : cases) {
        SCOPED_TRACE(c.name);
        owned_buf b(64);
        ASSERT_EQ(wt_buf_append_str(b.get(), "abc"), 1);
        snapshot before = take(b.buf);
        EXPECT_EQ(c.call(b.get()), c.result);
        expect_unchanged(before, b.buf);
    }
}

TEST(BufNullArguments, ZeroFilledBufferCountZeroStaysWithoutBlock) {
    wt_buf b{};
    EXPECT_EQ(wt_buf_append(&b, nullptr, 0), 1);
    EXPECT_EQ(wt_buf_append_json_escaped(&b, "x", 0), 1);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0u);
    EXPECT_STREQ(wt_buf_cstring(&b), "");
}

// ---- cstring, uint, truncate -----------------------------------------------------------

TEST(BufCstring, ViewsTheContents) {
    owned_buf b(64);
    ASSERT_EQ(wt_buf_append_str(b.get(), "abc"), 1);
    const char *view = wt_buf_cstring(b.get());
    EXPECT_EQ(view, b.buf.data);
    EXPECT_STREQ(view, "abc");

    wt_buf zero{};
    EXPECT_STREQ(wt_buf_cstring(&zero), "");
}

TEST(BufAppendUint, DecimalDigits) {
    const std::pair<uint64_t, const char *> cases[] = {{0, "0"},
                                                       {7, "7"},
                                                       {10, "10"},
                                                       {1234567890, "1234567890"},
                                                       {UINT64_MAX, "18446744073709551615"}};
    for (const auto &[value, text] : cases) {
        owned_buf b(64);
        ASSERT_EQ(wt_buf_append_char(b.get(), '['), 1);
        EXPECT_EQ(wt_buf_append_uint(b.get(), value), 1);
        EXPECT_EQ(b.str(), std::string("[") + text);
    }
}

TEST(BufTruncate, ShortensButNeverLengthens) {
    owned_buf b(64);
    ASSERT_EQ(wt_buf_append_str(b.get(), "abcdef"), 1);
    wt_buf_truncate(b.get(), 6);
    EXPECT_EQ(b.str(), "abcdef");
    wt_buf_truncate(b.get(), 2);
    EXPECT_EQ(b.buf.length, 2u);
    EXPECT_STREQ(b.buf.data, "ab");
    wt_buf_truncate(b.get(), 0);
    EXPECT_STREQ(b.buf.data, "");
}

// ---- escaping appenders ------------------------------------------------------------------------

using escaper = int (*)(wt_buf *, const char *, uint64_t);

std::string escape_with(escaper fn, const std::string &input, const std::string &prefix = "") {
    std::vector<char> bytes = wt_unit::exact_block(input);
    owned_buf b(64);
    EXPECT_EQ(wt_buf_append(b.get(), prefix.data(), prefix.size()), 1);
    EXPECT_EQ(fn(b.get(), bytes.data(), bytes.size()), 1);
    EXPECT_EQ(b.buf.data[b.buf.length], '\0');
    return b.str();
}

class HtmlEscape : public testing::TestWithParam<text_case> {};
TEST_P(HtmlEscape, Bytes) {
    EXPECT_EQ(escape_with(wt_buf_append_html_escaped, GetParam().input), GetParam().expected);
    EXPECT_EQ(escape_with(wt_buf_append_html_escaped, GetParam().input, "pre"),
              "pre" + GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Buf, HtmlEscape,
                         testing::Values(text_case{"FourSensitiveBytes", "<a&\"'",
                                                   "&lt;a&amp;&quot;'"},
                                         text_case{"Plain", "plain text", "plain text"},
                                         text_case{"AllFour", "\"&<>", "&quot;&amp;&lt;&gt;"},
                                         text_case{"EntityIsReEscaped", "&amp;", "&amp;amp;"},
                                         text_case{"OtherBytesUntouched",
                                                   "\t\r\n\x01\x7F"
                                                   "\xC3\xA9"
                                                   "[]'/\\",
                                                   "\t\r\n\x01\x7F"
                                                   "\xC3\xA9"
                                                   "[]'/\\"},
                                         text_case{"NulIsAByte", "a\0<b"s, "a\0&lt;b"s}),
                         by_name());

class JsonEscape : public testing::TestWithParam<text_case> {};
TEST_P(JsonEscape, Bytes) {
    EXPECT_EQ(escape_with(wt_buf_append_json_escaped, GetParam().input), GetParam().expected);
    EXPECT_EQ(escape_with(wt_buf_append_json_escaped, GetParam().input, "pre"),
              "pre" + GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Buf, JsonEscape,
    testing::Values(
        text_case{"ShortEscapes", "a\tb\nc\\d\"e", "a\\tb\\nc\\\\d\\\"e"},
        text_case{"BackspaceFormFeedReturn", "\b\f\r", "\\b\\f\\r"},
        text_case{"ControlAndHigh", "\x01\x1B\x7F\xC3\xA9", "\\u0001\\u001b\x7F\xC3\xA9"},
        text_case{"LowerCaseHex", "\x0A\x0B\x0E\x1A\x1F", "\\n\\u000b\\u000e\\u001a\\u001f"},
        text_case{"Nul", "\0"s, "\\u0000"}, text_case{"SlashAndHtmlUntouched", "/<&>'", "/<&>'"}),
    by_name());

// Ill-formed UTF-8 in JSON: each maximal subpart (a first byte and the continuation bytes that
// still fit it) is one U+FFFD; well-formed sequences pass as they are.
#define R "\xEF\xBF\xBD"
INSTANTIATE_TEST_SUITE_P(
    Utf8, JsonEscape,
    testing::Values(text_case{"WellFormedOfEveryLength",
                              "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
                              "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
                    text_case{
                        "BoundariesOfTheRanges",
                        "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80",
                        "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80"},
                    text_case{"LoneFF", "\xFF", R},
                    text_case{"StrayContinuations",
                              "a\x80\xBF"
                              "b",
                              "a" R R "b"},
                    text_case{"TruncatedThree", "\xE2\x82", R},
                    text_case{"TruncatedFour", "\xF0\x9F\x98x", R "x"},
                    text_case{"TruncatedThenAscii", "\xC3(", R "("},
                    text_case{"Surrogate", "\xED\xA0\x80", R R R},
                    text_case{"OverlongTwo", "\xC0\xAF", R R},
                    text_case{"OverlongThree", "\xE0\x80\xAF", R R R},
                    text_case{"OverlongFour", "\xF0\x8F\xBF\xBF", R R R R},
                    text_case{"AboveU10FFFF", "\xF4\x90\x80\x80", R R R R},
                    text_case{"FiveByteForm", "\xF8\x88\x80\x80\x80", R R R R R},
                    text_case{"LeadCutByLead", "\xE2\xC3\xA9", R "\xC3\xA9"},
                    text_case{"ControlAfterTruncation", "\xE2\x82\n", R "\\n"},
                    text_case{"FirstFitsSecondDoesNot", "\xF0\x90\x28\xBC", R "(" R}),
    by_name());
#undef R

class WikiUrl : public testing::TestWithParam<text_case> {};
TEST_P(WikiUrl, Bytes) {
    EXPECT_EQ(escape_with(wt_buf_append_wiki_url, GetParam().input), GetParam().expected);
    EXPECT_EQ(escape_with(wt_buf_append_wiki_url, GetParam().input, "/wiki/"),
              "/wiki/" + GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Buf, WikiUrl,
                         testing::Values(text_case{"SpaceToUnderscore", "Main Page", "Main_Page"},
                                         text_case{"Quote", "a\"b", "a&quot;b"},
                                         text_case{"HtmlSensitiveBytes", "<&>", "&lt;&amp;&gt;"},
                                         text_case{"EverySpace", "  a  ", "__a__"},
                                         text_case{"NoPercentEncoding", "#%?'/:+", "#%?'/:+"},
                                         text_case{"TabIsNotASpace", "a\tb", "a\tb"},
                                         text_case{"CaseKept", "AbC", "AbC"},
                                         text_case{"NonAscii", "Caf\xC3\xA9 au lait",
                                                   "Caf\xC3\xA9_au_lait"}),
                         by_name());

// The reference table for one byte, written out independently of the library.
std::string json_form(unsigned char byte) {
    switch (byte) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: break;
    }
    if (byte < 0x20) {
        char six[8];
        std::snprintf(six, sizeof six, "\\u%04x", static_cast<unsigned>(byte));
        return six;
    }
    if (byte >= 0x80) return "\xEF\xBF\xBD";  // alone, a byte 0x80 and up is never well-formed
    return std::string(1, static_cast<char>(byte));
}

TEST(JsonEscapeAllBytes, EachByteHasItsForm) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        auto byte = static_cast<unsigned char>(value);
        std::string input(1, static_cast<char>(byte));
        std::string escaped = escape_with(wt_buf_append_json_escaped, input);
        EXPECT_EQ(escaped, json_form(byte));
        {
            // Every result is UTF-8 that reads back as the byte or as U+FFFD.
            nlohmann::json parsed = nlohmann::json::parse("\"" + escaped + "\"");
            ASSERT_TRUE(parsed.is_string());
            EXPECT_EQ(parsed.get<std::string>(), byte < 0x80 ? input : "\xEF\xBF\xBD");
        }
    }
}

TEST(JsonEscapeAllBytes, ValidUtf8ReadsBackAsTheSameBytes) {
    std::vector<std::string> inputs;
    std::string ascii;
    for (int value = 0; value < 0x80; ++value) ascii += static_cast<char>(value);
    inputs.push_back(ascii);
    // Every two-byte sequence, then samples of the longer ones and their boundaries.
    std::string two;
    for (int lead = 0xC2; lead <= 0xDF; ++lead)
        for (int cont = 0x80; cont <= 0xBF; ++cont) {
            two += static_cast<char>(lead);
            two += static_cast<char>(cont);
        }
    inputs.push_back(two);
    inputs.push_back("\xE0\xA0\x80 \xE2\x82\xAC \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF");
    inputs.push_back("\xF0\x90\x80\x80 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF");
    inputs.push_back("mixed \"q\" \\ \x01\x7F \xC3\xA9\n\t end");
    for (const std::string &input : inputs) {
        std::string escaped = escape_with(wt_buf_append_json_escaped, input);
        nlohmann::json parsed = nlohmann::json::parse("\"" + escaped + "\"");
        ASSERT_TRUE(parsed.is_string());
        EXPECT_EQ(parsed.get<std::string>(), input);
    }
}

// Long inputs: output well past any internal chunk, every byte in its place.
TEST(EscapeLongInput, WorstCaseExpansionIsExact) {
    struct long_case {
        const char *name;
        escaper fn;
        std::string unit;
        std::string form;
    };
    const long_case cases[] = {
        {"html_quotes", wt_buf_append_html_escaped, "\"", "&quot;"},
        {"html_mixed", wt_buf_append_html_escaped, "a<", "a&lt;"},
        {"json_controls", wt_buf_append_json_escaped, "\x01", "\\u0001"},
        {"json_newlines", wt_buf_append_json_escaped, "x\n", "x\\n"},
        {"url_spaces", wt_buf_append_wiki_url, " &", "_&amp;"},
        // UTF-8 sequences that straddle the escapers' chunk boundaries, whole or cut.
        {"json_three_bytes", wt_buf_append_json_escaped, "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"json_four_bytes", wt_buf_append_json_escaped, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"json_cut_sequences", wt_buf_append_json_escaped, "\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {"plain", wt_buf_append_html_escaped, "abcdefg", "abcdefg"},
    };
    for (const long_case &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t times : {size_t{4095}, size_t{4096}, size_t{4097}, size_t{12345}}) {
            std::string input = wt_unit::repeat(c.unit, times);
            std::string expected = "p";  // built by appending: g++ 12 misreads "p" + s (-Wrestrict)
            expected += wt_unit::repeat(c.form, times);
            EXPECT_EQ(escape_with(c.fn, input, "p"), expected);
        }
    }
}

// ---- every run length around a byte that is escaped ---------------------------------------------

std::string html_form(unsigned char byte) {
    switch (byte) {
        case '"': return "&quot;";
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        default: return std::string(1, static_cast<char>(byte));
    }
}

std::string url_form(unsigned char byte) { return byte == ' ' ? "_" : html_form(byte); }

struct escaper_case {
    const char *name;
    escaper fn;
    std::string (*form)(unsigned char);
    std::string specials;  // bytes it rewrites, and one it copies
};

const escaper_case k_escapers[] = {
    {"html", wt_buf_append_html_escaped, html_form, "\"&<>x"},
    {"json", wt_buf_append_json_escaped, json_form, "\"\\\n\x01\x1fx"},
    {"url", wt_buf_append_wiki_url, url_form, "\"&<> x"},
};

std::string clean_run(size_t n, size_t offset) {
    std::string run;
    for (size_t i = 0; i < n; ++i) run += static_cast<char>('a' + (i + offset) % 26);
    return run;
}

// Dense mixes of rewritten bytes, those replaced in the copy (the URL form's spaces) among them, at
// every length across the vector blocks.
TEST(EscapeRuns, DenseMixesMatchByteByByteForms) {
    std::mt19937 rng(11);
    for (const escaper_case &e : k_escapers) {
        for (int round = 0; round < 200; ++round) {
            std::string input(rng() % 70, 'a');
            for (char &c : input)
                if (rng() % 3 == 0) c = e.specials[rng() % e.specials.size()];
            std::string expected;
            for (char c : input) expected += e.form(static_cast<unsigned char>(c));
            EXPECT_EQ(escape_with(e.fn, input), expected)
                << e.name << " " << testing::PrintToString(input);
        }
    }
}

// Clean runs are copied in blocks of several sizes: each length from 0 to 40 on both sides of a
// rewritten byte, so no block boundary or short-copy branch can drop or repeat a byte.
TEST(EscapeRuns, EveryLengthOnBothSidesOfEachSpecialByte) {
    for (const escaper_case &e : k_escapers) {
        for (char special : e.specials) {
            auto byte = static_cast<unsigned char>(special);
            for (size_t n = 0; n <= 40; ++n) {
                std::string before = clean_run(n, 0), after = clean_run(n, 7);
                std::string input = before + special + after;
                SCOPED_TRACE(std::string(e.name) + ", byte " + std::to_string(byte) + ", runs of " +
                             std::to_string(n));
                EXPECT_EQ(escape_with(e.fn, input), before + e.form(byte) + after);
                EXPECT_EQ(escape_with(e.fn, before + after), before + after);
            }
        }
    }
}

// Room made exactly at, just below and just above what a chunk of worst-case bytes needs, for
// inputs around the chunk size (4096 bytes of input): a reserve one byte short writes past the
// block, which the sanitizer and valgrind builds report.
TEST(EscapeRuns, WorstCaseBytesAtTheEdgeOfTheRoom) {
    const std::pair<escaper, char> worst[] = {
        {wt_buf_append_html_escaped, '"'},
        {wt_buf_append_json_escaped, '\x01'},
        {wt_buf_append_wiki_url, '"'},
    };
    constexpr uint64_t k_chunk = 4096, k_widest = 6;
    for (const auto &[fn, byte] : worst) {
        for (uint64_t n : {1u, 16u, 17u, 4095u, 4096u, 4097u, 8192u, 8193u}) {
            std::string input(n, byte);
            std::string expected = escape_with(fn, input);
            ASSERT_EQ(expected.size(), n * k_widest);
            uint64_t first_chunk = n < k_chunk ? n : k_chunk;
            for (uint64_t need : {first_chunk * k_widest, n * k_widest}) {
                for (uint64_t room = need - 2; room <= need + 2; ++room) {
                    SCOPED_TRACE(std::to_string(n) + " bytes, room " + std::to_string(room));
                    owned_buf b(64 + room);  // a block of exactly that size
                    std::string prefix(63, 'p');
                    ASSERT_EQ(wt_buf_append(b.get(), prefix.data(), prefix.size()), 1);
                    ASSERT_EQ(fn(b.get(), input.data(), input.size()), 1);
                    EXPECT_EQ(b.buf.data[b.buf.length], '\0');
                    EXPECT_TRUE(b.str() == prefix + expected);
                }
            }
        }
    }
}

// ---- the NUL after every operation
// ---------------------------------------------------------------

// data[length] is NUL after every successful operation, whether or not the block grew, without a
// call to wt_buf_cstring: the bytes past the contents are poisoned first, so a write that does not
// end with the NUL shows.
TEST(BufTerminator, EveryOperationLeavesTheNulAfterTheContents) {
    const null_case operations[] = {
        {"append", [](wt_buf *b) { return wt_buf_append(b, "xyz", 3); }, 1},
        {"append_str", [](wt_buf *b) { return wt_buf_append_str(b, "xyz"); }, 1},
        {"append_char", [](wt_buf *b) { return wt_buf_append_char(b, 'x'); }, 1},
        {"append_uint", [](wt_buf *b) { return wt_buf_append_uint(b, 1234567); }, 1},
        {"html", [](wt_buf *b) { return wt_buf_append_html_escaped(b, "a<b\"c", 5); }, 1},
        {"html_plain", [](wt_buf *b) { return wt_buf_append_html_escaped(b, "abc", 3); }, 1},
        {"json", [](wt_buf *b) { return wt_buf_append_json_escaped(b, "a\n\x01", 3); }, 1},
        {"json_plain", [](wt_buf *b) { return wt_buf_append_json_escaped(b, "abc", 3); }, 1},
        {"url", [](wt_buf *b) { return wt_buf_append_wiki_url(b, "a b&", 4); }, 1},
        {"ensure", [](wt_buf *b) { return wt_buf_ensure(b, 10); }, 1},
        {"truncate",
         [](wt_buf *b) {
             wt_buf_truncate(b, 1);
             return 1;
         },
         1},
        {"reset",
         [](wt_buf *b) {
             wt_buf_reset(b);
             return 1;
         },
         1},
    };
    std::string long_text(5000, '<');
    for (const null_case &op : operations) {
        for (uint64_t fill : {uint64_t{3}, uint64_t{200}}) {  // with room, and needing to grow
            SCOPED_TRACE(std::string(op.name) + " after " + std::to_string(fill) + " bytes");
            owned_buf b(256);
            std::string contents(fill, 'c');
            ASSERT_EQ(wt_buf_append(b.get(), contents.data(), contents.size()), 1);
            std::memset(b.buf.data + b.buf.length + 1, 'X', b.buf.capacity - b.buf.length - 1);
            if (fill == 200) {  // fill the rest, so the operation must grow the block
                uint64_t rest = b.buf.capacity - b.buf.length - 1;
                ASSERT_EQ(wt_buf_append(b.get(), long_text.data(), rest), 1);
            }
            ASSERT_EQ(op.call(b.get()), op.result);
            ASSERT_NE(b.buf.data, nullptr);
            EXPECT_LT(b.buf.length, b.buf.capacity);
            EXPECT_EQ(b.buf.data[b.buf.length], '\0');
        }
    }
    // A long escape, written chunk by chunk into a block grown from nothing.
    wt_buf zero{};
    ASSERT_EQ(wt_buf_append_html_escaped(&zero, long_text.data(), long_text.size()), 1);
    EXPECT_EQ(zero.data[zero.length], '\0');
    wt_buf_free(&zero);
}

}  // namespace
