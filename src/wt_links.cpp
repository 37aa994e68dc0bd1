// wt_links.cpp - the inline link rules: internal links, bracketed external links and bare URLs.
//
// A label is rendered by a nested inline call. An internal link's label never holds "]]" and an
// external link's label never holds ']', so only an external link inside an internal link's label
// nests twice: at most three inline calls are active at once, whatever the input.
//
// Under the wiki's rules a link is also held to what the wiki accepts: a target of title bytes, a
// lower-case trail, an external label on one line, the wiki's URL schemes, and a bare URL without
// its trailing punctuation.
#include <array>
#include <cctype>
#include <climits>
#include <cstring>

#include "wt_entities.h"
#include "wt_hooks.h"
#include "wt_html_tags.h"
#include "wt_inline_scan.h"
#include "wt_name_rows.h"

namespace {

constexpr const char k_external_attributes[] = "\" class=\"external\" rel=\"nofollow\">";
constexpr uint64_t k_external_attributes_length = sizeof(k_external_attributes) - 1;

// The wiki's classes say what the label is: given, a number, or the URL itself.
constexpr literal k_wiki_text_attributes =
    WT_LITERAL("\" class=\"external text\" rel=\"nofollow\">");
constexpr literal k_wiki_number_attributes =
    WT_LITERAL("\" class=\"external autonumber\" rel=\"nofollow\">");
constexpr literal k_wiki_free_attributes =
    WT_LITERAL("\" class=\"external free\" rel=\"nofollow\">");

// Schemes a bracketed external link accepts; bare URLs take only the first two.
constexpr literal k_bracket_schemes[] = {WT_LITERAL("http://"), WT_LITERAL("https://"),
                                         WT_LITERAL("ftp://"), WT_LITERAL("mailto:")};

// The wiki's schemes, matched in any case. A protocol-relative "//" is only taken in brackets.
constexpr literal k_protocol_relative = WT_LITERAL("//");
constexpr literal k_wiki_schemes[] = {
    WT_LITERAL("bitcoin:"),  WT_LITERAL("ftp://"),   WT_LITERAL("ftps://"),
    WT_LITERAL("geo:"),      WT_LITERAL("git://"),   WT_LITERAL("gopher://"),
    WT_LITERAL("http://"),   WT_LITERAL("https://"), WT_LITERAL("irc://"),
    WT_LITERAL("ircs://"),   WT_LITERAL("magnet:"),  WT_LITERAL("mailto:"),
    WT_LITERAL("matrix:"),   WT_LITERAL("mms://"),   WT_LITERAL("news:"),
    WT_LITERAL("nntp://"),   WT_LITERAL("redis://"), WT_LITERAL("sftp://"),
    WT_LITERAL("sip:"),      WT_LITERAL("sips:"),    WT_LITERAL("sms:"),
    WT_LITERAL("ssh://"),    WT_LITERAL("svn://"),   WT_LITERAL("tel:"),
    WT_LITERAL("telnet://"), WT_LITERAL("urn:"),     WT_LITERAL("worldwind://"),
    WT_LITERAL("xmpp:")};
static_assert(rows_sorted_by_first_letter(k_wiki_schemes),
              "wiki_scheme_length reads the schemes by their first letter");
constexpr first_letter_index k_wiki_scheme_index = index_by_first_letter(k_wiki_schemes);

// A bare URL ends at whitespace (any byte up to 0x20) or at one of < > " [ ].
constexpr byte_class k_bare_url_end = listed_bytes({'<', '>', '"', '[', ']'}, 0x21);
// The wiki's URL also ends at DEL and at a Unicode space or U+FFFD: the searches stop at every
// byte from 0x80, and url_ending_character tells.
// Two apostrophes end it too: the wiki has made them <i> or <b> by the time it reads URLs.
constexpr byte_class k_wiki_url_end =
    listed_bytes({'<', '>', '"', '[', ']', '\x7f', '\''}, 0x21, true);
constexpr byte_class k_wiki_url_end_or_reference =
    listed_bytes({'<', '>', '"', '[', ']', '\x7f', '\'', '&'}, 0x21, true);

bool is_emphasis_at(const char *text, uint64_t q, uint64_t to) {
    return text[q] == '\'' && q + 1 < to && text[q + 1] == '\'';
}

// The length of the space separator (U+00A0, U+1680, U+2000-U+200A, U+202F, U+205F, U+3000) or
// U+FFFD at p, which end the wiki's URLs; 0 for any other character.
uint64_t url_ending_character(const char *p, uint64_t n) {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    if (n >= 2 && u[0] == 0xC2 && u[1] == 0xA0) return 2;
    if (n < 3 || (u[0] & 0xF0) != 0xE0 || (u[1] & 0xC0) != 0x80 || (u[2] & 0xC0) != 0x80) return 0;
    const uint32_t cp =
        (uint32_t{u[0] & 0x0Fu} << 12) | (uint32_t{u[1] & 0x3Fu} << 6) | uint32_t{u[2] & 0x3Fu};
    const bool ends = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
                      cp == 0x205F || cp == 0x3000 || cp == 0xFFFD;
    return ends ? 3 : 0;
}

// Where the wiki's URL from `from` ends, at most at `to`.
uint64_t wiki_url_end(const char *text, uint64_t from, uint64_t to) {
    for (uint64_t q = from;; ++q) {
        q = find_first_in<k_wiki_url_end>(text, q, to);
        if (q == to) return q;
        if (text[q] == '\'') {
            if (is_emphasis_at(text, q, to)) return q;
        } else if (static_cast<unsigned char>(text[q]) < 0x80 ||
                   url_ending_character(text + q, to - q) != 0) {
            return q;
        }
    }
}

bool is_wiki(const inline_scan *scan) { return rules_of(scan->run) == rule_set::wiki; }

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the wiki scheme p starts with, or 0.
uint64_t wiki_scheme_length(const char *p, uint64_t available) {
    int row = find_row_prefix_folded(k_wiki_schemes, k_wiki_scheme_index, p, available);
    return row >= 0 ? k_wiki_schemes[row].length : 0;
}

// Bytes a wiki page title may not hold (besides control bytes): the link syntax's own.
constexpr bool is_title_breaker(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '[' ||
           c == ']' || c == '{' || c == '}';
}

bool is_word_byte(char c) {
    auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) || c == '_' || byte >= 0x80;
}

