// wt_links.cpp - the inline link rules: internal links, bracketed external links and bare URLs.
//
// A label is rendered by a nested inline call. An internal link's label never holds "]]" and an
// external link's label never holds ']', so only an external link inside an internal link's label
// nests twice: at most three inline calls are active at once, whatever the input.
#include <cctype>
#include <climits>
#include <cstring>

#include "wt_hooks.h"
#include "wt_inline_scan.h"

namespace {

constexpr const char k_external_attributes[] = "\" class=\"external\" rel=\"nofollow\">";
constexpr uint64_t k_external_attributes_length = sizeof(k_external_attributes) - 1;

// Schemes a bracketed external link accepts; bare URLs take only the first two.
constexpr literal k_bracket_schemes[] = {WT_LITERAL("http://"), WT_LITERAL("https://"),
                                         WT_LITERAL("ftp://"), WT_LITERAL("mailto:")};

// A bare URL ends at whitespace (any byte up to 0x20) or at one of < > " [ ].
constexpr byte_class k_bare_url_end = listed_bytes({'<', '>', '"', '[', ']'}, 0x21);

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

}  // namespace

uint64_t render_internal_link(inline_scan *scan, uint64_t p) {
    const char *text = scan->text;
    uint64_t length = scan->length;
    if (!starts_with(text + p, length - p, k_link_open) || scan->no_double_close) return 0;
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
    wt_buf_append_str(out, "<a href=\"");
    if (hook_internal_href(scan->run, link.target, link.target_length, out)) {
    } else if (link.target_length != 0 && link.target[0] == '#') {
        wt_buf_append_char(out, '#');
        wt_buf_append_wiki_url(out, link.target + 1, link.target_length - 1);
    } else {
        wt_buf_append_str(out, "/wiki/");
        wt_buf_append_wiki_url(out, link.target, link.target_length);
    }
    wt_buf_append_str(out, "\">");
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

uint64_t render_bare_url(inline_scan *scan, uint64_t p) {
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
