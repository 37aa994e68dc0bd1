// convert.h - one document through the core or the page library, and the HTML page around a
// fragment.
#ifndef WTCORE_TOOL_CONVERT_H
#define WTCORE_TOOL_CONVERT_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <wtlua.h>

namespace wtcore_tool {

class TemplateSource;

// What to write: the HTML, the core's two indexes, or the page library's text, metadata and
// template calls.
enum class Mode { html, links, headings, text, meta, templates, expanded };

struct Settings {
    Mode mode = Mode::html;
    bool page = false;  // --page: HTML through the page library instead of the core
    bool standalone = false;
    std::string css;  // stylesheet to link instead of the built-in one; empty for the built-in one
    std::optional<std::string> title;  // --title; else each document's title comes from its path
    std::string templates;             // --templates: a folder or a saved store; empty for none
    std::string templates_from;        // --templates-from: an export's XML; empty for none
    std::shared_ptr<TemplateSource> template_source;  // opened from either before converting
    std::shared_ptr<wtlua_runtime> modules;           // the source's Lua runner
    bool mark_missing_templates = false;
    bool red_links = false;         // --red-links: pages the template source lacks are missing
    bool builtin_citations = true;  // --no-builtin-citations turns the page's own ones off
    bool infoboxes_only = false;    // with Mode::templates
    std::optional<std::string> image_url;  // --image-url: the images' src pattern
    std::optional<long long> now;          // --now: the page's time, seconds since 1970
};

// Whether the settings go through the page library (which reads every byte, NUL included)
// rather than the core (which stops at the first NUL).
bool uses_page_library(const Settings &settings);

// The document's output before any framing: the HTML fragment, the plain text, or the JSON (no
// line feed). False, with `error` saying why, when the page library refuses.
bool convert_body(const std::string &text, const std::string &path, const Settings &settings,
                  std::string &body, std::string &error);

// What converting the document read from `path` on its own writes: the HTML fragment (or page),
// the text, or the JSON followed by a line feed. False, with `error` set, as convert_body.
bool convert_document(const std::string &text, const std::string &path, const Settings &settings,
                      std::string &out, std::string &error);

// The JSON Lines record for one of several documents: {"file":PATH,"links":[...]} and the like.
bool convert_record(const std::string &text, const std::string &path, const Settings &settings,
                    std::string &out, std::string &error);

// A document's title: --title, else its file name without the extension and with underscores
// as spaces ("Untitled" for standard input). Plain text, escaped where it is written.
std::string document_title(const std::string &path, const Settings &settings);

// The file name extension of --out-dir outputs: ".html", ".txt" or ".json".
const char *output_extension(const Settings &settings);

std::string html_escape(std::string_view text);

}  // namespace wtcore_tool

#endif
