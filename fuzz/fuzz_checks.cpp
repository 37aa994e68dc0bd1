// fuzz_checks.cpp - result-frame checks, a strict JSON reader for the two indexes, and a tag
// scanner for the HTML vocabulary.
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "wt_parser_internal.h"
#include "wtcore.h"

namespace wtfuzz {

void fail(const char *what, std::string_view detail) {
    std::fprintf(stderr, "wtcore fuzz: property violated: %s\n", what);
    if (!detail.empty()) {
        // Enough context to see the fault without flooding the log; control bytes escaped.
        std::string shown;
        for (size_t i = 0; i < detail.size() && i < 400; ++i) {
            unsigned char c = static_cast<unsigned char>(detail[i]);
            if (c < 0x20 || c == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                shown += hex;
            } else {
                shown += static_cast<char>(c);
            }
        }
        std::fprintf(stderr, "  near: %s%s\n", shown.c_str(), detail.size() > 400 ? "..." : "");
    }
    std::abort();
}

std::string document_of(const uint8_t *data, size_t size) {
    const void *nul = std::memchr(data, 0, size);
    size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
    return std::string(reinterpret_cast<const char *>(data), length);
}

bool is_valid_utf8(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            cp = c & 0x1fu;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            cp = c & 0x0fu;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        if (n - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xc0u) != 0x80u) return false;
            cp = (cp << 6) | (d & 0x3fu);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)) ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

namespace {

std::string checked_result(const char *result, size_t input_length, const char *call) {
    require(result != nullptr, call);
    size_t limit = output_limit(input_length);
    size_t length = strnlen(result, limit + 1);
    require(length <= limit, "result longer than 64 bytes per input byte + 64");
    const char *error = wtcore_last_error();
    require(error != nullptr && error[0] == '\0', "last error not empty after a converting call",
            error ? error : "");
    return std::string(result, length);
}

}  // namespace

std::string call_to_html(const std::string &document) {
    return checked_result(wtcore_to_html(document.c_str(), nullptr), document.size(),
                          "wtcore_to_html returned null");
}

std::string call_links_json(const std::string &document) {
    return checked_result(wtcore_extract_links_json(document.c_str()), document.size(),
                          "wtcore_extract_links_json returned null");
}

std::string call_headings_json(const std::string &document) {
    return checked_result(wtcore_extract_headings_json(document.c_str()), document.size(),
                          "wtcore_extract_headings_json returned null");
}

// ---- JSON ---------------------------------------------------------------------------------------

namespace {

struct json_reader {
    std::string_view in;
    size_t pos = 0;

    [[noreturn]] void bad(const char *what) const {
        fail(what, in.substr(pos < 40 ? 0 : pos - 40));
    }

    bool at_end() const { return pos >= in.size(); }
    char peek() const { return at_end() ? '\0' : in[pos]; }

    void expect(std::string_view literal, const char *what) {
        if (in.substr(pos, literal.size()) != literal) bad(what);
        pos += literal.size();
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;  // the library writes lower-case digits only
    }

    // A string in exactly the library's escaping: raw bytes from 0x20 up except '"' and '\\',
    // two-character escapes for " \ \b \f \n \r \t, and \u00xx for the other control bytes.
    std::string string() {
        expect("\"", "JSON: expected a string");
        std::string out;
        for (;;) {
            if (at_end()) bad("JSON: unterminated string");
            unsigned char c = static_cast<unsigned char>(in[pos]);
            if (c == '"') {
                ++pos;
                return out;
            }
            if (c < 0x20) bad("JSON: raw control byte in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                ++pos;
                continue;
            }
            if (pos + 1 >= in.size()) bad("JSON: escape at the end");
            char e = in[pos + 1];
            pos += 2;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (in.size() - pos < 4) bad("JSON: short \\u escape");
                    int value = 0;
                    for (int k = 0; k < 4; ++k) {
                        int h = hex_value(in[pos + static_cast<size_t>(k)]);
                        if (h < 0) bad("JSON: bad \\u digits");
                        value = value * 16 + h;
                    }
                    pos += 4;
                    if (value >= 0x20 || value == '\b' || value == '\f' || value == '\n' ||
                        value == '\r' || value == '\t')
                        bad("JSON: \\u escape for a byte that has another form");
                    out += static_cast<char>(value);
                    break;
                }
                default: bad("JSON: unknown escape");
            }
        }
    }

    // Shared array frame: '[' (element (',' element)*)? ']' and nothing after it.
    template <typename Element>
    void array(Element element) {
        expect("[", "JSON: expected '['");
        if (peek() == ']') {
            ++pos;
        } else {
            for (;;) {
                element();
                if (peek() == ',') {
                    ++pos;
                    continue;
                }
                expect("]", "JSON: expected ',' or ']'");
                break;
            }
        }
        if (!at_end()) bad("JSON: bytes after the array");
    }
};

}  // namespace

