// convert.h - one document through the library, and the HTML page around a fragment.
#ifndef WTCORE_TOOL_CONVERT_H
#define WTCORE_TOOL_CONVERT_H

#include <optional>
#include <string>
#include <string_view>

namespace wtcore_tool {

enum class Mode { html, links, headings };

struct Settings {
    Mode mode = Mode::html;
    bool standalone = false;
    std::string css;  // stylesheet to link instead of the built-in one; empty for the built-in one
    std::optional<std::string> title;  // --title; else each document's title comes from its path
};

// What a single conversion of the document read from `path` writes: the HTML fragment (or page),
// or the JSON array followed by a line feed.
std::string convert_document(const std::string &text, const std::string &path,
                             const Settings &settings);

// A document's title: --title, else its file name without the extension and with underscores
// as spaces ("Untitled" for standard input). Plain text, escaped where it is written.
std::string document_title(const std::string &path, const Settings &settings);

// The raw JSON array for the mode, without a line feed (for framing several results).
std::string json_result(const std::string &text, Mode mode);

std::string html_escape(std::string_view text);
std::string json_quote(std::string_view text);

}  // namespace wtcore_tool

#endif