void append_link_number(inline_scan *scan) {
    int number = 1;
    if (scan->run != nullptr && scan->run->numbered) {
        int *counter = &scan->run->link_counter;
        if (*counter < INT_MAX) ++*counter;  // saturate rather than overflow
        number = *counter;
    }
    wt_buf_append_char(scan->out, '[');
    wt_buf_append_uint(scan->out, static_cast<uint64_t>(number < 0 ? 0 : number));
    wt_buf_append_char(scan->out, ']');
}

// Text written as it reads, not as markup: character references kept, the rest escaped.
void append_target_text(wt_buf *out, const char *p, uint64_t n) {
    uint64_t run = 0;  // bytes from here on are copied as they are
    for (uint64_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c != '&' && c != '<' && c != '>' && c != '"') continue;
        wt_buf_append(out, p + run, i - run);
        run = i + 1;
        if (c == '&' && is_html_entity(p + i, n - i))
            wt_buf_append_char(out, '&');
        else
            wt_buf_append_html_escaped(out, p + i, 1);
    }
    wt_buf_append(out, p + run, n - run);
}

// Where a wiki link's target ends ('|' or the first ']'), or UINT64_MAX when a byte no title holds
// comes first. Stopping there keeps a run of failed openers linear.
uint64_t wiki_target_end(const char *text, uint64_t from, uint64_t length) {
    for (uint64_t q = from; q < length; ++q) {
        char c = text[q];
        if (c == '|') return q;
        if (c == ']' && q + 1 < length && text[q + 1] == ']') return q;
        if (is_title_breaker(c)) return UINT64_MAX;
    }
    return UINT64_MAX;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_percent_escape(const char *p, uint64_t available) {
    return available >= 3 && p[0] == '%' && hex_value(p[1]) >= 0 && hex_value(p[2]) >= 0;
}

bool is_reference_name_byte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
}

bool title_part_is(const char *p, uint64_t n, const char *part) {
    uint64_t k = std::strlen(part);
    return n == k && std::memcmp(p, part, k) == 0;
}

// Whether a title climbs as a relative path would: "." or "..", starting "./" or "../", holding
// "/./" or "/../", ending "/." or "/..". Browsers would resolve such an address to another page.
bool has_relative_segment(const char *p, uint64_t n) {
    if (n != 0 && p[0] == ':') ++p, --n;  // the main namespace's colon
    if (std::memchr(p, '.', n) == nullptr) return false;
    if (title_part_is(p, n, ".") || title_part_is(p, n, "..")) return true;
    if ((n >= 2 && p[0] == '.' && p[1] == '/') ||
        (n >= 3 && p[0] == '.' && p[1] == '.' && p[2] == '/'))
        return true;
    if ((n >= 2 && title_part_is(p + n - 2, 2, "/.")) ||
        (n >= 3 && title_part_is(p + n - 3, 3, "/..")))
        return true;
    for (uint64_t i = 0; i + 2 < n; ++i)
        if (p[i] == '/' && p[i + 1] == '.' &&
            (p[i + 2] == '/' || (i + 3 < n && p[i + 2] == '.' && p[i + 3] == '/')))
            return true;
    return false;
}

// The bytes is_decoded_title_valid checks start at; a title is mostly others, passed over at once.
constexpr std::array<bool, 256> k_title_check_bytes = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        auto c = static_cast<char>(byte);
        table[static_cast<size_t>(byte)] =
            is_title_breaker(c) || c == '|' || c == '%' || c == '~' || c == '&' || c == '\xEF';
    }
    return table;
}();

// Whether a title (the part before '#', as the wiki has decoded it) is one the wiki can name: no
// byte titles cannot hold, and no "%XX", "&name;" or "~~~" left, which would not read back as
// the same title.
bool is_decoded_title_valid(const char *p, uint64_t n) {
    const void *hash = std::memchr(p, '#', n);
    uint64_t end = hash != nullptr ? static_cast<uint64_t>(static_cast<const char *>(hash) - p) : n;
    if (has_relative_segment(p, end)) return false;
    for (uint64_t i = 0; i < end; ++i) {
        char c = p[i];
        if (!k_title_check_bytes[static_cast<unsigned char>(c)]) continue;
        // U+FFFD stands for bytes that were no UTF-8, which no title holds.
        if (c == '\xEF' && i + 2 < end && p[i + 1] == '\xBF' && p[i + 2] == '\xBD') return false;
        if (is_title_breaker(c) || c == '|' || is_percent_escape(p + i, end - i)) return false;
        if (c == '~' && i + 2 < end && p[i + 1] == '~' && p[i + 2] == '~') return false;
        if (c == '&') {
            uint64_t k = i + 1;
            while (k < end && is_reference_name_byte(p[k])) ++k;
            if (k > i + 1 && k < end && p[k] == ';') return false;
        }
    }
    return true;
}