std::vector<heading> parse_headings_json(std::string_view json) {
    json_reader r{json};
    std::vector<heading> out;
    r.array([&] {
        r.expect("{\"level\":", "headings JSON: expected {\"level\":");
        char digit = r.peek();
        if (digit < '1' || digit > '6') r.bad("headings JSON: level not 1 to 6");
        ++r.pos;
        heading h;
        h.level = static_cast<unsigned>(digit - '0');
        r.expect(",\"text\":", "headings JSON: expected ,\"text\":");
        h.text = r.string();
        r.expect(",\"anchor\":", "headings JSON: expected ,\"anchor\":");
        h.anchor = r.string();
        r.expect("}", "headings JSON: expected }");
        out.push_back(std::move(h));
    });
    return out;
}

std::vector<link> parse_links_json(std::string_view json) {
    json_reader r{json};
    std::vector<link> out;
    r.array([&] {
        r.expect("{\"target\":", "links JSON: expected {\"target\":");
        link l;
        l.target = r.string();
        r.expect(",\"text\":", "links JSON: expected ,\"text\":");
        l.text = r.string();
        r.expect("}", "links JSON: expected }");
        out.push_back(std::move(l));
    });
    return out;
}

namespace {

// RFC 8259's grammar, any escape and number form included, not only the library's.
struct strict_json_reader {
    std::string_view in;
    const char *what;
    size_t pos = 0;

    [[noreturn]] void bad() const { fail(what, in.substr(pos < 40 ? 0 : pos - 40, 80)); }
    char peek() const { return pos < in.size() ? in[pos] : '\0'; }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    static bool is_hex(char c) {
        return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    void space() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++pos;
    }
    void expect(char c) {
        if (peek() != c) bad();
        ++pos;
    }
    void digits() {
        if (!is_digit(peek())) bad();
        while (is_digit(peek())) ++pos;
    }

    void string() {
        expect('"');
        for (;;) {
            if (pos >= in.size() || static_cast<unsigned char>(in[pos]) < 0x20) bad();
            char c = in[pos++];
            if (c == '"') return;
            if (c != '\\') continue;
            char e = peek();
            ++pos;
            if (e == 'u') {
                for (int k = 0; k < 4; ++k, ++pos)
                    if (!is_hex(peek())) bad();
            } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
                bad();
            }
        }
    }

    void number() {
        if (peek() == '-') ++pos;
        if (peek() == '0')
            ++pos;
        else
            digits();
        if (peek() == '.') {
            ++pos;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos;
            if (peek() == '+' || peek() == '-') ++pos;
            digits();
        }
    }

    void literal() {
        for (std::string_view word : {"true", "false", "null"}) {
            if (in.substr(pos, word.size()) == word) {
                pos += word.size();
                return;
            }
        }
        bad();
    }

    void key() {
        space();
        string();
        space();
        expect(':');
    }

    // Iterative, so that nesting as deep as the output holds needs no deep stack.
    void value_and_end() {
        std::vector<char> open;  // the unclosed '{' and '['
        for (;;) {
            space();
            char c = peek();
            if (c == '{' || c == '[') {
                ++pos;
                space();
                if (peek() != (c == '{' ? '}' : ']')) {
                    open.push_back(c);
                    if (c == '{') key();
                    continue;
                }
                ++pos;
            } else if (c == '"') {
                string();
            } else if (c == '-' || is_digit(c)) {
                number();
            } else {
                literal();
            }
            for (;;) {
                space();
                if (open.empty()) {
                    if (pos != in.size()) bad();
                    return;
                }
                if (peek() == ',') {
                    ++pos;
                    if (open.back() == '{') key();
                    break;
                }
                expect(open.back() == '{' ? '}' : ']');
                open.pop_back();
            }
        }
    }
};

}  // namespace

