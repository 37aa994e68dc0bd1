// convert.cpp - see convert.h.
#include "convert.h"

#include <wtcore.h>

#include "io.h"

namespace wtcore_tool {
namespace {

// Small and readable on screen and in print; links to other articles stay distinguishable from
// external ones.
constexpr std::string_view k_stylesheet = R"(
body {
  max-width: 46rem;
  margin: 2rem auto;
  padding: 0 1rem;
  font: 1rem/1.6 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif;
  color: #202122;
  background: #fff;
}
h1, h2, h3, h4, h5, h6 { line-height: 1.25; margin: 1.6em 0 0.5em; }
h1, h2 { font-family: Georgia, "Times New Roman", serif; font-weight: normal; }
h2 { border-bottom: 1px solid #a2a9b1; padding-bottom: 0.15em; }
a { color: #0645ad; text-decoration: none; }
a:hover { text-decoration: underline; }
a.external::after { content: " \2197"; font-size: 0.8em; }
pre, code { font-family: ui-monospace, Menlo, Consolas, monospace; font-size: 0.9em; }
pre { background: #f8f9fa; border: 1px solid #eaecf0; padding: 0.8em 1em; overflow-x: auto; }
code { background: #f8f9fa; padding: 0.1em 0.25em; }
hr { border: 0; border-top: 1px solid #a2a9b1; }
dt { font-weight: bold; }
@media (prefers-color-scheme: dark) {
  body { color: #eaecf0; background: #101418; }
  a { color: #88a3e8; }
  pre, code { background: #1b2026; border-color: #2e343b; }
}
)";

std::string page(const std::string &fragment, const std::string &title, const Settings &settings) {
    std::string out;
    out.reserve(fragment.size() + k_stylesheet.size() + 512);
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<meta name=\"generator\" content=\"wtcore ";
    out += html_escape(wtcore_version());
    out += "\">\n<title>";
    out += html_escape(title);
    out += "</title>\n";
    if (settings.css.empty()) {
        out += "<style>";
        out += k_stylesheet;
        out += "</style>\n";
    } else {
        out += "<link rel=\"stylesheet\" href=\"";
        out += html_escape(settings.css);
        out += "\">\n";
    }
    out += "</head>\n<body>\n<main>\n";
    out += fragment;
    out += "</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // Control characters are not allowed in HTML text; a space keeps words apart.
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
                    out += ' ';
                else
                    out += c;
        }
    }
    return out;
}

std::string json_quote(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string document_title(const std::string &path, const Settings &settings) {
    if (settings.title) return *settings.title;
    if (path == "-") return "Untitled";
    std::string title = stem(path);
    for (char &c : title)
        if (c == '_') c = ' ';
    return title;
}

std::string json_result(const std::string &text, Mode mode) {
    return mode == Mode::links ? wtcore_extract_links_json(text.c_str())
                               : wtcore_extract_headings_json(text.c_str());
}

std::string convert_document(const std::string &text, const std::string &path,
                             const Settings &settings) {
    if (settings.mode != Mode::html) return json_result(text, settings.mode) + "\n";
    std::string fragment = wtcore_to_html(text.c_str(), nullptr);
    if (!settings.standalone) return fragment;
    return page(fragment, document_title(path, settings), settings);
}

}  // namespace wtcore_tool
