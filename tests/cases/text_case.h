// text_case.h - one row of a table of inputs and the exact output each must give, shared by the
// white-box and the black-box tests so that a behaviour is written down once and checked through
// both layers.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct text_case {
    const char *name;
    std::string input;
    std::string expected;
};

inline void PrintTo(const text_case &c, std::ostream *os) { *os << c.name; }

// Names parameterised cases after their `name` member.
struct by_name {
    template <typename T>
    std::string operator()(const testing::TestParamInfo<T> &info) const {
        return info.param.name;
    }
};

// Whether a document of this one line is a paragraph whose inline rendering is the line's: no
// line break or NUL, not blank, and no block marker (space, list marker, heading sign, rule).
inline bool is_paragraph_line(std::string_view line) {
    if (line.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) return false;
    size_t first = 0;
    while (first < line.size() && static_cast<unsigned char>(line[first]) <= 0x20) ++first;
    if (first == line.size()) return false;
    if (std::string_view(" *#;:=").find(line[0]) != std::string_view::npos) return false;
    size_t last = line.size();
    while (static_cast<unsigned char>(line[last - 1]) <= 0x20) --last;
    std::string_view trimmed = line.substr(first, last - first);
    return trimmed.size() < 4 || trimmed.find_first_not_of('-') != std::string_view::npos;
}

// The rows of `cases` that are paragraph lines.
inline std::vector<text_case> paragraph_lines(const std::vector<text_case> &cases) {
    std::vector<text_case> lines;
    for (const text_case &c : cases)
        if (is_paragraph_line(c.input)) lines.push_back(c);
    return lines;
}