void check_strict_json(std::string_view json, const char *what) {
    require(is_valid_utf8(json), what, json);
    strict_json_reader{json, what}.value_and_end();
}

namespace {

bool is_ws(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool is_trimmed(std::string_view s) { return s.empty() || (!is_ws(s.front()) && !is_ws(s.back())); }

}  // namespace

void check_link_entries(const std::vector<link> &links) {
    for (const link &l : links) {
        // The link ends at the first "]]" and the target at the first bar.
        require(l.target.find("]]") == std::string::npos, "link target holds ]]", l.target);
        require(l.text.find("]]") == std::string::npos, "link text holds ]]", l.text);
        require(l.target.find('|') == std::string::npos, "link target holds |", l.target);
        require(is_trimmed(l.target), "link target not trimmed", l.target);
        require(is_trimmed(l.text), "link text not trimmed", l.text);
    }
}

namespace {

// What an anchor may hold: no attribute-breaking byte, no space or tab, runs of separators
// collapsed, none at either end.
void check_anchor(std::string_view anchor) {
    for (char c : anchor)
        require(c != '"' && c != '&' && c != '\'' && c != '<' && c != '>' && c != ' ' && c != '\t',
                "anchor holds a forbidden byte", anchor);
    require(anchor.find("__") == std::string_view::npos, "anchor holds __", anchor);
    require(anchor.empty() || (anchor.front() != '_' && anchor.back() != '_'),
            "anchor starts or ends with _", anchor);
}

}  // namespace

void check_heading_entries(const std::vector<heading> &headings) {
    for (const heading &h : headings) {
        require(is_trimmed(h.text), "heading text not trimmed", h.text);
        require(h.text.find('\n') == std::string::npos, "heading text spans lines", h.text);
        check_anchor(h.anchor);
    }
}

namespace {

// `text` with each maximal ill-formed UTF-8 subsequence replaced by U+FFFD, as decoders with
// replacement read it: the JSON form of bytes the HTML carries as they are.
std::string with_replacement(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += text[i++];
            continue;
        }
        size_t need = 0;
        unsigned low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            need = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            need = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            need = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
        size_t j = 1;
        while (j <= need && i + j < text.size()) {
            auto d = static_cast<unsigned char>(text[i + j]);
            if (d < (j == 1 ? low : 0x80) || d > (j == 1 ? high : 0xBF)) break;
            ++j;
        }
        if (need != 0 && j == need + 1)
            out.append(text.substr(i, j));
        else
            out += "\xEF\xBF\xBD";
        i += j;
    }
    return out;
}

}  // namespace

void check_headings_agree(const std::vector<heading> &index,
                          const std::vector<html_heading> &html) {
    require(index.size() == html.size(),
            "heading index and HTML list a different number of headings");
    for (size_t i = 0; i < index.size(); ++i) {
        require(index[i].level == html[i].level, "heading level differs between index and HTML",
                index[i].text);
        require(index[i].anchor == with_replacement(html[i].id),
                "heading anchor differs between index and HTML",
                index[i].anchor + " vs " + html[i].id);
    }
}

// ---- HTML ---------------------------------------------------------------------------------------