// Appends p[0, n) with its "%XX" escapes decoded, as the wiki reads a link's target.
void append_unescaped(wt_buf *out, const char *p, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        if (is_percent_escape(p + i, n - i)) {
            wt_buf_append_char(out,
                               static_cast<char>(hex_value(p[i + 1]) * 16 + hex_value(p[i + 2])));
            i += 2;
        } else {
            wt_buf_append_char(out, p[i]);
        }
    }
}

// Whether p[0, n) is well-formed UTF-8: no stray or missing continuation byte, no overlong
// form, surrogate or code point past U+10FFFF.
bool is_valid_utf8(const char *p, uint64_t n) {
    for (uint64_t i = 0; i < n;) {
        auto lead = static_cast<unsigned char>(p[i]);
        uint64_t count = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
        if (count == 0 || i + count > n) return false;
        for (uint64_t k = 1; k < count; ++k) {
            auto next = static_cast<unsigned char>(p[i + k]);
            unsigned low = k == 1 && lead == 0xE0 ? 0xA0 : k == 1 && lead == 0xF0 ? 0x90 : 0x80;
            unsigned high = k == 1 && lead == 0xED ? 0x9F : k == 1 && lead == 0xF4 ? 0x8F : 0xBF;
            if (next < low || next > high) return false;
        }
        i += count;
    }
    return true;
}

// Whether the wiki makes a page of a link's target: '%' escapes decoded, then character
// references, it must name a valid title. A target with neither is judged as it stands. Memory
// running out fails `out`, the render with it.
bool is_wiki_title(const char *target, uint64_t n, wt_buf *out) {
    // One leading ':' names the main namespace; a second one starts no title.
    uint64_t next = target[0] == ':' ? 1 : 0;
    while (next < n && (target[next] == ' ' || target[next] == '_')) ++next;
    if (next != 0 && next < n && target[next] == ':') return false;
    if (std::memchr(target, '%', n) == nullptr && std::memchr(target, '&', n) == nullptr)
        return is_decoded_title_valid(target, n);
    wt_buf unescaped = {}, decoded = {};
    append_unescaped(&unescaped, target, n);
    // Bytes an escape spelt that are no UTF-8 would read as U+FFFD, which no title holds.
    bool utf8 = is_valid_utf8(unescaped.data, unescaped.length);
    for (uint64_t i = 0; i < unescaped.length; ++i) {
        uint32_t cp = 0, second = 0;
        uint64_t taken = unescaped.data[i] == '&'
                             ? read_wiki_character_reference(unescaped.data + i,
                                                             unescaped.length - i, &cp, &second)
                             : 0;
        if (taken == 0) {
            wt_buf_append_char(&decoded, unescaped.data[i]);
            continue;
        }
        // Only what the character is matters here: beyond ASCII, any title may hold it.
        wt_buf_append_char(&decoded, cp < 0x80 ? static_cast<char>(cp) : '\x80');
        i += taken - 1;
    }
    bool failed = unescaped.failed || decoded.failed;
    if (failed) out->failed = 1;
    bool valid = failed || (utf8 && is_decoded_title_valid(decoded.data, decoded.length));
    wt_buf_free(&unescaped);
    wt_buf_free(&decoded);
    return valid;
}

// The code point of the UTF-8 sequence at p (*length its bytes), or 0 with *length 1.
uint32_t utf8_at(const char *p, uint64_t available, uint64_t *length) {
    auto lead = static_cast<unsigned char>(p[0]);
    uint64_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    *length = 1;
    if (n == 1 || n > available) return 0;
    uint32_t cp = lead & (0x3Fu >> (n - 1));
    for (uint64_t k = 1; k < n; ++k) {
        auto next = static_cast<unsigned char>(p[k]);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3Fu);
    }
    *length = n;
    return cp;
}

// Characters an international host name ignores: the wiki drops them from a URL's host, so a
// host spelt with them is the one without.
bool is_ignored_in_host(uint32_t cp) {
    static constexpr uint32_t k_ranges[][2] = {
        {0x00AD, 0x00AD},  {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
        {0x17B4, 0x17B5},  {0x180B, 0x180E}, {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x206F},  {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},  {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF}};
    for (const auto &range : k_ranges)
        if (cp >= range[0] && cp <= range[1]) return true;
    return false;
}

// Bytes the wiki escapes in a URL once its references are decoded ('+' for a space).
bool is_escaped_in_url(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '[' || c == ']' || c == '<' || c == '>' ||
           c == '"' || c == '|';
}

// Where the host of url[0, n) lies: after "scheme://" up to the next '/', empty without "//".
void find_host(const char *url, uint64_t n, uint64_t *start, uint64_t *end) {
    const void *colon = std::memchr(url, ':', n);
    *start = *end = 0;
    if (colon == nullptr || colon == url) return;
    uint64_t after = static_cast<uint64_t>(static_cast<const char *>(colon) - url) + 1;
    if (after + 2 > n || url[after] != '/' || url[after + 1] != '/') return;
    *start = after + 2;
    const void *slash = std::memchr(url + *start, '/', n - *start);
    *end = slash != nullptr ? static_cast<uint64_t>(static_cast<const char *>(slash) - url) : n;
}

// Whether host[0, n) is a bracketed IPv6 address with an optional port, which keeps its
// brackets.
bool is_ipv6_host(const char *host, uint64_t n) {
    if (n < 3 || host[0] != '[') return false;
    uint64_t i = 1;
    while (i < n &&
           (std::isxdigit(static_cast<unsigned char>(host[i])) || host[i] == ':' || host[i] == '.'))
        ++i;
    if (i == 1 || i >= n || host[i] != ']') return false;
    if (++i == n) return true;
    if (host[i] != ':' || i + 1 == n) return false;
    for (++i; i < n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(host[i]))) return false;
    return true;
}

