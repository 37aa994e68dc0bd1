// convert.h - one document through the library, and the HTML page around a fragment.
#ifndef WTCORE_TOOL_CONVERT_H
#define WTCORE_TOOL_CONVERT_H

#include <string>
#include <string_view>

namespace wtcore_tool {

enum class Mode { html, links, headings };

struct Settings {
    Mode mode = Mode::html;
    bool standalone = false;
    std::string css;  // stylesheet to link instead of the built-in one; empty for the built-in one
};

// What a single conversion of one document writes: the HTML fragment (or page), or the JSON
// array followed by a line feed. `name` titles a page that has no usable heading.
std::string convert_document(const std::string &text, const std::string &name,
                             const Settings &settings);

// The raw JSON array for the mode, without a line feed (for framing several results).
std::string json_result(const std::string &text, Mode mode);

// Cuts `text` at its first NUL byte, as the library would read it; returns the offset of that
// byte, or npos when there is none.
size_t truncate_at_nul(std::string &text);

std::string html_escape(std::string_view text);
std::string json_quote(std::string_view text);

// The text of the first heading with a non-empty text in a headings JSON array, decoded; empty
// when there is none.
std::string first_heading_text(std::string_view headings_json);

}  // namespace wtcore_tool

#endif