namespace {

enum class element { top, p, pre, h, ul, ol, dl, li, dt, dd };

bool holds_inline(element e) {
    return e == element::p || e == element::h || e == element::li || e == element::dt ||
           e == element::dd;
}

bool is_list(element e) { return e == element::ul || e == element::ol || e == element::dl; }

bool is_item(element e) { return e == element::li || e == element::dt || e == element::dd; }

struct block_tag {
    std::string_view open, close;
    element kind;
};

constexpr block_tag k_blocks[] = {
    {"<p>", "</p>", element::p},    {"<pre>", "</pre>", element::pre},
    {"<ul>", "</ul>", element::ul}, {"<ol>", "</ol>", element::ol},
    {"<dl>", "</dl>", element::dl}, {"<li>", "</li>", element::li},
    {"<dt>", "</dt>", element::dt}, {"<dd>", "</dd>", element::dd},
};

// Inline tags written exactly as listed; the library passes them through as the author wrote them.
constexpr std::string_view k_inline_tags[] = {
    "<br>",   "<br/>", "<br />", "<code>", "</code>", "<s>",     "</s>",     "<del>",
    "</del>", "<sub>", "</sub>", "<sup>",  "</sup>",  "<u>",     "</u>",     "<b>",
    "</b>",   "<i>",   "</i>",   "<span>", "</span>", "<small>", "</small>", "</a>",
};

// The inline tags that open an element; each scope (a block's content, a link's label) must close
// every one it opens.
constexpr std::string_view k_scoped_names[] = {"code", "s", "del", "sub",  "sup",
                                               "u",    "b", "i",   "span", "small"};
constexpr size_t k_scoped_name_count = std::size(k_scoped_names);
// The renderer's cap per scope, plus the bold and italic its apostrophes may have open.
constexpr int k_max_open_per_scope = 64 + 2;

// The index in k_scoped_names of an inline tag such as "<b>" or "</span>", or -1 (the <br> forms).
int scoped_name_of(std::string_view tag, bool *closing) {
    *closing = tag.size() > 1 && tag[1] == '/';
    std::string_view name = tag.substr(*closing ? 2 : 1);
    name = name.substr(0, name.size() - 1);
    for (size_t i = 0; i < k_scoped_name_count; ++i)
        if (name == k_scoped_names[i]) return static_cast<int>(i);
    return -1;
}

constexpr std::string_view k_href_internal[] = {"/wiki/", "#"};
constexpr std::string_view k_href_external[] = {"http://", "https://", "ftp://", "mailto:"};

constexpr std::string_view k_span_names[] = {"class", "id", "style", "title", "lang", "dir"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != b[i]) return false;
    return true;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

struct html_scanner {
    std::string_view in;
    size_t pos = 0;
    std::vector<element> stack{};
    int anchor_depth = 0;  // open <a> elements inside the current block
    std::vector<html_heading> headings{};
    // Per scope (every open block and link), how many of each scoped tag are open.
    struct tag_counts {
        int open[k_scoped_name_count];
        int total;
    };
    std::vector<tag_counts> scopes{};

    void open_scope() { scopes.push_back(tag_counts{}); }

    void close_scope() {
        if (scopes.empty() || scopes.back().total != 0)
            bad("scope ended with an inline tag still open");
        scopes.pop_back();
    }

    void scoped_tag(int name, bool closing) {
        if (scopes.empty()) bad("inline tag outside any scope");
        tag_counts &scope = scopes.back();
        int delta = closing ? -1 : 1;
        scope.open[name] += delta;
        scope.total += delta;
        if (scope.open[name] < 0) bad("closing tag with nothing of its name open in its scope");
        if (scope.total > k_max_open_per_scope) bad("more inline tags open than a scope holds");
    }

    [[noreturn]] void bad(const char *what) const {
        fail(what, in.substr(pos < 60 ? 0 : pos - 60));
    }

    element current() const { return stack.empty() ? element::top : stack.back(); }

    // A block element's closing tag, rules and list openings are followed by a line feed.
    void need_line_feed(size_t at) const {
        if (at >= in.size() || in[at] != '\n')
            fail("block tag not followed by a line feed", in.substr(at < 60 ? 0 : at - 60));
    }

    void open_block(element kind) {
        element parent = current();
        bool ok = false;
        switch (kind) {
            case element::p:
            case element::pre:
            case element::h: ok = parent == element::top; break;
            case element::ul:
            case element::ol:
            case element::dl:
                ok = parent == element::top || is_list(parent) || is_item(parent);
                break;
            case element::li: ok = parent == element::ul || parent == element::ol; break;
            case element::dt:
            case element::dd:
                ok = parent == element::dl || parent == element::dt || parent == element::dd;
                break;
            case element::top: break;
        }
        if (!ok) bad("block element in a place the renderer never puts it");
        if (anchor_depth != 0) bad("block element inside a link");
        stack.push_back(kind);
        open_scope();
    }

    void close_block(element kind) {
        if (current() != kind) bad("closing tag does not match the open element");
        if (anchor_depth != 0) bad("element closed with a link still open");
        close_scope();
        stack.pop_back();
    }

    void require_inline_context() const {
        if (!holds_inline(current())) bad("inline markup outside a paragraph, heading or item");
    }