// Appends url[0, n) as the wiki cleans an external link's address, HTML-escaped: character
// references decoded, the bytes a URL cannot hold as they are escaped, and the characters an
// international host ignores dropped from the host.
void append_clean_url(wt_buf *out, const char *url, uint64_t n) {
    wt_buf decoded = {};
    for (uint64_t i = 0; i < n; ++i) {
        if (url[i] != '&') {
            // Up to the next '&' in one append.
            const void *amp = std::memchr(url + i, '&', n - i);
            uint64_t run =
                amp != nullptr ? static_cast<uint64_t>(static_cast<const char *>(amp) - url) : n;
            wt_buf_append(&decoded, url + i, run - i);
            i = run - 1;
            continue;
        }
        uint32_t first = 0, second = 0;
        uint64_t taken = read_wiki_character_reference(url + i, n - i, &first, &second);
        if (taken == 0) {
            wt_buf_append_char(&decoded, url[i]);
            continue;
        }
        append_utf8(&decoded, first);
        if (second != 0) append_utf8(&decoded, second);
        i += taken - 1;
    }
    if (decoded.failed) {
        out->failed = 1;
        wt_buf_free(&decoded);
        return;
    }
    const char *d = decoded.data;
    uint64_t host_start, host_end;
    find_host(d, decoded.length, &host_start, &host_end);
    bool ipv6 = is_ipv6_host(d + host_start, host_end - host_start);
    static constexpr char k_hex[] = "0123456789ABCDEF";
    for (uint64_t i = 0; i < decoded.length;) {
        char c = d[i];
        bool in_host = i >= host_start && i < host_end;
        uint64_t length = 1;
        if (in_host && static_cast<unsigned char>(c) >= 0x80 &&
            is_ignored_in_host(utf8_at(d + i, host_end - i, &length))) {
            i += length;
            continue;
        }
        if (c == ' ') {
            wt_buf_append_char(out, '+');
        } else if (is_escaped_in_url(c) && !(ipv6 && in_host && (c == '[' || c == ']'))) {
            char escape[3] = {'%', k_hex[static_cast<unsigned char>(c) >> 4],
                              k_hex[static_cast<unsigned char>(c) & 0xF]};
            wt_buf_append(out, escape, 3);
        } else {
            // The bytes up to the next one a URL escapes go out together (in the host, up to the
            // next non-ASCII one too, which may be dropped).
            uint64_t run = i + length;
            uint64_t stop = in_host ? host_end : i < host_start ? host_start : decoded.length;
            while (run < stop && !is_escaped_in_url(d[run]) &&
                   !(in_host && static_cast<unsigned char>(d[run]) >= 0x80))
                ++run;
            wt_buf_append_html_escaped(out, d + i, run - i);
            length = run - i;
        }
        i += length;
    }
    wt_buf_free(&decoded);
}

// The wiki refuses the opener: "[[" stays text, and the next try starts past it. In a run of three
// or more '[' the wiki's opener is the first pair, so "[[[a]]]" is no link and "[[[[a]]]]" is one
// inside brackets.
// "<a href=…>" of an internal link: the hook's href, or the target under /wiki/ ("#…" as is).
void open_internal_link(render_run *run, const char *target, uint64_t length, wt_buf *out) {
    wt_buf_append_str(out, "<a href=\"");
    if (hook_internal_href(run, target, length, out)) {
    } else if (length != 0 && target[0] == '#') {
        wt_buf_append_char(out, '#');
        wt_buf_append_wiki_url(out, target + 1, length - 1);
    } else {
        wt_buf_append_str(out, "/wiki/");
        wt_buf_append_wiki_url(out, target, length);
    }
    wt_buf_append_str(out, "\">");
}

uint64_t refuse_wiki_link(inline_scan *scan) {
    wt_buf_append(scan->out, k_link_open.text, k_link_open.length);
    return k_link_open.length;
}

// Where a label's walk from `from` stops under the wiki's rules, or `length`. The wiki reads links
// only once nowiki, comments and the allowed tags (their attributes' brackets escaped) are set
// aside, and an external link only once the internal links are made: the walk steps over all of
// them. An internal label stops at "]]" or at "[[", which no label holds; an external one at ']'
// or at a line's end (then `length`). Each stop is remembered, so the walks from many openers
// before one stop cost one pass. With `first_link`, the walk is made again to find the first
// internal link it steps over (the memo keeps only the stop): once, over a label it consumes.
uint64_t internal_link_end(inline_scan *scan, uint64_t p);

