// convert.cpp - see convert.h.
#include "convert.h"

#include <wtcore.h>

#include <cstdint>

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

void append_utf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool read_hex4(std::string_view s, size_t at, uint32_t &value) {
    if (at + 4 > s.size()) return false;
    value = 0;
    for (size_t i = 0; i < 4; ++i) {
        int digit = hex_value(s[at + i]);
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// Decodes the JSON string whose opening quote is at `at`; leaves `at` after the closing quote.
std::string decode_json_string(std::string_view s, size_t &at) {
    std::string out;
    ++at;
    while (at < s.size() && s[at] != '"') {
        char c = s[at++];
        if (c != '\\' || at >= s.size()) {
            out += c;
            continue;
        }
        char e = s[at++];
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!read_hex4(s, at, cp)) break;
                at += 4;
                uint32_t low = 0;
                if (cp >= 0xD800 && cp < 0xDC00 && at + 6 <= s.size() && s[at] == '\\' &&
                    s[at + 1] == 'u' && read_hex4(s, at + 2, low) && low >= 0xDC00 &&
                    low < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    at += 6;
                }
                append_utf8(out, cp);
                break;
            }
            default: out += e; break;  // \" \\ \/
        }
    }
    if (at < s.size()) ++at;
    return out;
}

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

std::string first_heading_text(std::string_view json) {
    static constexpr std::string_view key = "\"text\":";
    size_t at = 0;
    while ((at = json.find(key, at)) != std::string_view::npos) {
        at += key.size();
        if (at >= json.size() || json[at] != '"') continue;
        std::string text = decode_json_string(json, at);
        bool blank = true;
        for (char c : text)
            if (static_cast<unsigned char>(c) > 0x20) blank = false;
        if (!blank) return text;
    }
    return {};
}

size_t truncate_at_nul(std::string &text) {
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return nul;
}

std::string json_result(const std::string &text, Mode mode) {
    return mode == Mode::links ? wtcore_extract_links_json(text.c_str())
                               : wtcore_extract_headings_json(text.c_str());
}

std::string convert_document(const std::string &text, const std::string &name,
                             const Settings &settings) {
    if (settings.mode != Mode::html) return json_result(text, settings.mode) + "\n";
    std::string fragment = wtcore_to_html(text.c_str(), nullptr);
    if (!settings.standalone) return fragment;
    std::string title = first_heading_text(wtcore_extract_headings_json(text.c_str()));
    if (title.empty()) title = name;
    return page(fragment, title, settings);
}

}  // namespace wtcore_tool
