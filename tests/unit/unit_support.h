// unit_support.h - small helpers shared by the white-box tests.
//
// Every slice handed to the parser lives in a heap block of exactly its size, so a read past its
// end is a heap-buffer-overflow under AddressSanitizer rather than a silent look at the next byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "inline_cases.h"
#include "text_case.h"
#include "wt_buffer.h"
#include "wt_parser.h"
#include "wt_parser_internal.h"

namespace wt_unit {

// A wt_buf freed however the test ends.
struct owned_buf {
    wt_buf buf{};

    owned_buf() = default;
    explicit owned_buf(uint64_t capacity) { wt_buf_init(&buf, capacity); }
    ~owned_buf() { wt_buf_free(&buf); }
    owned_buf(const owned_buf &) = delete;
    owned_buf &operator=(const owned_buf &) = delete;

    wt_buf *get() { return &buf; }
    std::string str() const {
        return buf.data == nullptr ? std::string() : std::string(buf.data, buf.length);
    }
};

// The bytes of `text` in a block of exactly their size.
inline std::vector<char> exact_block(std::string_view text) {
    return std::vector<char>(text.begin(), text.end());
}

// One inline slice in, its HTML out.
inline std::string parse_inline_internal(std::string_view text, render_run *run = nullptr) {
    std::vector<char> slice = exact_block(text);
    owned_buf out;
    ::parse_inline_internal(slice.data(), slice.size(), out.get(), run);
    return out.str();
}

using ::by_name;
using ::text_case;
using inline_cases::external_link;

// Joins its parts by appending. (g++ 12 warns falsely, -Wrestrict, on a short literal + string.)
template <typename... Parts>
std::string cat(const Parts &...parts) {
    std::string out;
    (out += ... += parts);
    return out;
}

inline std::string repeat(std::string_view unit, size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// Equality of long texts, reported as the first differing offset with some context instead of
// both texts in full.
inline testing::AssertionResult same_text(const std::string &actual, const std::string &expected) {
    if (actual == expected) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure()
           << "lengths " << actual.size() << " (actual) and " << expected.size()
           << " (expected), first difference at " << at << "\n  actual:   ..."
           << actual.substr(from, 80) << "\n  expected: ..." << expected.substr(from, 80);
}

}  // namespace wt_unit