uint64_t walk_label(inline_scan *scan, uint64_t from, bool internal,
                    uint64_t *first_link = nullptr) {
    const char *text = scan->text;
    uint64_t length = scan->length;
    closer_memo *memo = internal ? &scan->internal_label : &scan->external_label;
    uint64_t known = 0;
    if (first_link == nullptr && recall_closer(memo, from, &known)) return known;
    uint64_t first = length;
    constexpr byte_class k_internal_stops = listed_bytes({'<', '[', ']'});
    constexpr byte_class k_external_stops = listed_bytes({'<', '[', ']', '\n'});
    uint64_t q = from;
    while (true) {
        q = internal ? find_first_in<k_internal_stops>(text, q, length)
                     : find_first_in<k_external_stops>(text, q, length);
        if (q == length) break;
        char c = text[q];
        if (c == '<') {
            hidden_section hidden = match_hidden_section(text, q, length, &scan->hidden);
            if (hidden.kind == hidden_kind::comment || hidden.kind == hidden_kind::nowiki) {
                q = hidden.end;
                continue;
            }
            if (hidden.kind == hidden_kind::unclosed_comment) {  // the rest of the slice is hidden
                q = length;
                break;
            }
            uint64_t tag = wiki_tag_length(text, length, q, &scan->angle);
            q += tag != 0 ? tag : 1;
            continue;
        }
        bool pair = q + 1 < length && text[q + 1] == c;
        if (internal) {
            if (pair) break;
            ++q;
            continue;
        }
        if (c == '\n') {
            q = length;
            break;
        }
        if (c == ']') break;
        if (!pair) {
            ++q;
            continue;
        }
        uint64_t end = internal_link_end(scan, q);
        if (end == 0) {
            q += k_link_open.length;
            continue;
        }
        if (first == length) first = q;
        q = end;
    }
    if (first_link != nullptr) *first_link = first;
    return remember_closer(memo, from, q);
}

// An internal link at p as the wiki reads it, before anything is written.
enum class wiki_link_kind : uint8_t {
    none,      // no link of the wiki's (a URL in brackets): p is for the other rules
    refused,   // "[[" stays text
    unclosed,  // a piped target with no "]]" for its label: stays text, its target as read
    link
};
struct wiki_link {
    wiki_link_kind kind;
    const char *target;
    uint64_t target_length;
    uint64_t target_end;  // at the '|' or the "]]"
    bool piped;
    const char *label;  // trimmed; a label of white space alone as written
    uint64_t label_length;
    uint64_t after;  // past the closer
};

wiki_link read_wiki_link(inline_scan *scan, uint64_t p) {
    const char *text = scan->text;
    uint64_t length = scan->length;
    wiki_link link = {};
    uint64_t inner_start = p + k_link_open.length;
    if (wiki_scheme_length(text + inner_start, length - inner_start) != 0 ||
        starts_with(text + inner_start, length - inner_start, k_protocol_relative))
        return link;
    link.kind = wiki_link_kind::refused;
    uint64_t target_end = wiki_target_end(text, inner_start, length);
    if (target_end == UINT64_MAX) return link;
    link.target_end = target_end;
    link.target = text + inner_start;
    link.target_length = target_end - inner_start;
    trim_both(&link.target, &link.target_length);
    // Refused before the search for the closer, which many refused openers would repeat.
    if (link.target_length == 0 || !is_wiki_title(link.target, link.target_length, scan->out) ||
        hook_names_no_page(scan->run, link.target, link.target_length))
        return link;
    link.piped = text[target_end] == '|';
    uint64_t close = target_end;
    if (link.piped) {
        close = walk_label(scan, target_end, true);
        if (close == length || text[close] == '[') {
            link.kind = wiki_link_kind::unclosed;
            link.after = close;
            return link;
        }
    }
    const char *label = text + target_end + 1;
    uint64_t label_length = link.piped ? close - target_end - 1 : 0;
    uint64_t after = close + k_link_close.length;
    // "[[a|[b]]]": the label's own ']' is the one after the closer.
    if (link.piped && after < length && text[after] == ']' &&
        std::memchr(label, '[', label_length) != nullptr) {
        ++label_length;
        ++after;
    }
    const char *written_label = label;
    uint64_t written_length = label_length;
    trim_both(&label, &label_length);
    if (link.piped && written_length == 0) return link;
    // A label of white space alone is still one: the wiki shows it as written.
    if (link.piped && label_length == 0) label = written_label, label_length = written_length;
    link.kind = wiki_link_kind::link;
    link.label = label;
    link.label_length = label_length;
    link.after = after;
    return link;
}

uint64_t internal_link_end(inline_scan *scan, uint64_t p) {
    wiki_link link = read_wiki_link(scan, p);
    return link.kind == wiki_link_kind::link ? link.after : 0;
}

// Writes a target as the wiki shows it: escapes decoded (a valid title's spell UTF-8 and no '<'
// or '>').
void append_shown_target(const char *target, uint64_t length, wt_buf *out) {
    if (std::memchr(target, '%', length) == nullptr) {
        append_target_text(out, target, length);
        return;
    }
    wt_buf shown = {};
    append_unescaped(&shown, target, length);
    if (shown.failed) out->failed = 1;
    append_target_text(out, shown.data, shown.length);
    wt_buf_free(&shown);
}