    // <span ATTRS> with ATTRS = ( S+ NAME S* '=' S* VALUE )* S*; returns the length or 0.
    size_t span_tag(std::string_view t) const {
        if (!starts_with(t, "<span ")) return 0;
        size_t i = 5, n = t.size();
        auto is_space = [](char c) { return c == ' ' || c == '\t'; };
        for (;;) {
            size_t space_start = i;
            while (i < n && is_space(t[i])) ++i;
            if (i < n && t[i] == '>') return i + 1;
            if (i == space_start || i >= n) return 0;
            size_t name_start = i;
            while (i < n && ((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z'))) ++i;
            std::string_view name = t.substr(name_start, i - name_start);
            bool known = false;
            for (std::string_view allowed : k_span_names)
                known = known || equals_nocase(name, allowed);
            if (!known) return 0;
            while (i < n && is_space(t[i])) ++i;
            if (i >= n || t[i] != '=') return 0;
            ++i;
            while (i < n && is_space(t[i])) ++i;
            if (i >= n) return 0;
            std::string_view value;
            if (t[i] == '"' || t[i] == '\'') {
                char quote = t[i++];
                size_t start = i;
                while (i < n && t[i] != quote && t[i] != '<' && t[i] != '>' && t[i] != '\n') ++i;
                if (i >= n || t[i] != quote) return 0;
                value = t.substr(start, i - start);
                ++i;
            } else {
                size_t start = i;
                while (i < n &&
                       ((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z') ||
                        (t[i] >= '0' && t[i] <= '9') || t[i] == '-' || t[i] == '_' || t[i] == '.'))
                    ++i;
                if (i == start) return 0;
                value = t.substr(start, i - start);
            }
            if (equals_nocase(name, "style") && !style_is_safe(value))
                bad("span style value holds a forbidden word");
        }
    }

    // <a href="VALUE"> for internal links, <a href="VALUE" class="external" rel="nofollow"> else.
    size_t anchor_tag(std::string_view t) const {
        if (!starts_with(t, "<a href=\"")) return 0;
        size_t start = 9;
        size_t end = t.find('"', start);
        if (end == std::string_view::npos) bad("href value not closed");
        std::string_view value = t.substr(start, end - start);
        if (value.find('<') != std::string_view::npos ||
            value.find('>') != std::string_view::npos || value.find('\n') != std::string_view::npos)
            bad("href value holds < > or a line feed");
        bool internal = false, external = false;
        for (std::string_view p : k_href_internal) internal = internal || starts_with(value, p);
        for (std::string_view p : k_href_external) external = external || starts_with(value, p);
        std::string_view rest = t.substr(end);
        if (internal && starts_with(rest, "\">")) return end + 2;
        constexpr std::string_view ext = "\" class=\"external\" rel=\"nofollow\">";
        if (external && starts_with(rest, ext)) return end + ext.size();
        bad("link tag with an unexpected href or attributes");
    }

    // <hN id="ANCHOR">
    size_t heading_tag(std::string_view t) {
        if (t.size() < 9 || t[0] != '<' || t[1] != 'h' || t[2] < '1' || t[2] > '6' ||
            !starts_with(t.substr(3), " id=\""))
            return 0;
        size_t end = t.find('"', 8);
        if (end == std::string_view::npos || !starts_with(t.substr(end), "\">"))
            bad("heading tag not closed");
        std::string_view id = t.substr(8, end - 8);
        if (id.find('\n') != std::string_view::npos) bad("heading id spans lines");
        check_anchor(id);
        headings.push_back({static_cast<unsigned>(t[2] - '0'), std::string(id)});
        return end + 2;
    }

    void tag() {
        std::string_view t = in.substr(pos);
        for (const block_tag &b : k_blocks) {
            if (starts_with(t, b.open)) {
                open_block(b.kind);
                pos += b.open.size();
                if (is_list(b.kind)) need_line_feed(pos);
                return;
            }
            if (starts_with(t, b.close)) {
                close_block(b.kind);
                pos += b.close.size();
                need_line_feed(pos);
                return;
            }
        }
        if (starts_with(t, "<hr />")) {
            if (current() != element::top) bad("rule inside another element");
            pos += 6;
            need_line_feed(pos);
            return;
        }
        if (t.size() >= 5 && starts_with(t, "</h") && t[3] >= '1' && t[3] <= '6' && t[4] == '>') {
            close_block(element::h);
            if (headings.empty() || headings.back().level != static_cast<unsigned>(t[3] - '0'))
                bad("heading closed with another level");
            pos += 5;
            need_line_feed(pos);
            return;
        }
        if (size_t n = heading_tag(t)) {
            open_block(element::h);
            pos += n;
            return;
        }
        if (size_t n = anchor_tag(t)) {
            require_inline_context();
            if (++anchor_depth > 3) bad("links nested deeper than three");
            open_scope();
            pos += n;
            return;
        }
        if (starts_with(t, "</a>")) {
            require_inline_context();
            if (--anchor_depth < 0) bad("</a> without an open link");
            close_scope();
            pos += 4;
            return;
        }
        for (std::string_view inline_tag : k_inline_tags) {
            if (starts_with(t, inline_tag)) {
                require_inline_context();
                bool closing = false;
                if (int name = scoped_name_of(inline_tag, &closing); name >= 0)
                    scoped_tag(name, closing);
                pos += inline_tag.size();
                return;
            }
        }
        if (size_t n = span_tag(t)) {
            require_inline_context();
            bool closing = false;
            scoped_tag(scoped_name_of("<span>", &closing), closing);
            pos += n;
            return;
        }
        bad("'<' that starts no tag of the library's vocabulary");
    }

    void run() {
        while (pos < in.size()) {
            char c = in[pos];
            if (c == '<') {
                tag();
                continue;
            }
            if (c == '>') bad("'>' outside a tag");
            element e = current();
            if ((e == element::top || is_list(e)) && c != '\n')
                bad("text outside a paragraph, heading or item");
            ++pos;
        }
        if (!stack.empty()) bad("elements left open at the end");
    }
};

}  // namespace

// A style value as the browser hands it to CSS: the references the writers use decoded (any other
// '&' stays, and the check refuses it). A value that is one comment alone (what a refused value
// becomes) sets nothing.
bool style_is_safe(std::string_view value) {
    static constexpr std::pair<std::string_view, char> k_references[] = {
        {"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},   {"&quot;", '"'},
        {"&#39;", '\''}, {"&#10;", '\n'}, {"&#13;", '\r'}, {"&#9;", '\t'}};
    std::string css;
    for (size_t i = 0; i < value.size();) {
        bool decoded = false;
        for (const auto &[reference, c] : k_references) {
            if (value.substr(i, reference.size()) != reference) continue;
            css += c;
            i += reference.size();
            decoded = true;
            break;
        }
        if (!decoded) css += value[i++];
    }
    size_t from = css.find_first_not_of(" \t\n\r\f"), to = css.find_last_not_of(" \t\n\r\f");
    if (from != std::string::npos && to - from >= 3 && css.compare(from, 2, "/*") == 0 &&
        css.compare(to - 1, 2, "*/") == 0 &&
        css.substr(from + 2, to - 1 - from - 2).find_first_of("*/") == std::string::npos)
        return true;
    return style_value_is_safe(css.data(), css.size()) != 0;
}

void check_style_attributes(std::string_view html) {
    for (size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<', lt + 1)) {
        // Attributes as a browser reads them: NAME, then optionally '=' and a quoted or bare value.
        size_t i = lt + 1;
        while (i < html.size() && !is_blank(html[i]) && html[i] != '>') ++i;
        while (i < html.size() && html[i] != '>') {
            if (is_blank(html[i]) || html[i] == '/') {
                ++i;
                continue;
            }
            size_t name_start = i;
            while (i < html.size() && !is_blank(html[i]) && html[i] != '=' && html[i] != '>') ++i;
            std::string_view name = html.substr(name_start, i - name_start);
            while (i < html.size() && is_blank(html[i])) ++i;
            if (i >= html.size() || html[i] != '=') continue;
            ++i;
            while (i < html.size() && is_blank(html[i])) ++i;
            size_t value_start = i, value_end;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                size_t close = html.find(html[i], i + 1);
                if (close == std::string_view::npos)
                    fail("attribute value not closed", html.substr(lt, 80));
                value_start = i + 1;
                value_end = close;
                i = close + 1;
            } else {
                while (i < html.size() && !is_blank(html[i]) && html[i] != '>') ++i;
                value_end = i;
            }
            if (equals_nocase(name, "style"))
                require(style_is_safe(html.substr(value_start, value_end - value_start)),
                        "a style attribute the core's check refuses", html.substr(lt, 160));
        }
    }
}

std::vector<html_heading> check_html(std::string_view html) {
    html_scanner s{html};
    s.run();
    return std::move(s.headings);
}

}  // namespace wtfuzz
