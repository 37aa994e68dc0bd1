// page_url.cpp - percent-encoding and fragments of internal links.
#include "page_url.h"

#include <array>

#include "page_heading_ids.h"
#include "page_text.h"
#include "wt_page_contract.h"

namespace {

// Bytes a wiki leaves as they are in a page's address; every other byte is %XX.
constexpr std::array<bool, 256> make_url_safe() {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) table[static_cast<size_t>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<size_t>(c)] = true;
    for (char c : {'-', '_', '.', '~', ';', ':', '@', '$', '!', '*', '(', ')', ',', '/'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr auto k_url_safe = make_url_safe();

int append_percent_encoded(wt_buf *out, const char *p, uint64_t n, bool encode_slash) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    if (!wt_buf_ensure(out, n * 3)) return 0;
    char *w = out->data + out->length;
    for (uint64_t i = 0; i < n; ++i) {
        auto byte = static_cast<unsigned char>(p[i]);
        if (k_url_safe[byte] && !(encode_slash && byte == '/')) {
            *w++ = static_cast<char>(byte);
        } else {
            *w++ = '%';
            *w++ = k_hex[byte >> 4];
            *w++ = k_hex[byte & 0xF];
        }
    }
    out->length = static_cast<uint64_t>(w - out->data);
    out->data[out->length] = '\0';
    return 1;
}

bool is_dot_segment(const char *p, uint64_t n) {
    return (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.');
}

// Whether some '/'-separated segment is "." or "..": such a path would climb out of the base.
bool has_dot_segment(const char *p, uint64_t n) {
    if (n == 0 || std::memchr(p, '.', n) == nullptr) return false;
    uint64_t start = 0;
    for (uint64_t i = 0; i <= n; ++i) {
        if (i == n || p[i] == '/') {
            if (is_dot_segment(p + start, i - start)) return true;
            start = i + 1;
        }
    }
    return false;
}

}  // namespace

int append_url_path(wt_buf *out, const char *p, uint64_t n) {
    return append_percent_encoded(out, p, n, false);
}

int append_page_path(wt_buf *out, const char *title, uint64_t length) {
    // "." or ".." alone names no page: the base itself. Elsewhere such a segment keeps its
    // slashes encoded, so the path is one segment under the base and cannot climb out.
    if (is_dot_segment(title, length)) return 1;
    return append_percent_encoded(out, title, length, has_dot_segment(title, length));
}

int append_fragment_anchor(wt_buf *out, const char *fragment, uint64_t length) {
    // The fragment names a heading by the text it shows: its references read, and written by
    // the headings' own rule, which keeps a leading '_' here.
    wt_buf shown = {};
    int ok = append_decoded_entities(&shown, fragment, length) &&
             append_wiki_anchor(shown.data, shown.length, true, out);
    ok = ok && !shown.failed;
    wt_buf_free(&shown);
    return ok;
}

int append_internal_href(wt_buf *out, const page_config *config, const char *target,
                         uint64_t length) {
    while (length != 0 && (*target == ':' || *target == '_')) ++target, --length;
    const void *hash = length != 0 ? std::memchr(target, '#', length) : nullptr;
    uint64_t path_length =
        hash != nullptr ? static_cast<uint64_t>(static_cast<const char *>(hash) - target) : length;
    if (path_length == 0 && hash != nullptr)  // a section of this page
        return wt_buf_append_char(out, '#') && append_fragment_anchor(out, target + 1, length - 1);
    if (!wt_buf_append_html_escaped(out, config->link_base, config->link_base_length)) return 0;
    if (!append_page_path(out, target, path_length)) return 0;
    if (hash == nullptr) return 1;
    return wt_buf_append_char(out, '#') &&
           append_fragment_anchor(out, target + path_length + 1, length - path_length - 1);
}