// Renders an internal link's label, where the wiki links no URL.
void render_internal_label(const char *label, uint64_t length, wt_buf *out, render_run *run) {
    bool outer = run->urls_as_text;
    run->urls_as_text = true;
    render_link_label(label, length, out, run);
    run->urls_as_text = outer;
}

uint64_t render_wiki_link(inline_scan *scan, uint64_t p) {
    const char *text = scan->text;
    uint64_t length = scan->length;
    wiki_link link = read_wiki_link(scan, p);
    switch (link.kind) {
        case wiki_link_kind::none: return 0;
        case wiki_link_kind::refused: return refuse_wiki_link(scan);
        case wiki_link_kind::unclosed:
            if (link.after == length) scan->no_double_close = true;
            // The wiki writes an escaped target back as it read it, then the rest as text.
            if (std::memchr(link.target, '%', link.target_length) != nullptr) {
                wt_buf_append(scan->out, k_link_open.text, k_link_open.length);
                append_shown_target(link.target, link.target_length, scan->out);
                wt_buf_append_char(scan->out, '|');
                return link.target_end + 1 - p;
            }
            return link.after == length ? 0 : refuse_wiki_link(scan);
        case wiki_link_kind::link: break;
    }
    uint64_t trail_end = link.after;
    while (trail_end < length && text[trail_end] >= 'a' && text[trail_end] <= 'z') ++trail_end;

    wt_buf *out = scan->out;
    const char *target = link.target;
    uint64_t target_length = link.target_length;
    open_internal_link(scan->run, target, target_length, out);
    if (link.piped) {
        render_internal_label(link.label, link.label_length, out, scan->run);
    } else {
        // "[[:Category:X]]" shows its title without the colon that made it a link.
        if (target[0] == ':') ++target, --target_length;
        append_shown_target(target, target_length, out);
    }
    wt_buf_append(out, text + link.after, trail_end - link.after);
    wt_buf_append_str(out, "</a>");
    hook_link_closed(scan->run, out);
    return trail_end - p;
}

// A bracketed link the wiki's way: any of its schemes or "//", a label on the URL's line.
uint64_t render_wiki_external_link(inline_scan *scan, uint64_t p) {
    if (scan->run->urls_as_text) return 0;
    const char *text = scan->text;
    uint64_t length = scan->length;
    uint64_t url_start = p + 1;
    uint64_t scheme = wiki_scheme_length(text + url_start, length - url_start);
    if (scheme == 0 && starts_with(text + url_start, length - url_start, k_protocol_relative))
        scheme = k_protocol_relative.length;
    if (scheme == 0) return 0;
    // A bracketed IPv6 host ("http://[::1]/") is part of the address, its ']' none of the link's.
    uint64_t host = url_start + scheme;
    if (host < length && text[host] == '[' && text[host - 1] == '/') {
        uint64_t i = host + 1;
        while (i < length && (std::isxdigit(static_cast<unsigned char>(text[i])) ||
                              text[i] == ':' || text[i] == '.'))
            ++i;
        if (i > host + 1 && i < length && text[i] == ']') host = i + 1;
    }
    uint64_t close = walk_label(scan, host, false);
    if (close == length) return 0;
    uint64_t url_end = wiki_url_end(text, host, close);
    if (url_end == url_start + scheme) return 0;  // a scheme alone is no address
    uint64_t first_link = length;
    walk_label(scan, host, false, &first_link);
    const char *label = text + url_end;
    uint64_t label_length = close - url_end;
    // the spaces that ended the address are none of the label's either
    for (uint64_t n = 0; label_length != 0; label += n, label_length -= n) {
        n = is_wiki_space(label[0]) ? 1 : url_ending_character(label, label_length);
        if (n == 0) break;
    }
    // The first internal link in the label closes the external one, as a browser closes a link
    // another opens in: the rest of the label follows it as text.
    uint64_t rest = close;
    if (first_link < close) {
        rest = first_link;
        label_length = static_cast<uint64_t>(text + first_link - label);
    } else {
        trim_both(&label, &label_length);
    }

    wt_buf *out = scan->out;
    wt_buf_append_str(out, "<a href=\"");
    if (!hook_external_href(scan->run, text + url_start, url_end - url_start, out))
        append_clean_url(out, text + url_start, url_end - url_start);
    if (label_length != 0 || rest != close) {
        wt_buf_append(out, k_wiki_text_attributes.text, k_wiki_text_attributes.length);
        render_link_label(label, label_length, out, scan->run);
    } else {
        wt_buf_append(out, k_wiki_number_attributes.text, k_wiki_number_attributes.length);
        append_link_number(scan);
    }
    wt_buf_append_str(out, "</a>");
    hook_link_closed(scan->run, out);
    if (rest != close) {
        bool outer = scan->run->urls_as_text;
        scan->run->urls_as_text = true;
        parse_inline_internal(text + rest, close - rest, out, scan->run);
        scan->run->urls_as_text = outer;
    }
    return close + 1 - p;
}

// Whether a reference at p is one the wiki does not let into a bare URL: an escaped '<', '>' or a
// no-break space, in any spelling.
bool ends_bare_url(const char *p, uint64_t n) {
    static constexpr literal k_enders[] = {WT_LITERAL("&lt;"), WT_LITERAL("&gt;"),
                                           WT_LITERAL("&nbsp;")};
    for (const literal &ender : k_enders)
        if (starts_with(p, n, ender)) return true;
    if (n < 4 || p[1] != '#') return false;
    uint64_t i = 2;
    bool hex = p[i] == 'x' || p[i] == 'X';
    if (hex) ++i;
    while (i < n && p[i] == '0') ++i;
    uint64_t digits = i;
    while (i < n && std::isxdigit(static_cast<unsigned char>(p[i]))) ++i;
    if (i >= n || p[i] != ';') return false;
    uint64_t count = i - digits;
    const char *d = p + digits;
    if (hex)
        return count == 2 &&
               ((d[0] == '3' && (lower_ascii(d[1]) == 'c' || lower_ascii(d[1]) == 'e')) ||
                (lower_ascii(d[0]) == 'a' && d[1] == '0'));
    return (count == 2 && ((d[0] == '6' && (d[1] == '0' || d[1] == '2')))) ||
           (count == 3 && d[0] == '1' && d[1] == '6' && d[2] == '0');
}

// Whether url[0, end) closes with a character reference ("&amp", "&#38", "&#x26").
bool ends_in_reference(const char *url, uint64_t end) {
    uint64_t i = end;
    while (i > 0 && std::isalnum(static_cast<unsigned char>(url[i - 1]))) --i;
    if (i == end || i == 0) return false;
    if (url[i - 1] == '&') {
        for (uint64_t k = i; k < end; ++k)
            if (!std::isalpha(static_cast<unsigned char>(url[k]))) return false;
        return true;
    }
    if (url[i - 1] != '#' || i < 2 || url[i - 2] != '&') {
        // "&#x26": the 'x' is part of the alphanumeric run.
        return false;
    }
    for (uint64_t k = i; k < end; ++k)
        if (!std::isdigit(static_cast<unsigned char>(url[k]))) {
            if (k != i || lower_ascii(url[k]) != 'x') return false;
        }
    return true;
}

// Whether the character before text[p] is a word's (a letter, digit or '_'), as the wiki's word
// boundary reads it: beyond ASCII, punctuation, symbols and emoji are none.
bool ends_in_word_character(const char *text, uint64_t p) {
    if (static_cast<unsigned char>(text[p - 1]) < 0x80) return is_word_byte(text[p - 1]);
    uint64_t start = p - 1;
    while (start > 0 && p - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    uint64_t length = 0;
    uint32_t cp = utf8_at(text + start, p - start, &length);
    if (length != p - start) return true;  // not a whole character: read as a word's, as before
    static constexpr uint32_t k_not_words[][2] = {
        {0x00A0, 0x00A9}, {0x00AB, 0x00B1},  {0x00B4, 0x00B4}, {0x00B6, 0x00B8}, {0x00BB, 0x00BB},
        {0x00BF, 0x00BF}, {0x00D7, 0x00D7},  {0x00F7, 0x00F7}, {0x2000, 0x206F}, {0x20A0, 0x20CF},
        {0x2190, 0x2BFF}, {0x3000, 0x3004},  {0x3008, 0x3020}, {0xE000, 0xF8FF}, {0xFE30, 0xFE4F},
        {0xFF01, 0xFF0F}, {0x1F000, 0x1FAFF}};
    for (const auto &range : k_not_words)
        if (cp >= range[0] && cp <= range[1]) return false;
    return true;
}

// Where a bare URL from `from` ends: at a byte no URL holds, or at a reference the wiki does not
// let into one. The search stops there, so a URL refused later costs only its own bytes.
uint64_t bare_url_end(const char *text, uint64_t from, uint64_t length) {
    for (uint64_t q = from;;) {
        q = find_first_in<k_wiki_url_end_or_reference>(text, q, length);
        if (q == length) return q;
        if (static_cast<unsigned char>(text[q]) >= 0x80) {
            if (url_ending_character(text + q, length - q) != 0) return q;
        } else if (text[q] == '\'') {
            if (is_emphasis_at(text, q, length)) return q;
        } else if (text[q] != '&' || ends_bare_url(text + q, length - q)) {
            return q;
        }
        ++q;
    }
}

// The bare URL's length without its trailing punctuation: ",;.:!?\\", and ')' without a '('. A ';'
// that ends a character reference stays.
uint64_t trim_bare_punctuation(const char *url, uint64_t n) {
    bool has_open_paren = std::memchr(url, '(', n) != nullptr;
    uint64_t end = n;
    while (end > 0 && (std::strchr(",;.:!?\\", url[end - 1]) != nullptr ||
                       (url[end - 1] == ')' && !has_open_paren)))
        --end;
    if (end < n && url[end] == ';' && ends_in_reference(url, end)) ++end;
    return end;
}

uint64_t render_wiki_bare_url(inline_scan *scan, uint64_t p) {
    if (scan->run->urls_as_text) return 0;
    const char *text = scan->text;
    uint64_t length = scan->length;
    if (p > 0 && ends_in_word_character(text, p)) return 0;
    uint64_t scheme = wiki_scheme_length(text + p, length - p);
    if (scheme == 0) return 0;
    uint64_t end = bare_url_end(text, p + scheme, length);
    uint64_t url_length = trim_bare_punctuation(text + p, end - p);
    if (url_length <= scheme) return 0;
    wt_buf *out = scan->out;
    wt_buf_append_str(out, "<a href=\"");
    if (!hook_external_href(scan->run, text + p, url_length, out))
        append_clean_url(out, text + p, url_length);
    wt_buf_append(out, k_wiki_free_attributes.text, k_wiki_free_attributes.length);
    append_clean_url(out, text + p, url_length);  // the wiki shows the address it links
    wt_buf_append_str(out, "</a>");
    hook_link_closed(scan->run, out);
    return url_length;
}

}  // namespace

uint64_t render_internal_link(inline_scan *scan, uint64_t p) {
    const char *text = scan->text;
    uint64_t length = scan->length;
    if (!starts_with(text + p, length - p, k_link_open) || scan->no_double_close) return 0;
    if (is_wiki(scan)) return render_wiki_link(scan, p);
    uint64_t inner_start = p + k_link_open.length;
    uint64_t close = find_marker(text, inner_start, length, k_link_close);
    if (close == length) {
        scan->no_double_close = true;
        return 0;
    }
    const char *inner = text + inner_start;
    uint64_t inner_length = close - inner_start;
    internal_link link = split_internal_link(inner, inner_length);
    uint64_t trail_end = close + k_link_close.length;
    while (trail_end < length && std::isalpha(static_cast<unsigned char>(text[trail_end])))
        ++trail_end;

    wt_buf *out = scan->out;
    open_internal_link(scan->run, link.target, link.target_length, out);
    render_link_label(link.label, link.label_length, out, scan->run);
    wt_buf_append(out, text + close + k_link_close.length,
                  trail_end - (close + k_link_close.length));
    wt_buf_append_str(out, "</a>");
    hook_link_closed(scan->run, out);
    return trail_end - p;
}

uint64_t render_external_link(inline_scan *scan, uint64_t p) {
    const char *text = scan->text;
    uint64_t length = scan->length;
    if (p + 1 >= length || text[p] != '[' || text[p + 1] == '[') return 0;
    if (is_wiki(scan)) return render_wiki_external_link(scan, p);
    uint64_t url_start = p + 1;
    bool known_scheme = false;
    for (const literal &scheme : k_bracket_schemes)
        known_scheme = known_scheme || starts_with(text + url_start, length - url_start, scheme);
    if (!known_scheme) return 0;
    uint64_t close = find_closer(text, length, &scan->bracket, url_start, WT_LITERAL("]"));
    if (close == length) return 0;
    // A space anywhere wins over an earlier tab.
    const void *separator = std::memchr(text + url_start, ' ', close - url_start);
    if (separator == nullptr) separator = std::memchr(text + url_start, '\t', close - url_start);
    uint64_t url_end = separator != nullptr
                           ? static_cast<uint64_t>(static_cast<const char *>(separator) - text)
                           : close;

    wt_buf *out = scan->out;
    wt_buf_append_str(out, "<a href=\"");
    if (!hook_external_href(scan->run, text + url_start, url_end - url_start, out))
        wt_buf_append_html_escaped(out, text + url_start, url_end - url_start);
    wt_buf_append(out, k_external_attributes, k_external_attributes_length);
    const char *label = text + url_end + 1;
    uint64_t label_length = separator != nullptr ? close - url_end - 1 : 0;
    trim_both(&label, &label_length);
    if (label_length != 0)
        render_link_label(label, label_length, out, scan->run);
    else
        append_link_number(scan);
    wt_buf_append_str(out, "</a>");
    hook_link_closed(scan->run, out);
    return close + 1 - p;
}

uint64_t render_scheme_url(inline_scan *scan, uint64_t p) {
    if (!is_wiki(scan)) return 0;
    constexpr uint64_t k_longest_scheme_name = 9;  // "worldwind"
    const char *text = scan->text;
    uint64_t start = p;
    while (start > 0 && p - start < k_longest_scheme_name &&
           std::isalpha(static_cast<unsigned char>(text[start - 1])))
        --start;
    uint64_t letters = p - start;
    wt_buf *out = scan->out;
    // The letters were written as text just now, as they stand: they are taken back for the link.
    if (letters == 0 || out->length < letters ||
        std::memcmp(out->data + out->length - letters, text + start, letters) != 0)
        return 0;
    uint64_t scheme = wiki_scheme_length(text + start, scan->length - start);
    if (scheme <= letters) return 0;
    wt_buf_truncate(out, out->length - letters);
    uint64_t consumed = render_wiki_bare_url(scan, start);
    if (consumed == 0) {
        wt_buf_append(out, text + start, letters);
        return 0;
    }
    return consumed - letters;
}

uint64_t render_bare_url(inline_scan *scan, uint64_t p) {
    if (is_wiki(scan)) return render_wiki_bare_url(scan, p);
    const char *text = scan->text;
    uint64_t length = scan->length;
    if (!starts_with(text + p, length - p, k_bracket_schemes[0]) &&
        !starts_with(text + p, length - p, k_bracket_schemes[1]))
        return 0;
    uint64_t end = find_first_in<k_bare_url_end>(text, p, length);
    uint64_t url_length = end - p;
    wt_buf *out = scan->out;
    wt_buf_append_str(out, "<a href=\"");
    if (!hook_external_href(scan->run, text + p, url_length, out))
        wt_buf_append(out, text + p, url_length);
    wt_buf_append(out, k_external_attributes, k_external_attributes_length);
    wt_buf_append(out, text + p, url_length);
    wt_buf_append_str(out, "</a>");
    hook_link_closed(scan->run, out);
    return url_length;
}
