// page_heading_ids.cpp - see page_heading_ids.h.
#include "page_heading_ids.h"

#include <cstring>

#include "page_limits.h"
#include "page_text.h"

namespace {

bool is_anchor_separator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '_';
}

}  // namespace

int append_wiki_anchor(const char *text, uint64_t n, bool keep_leading, wt_buf *out) {
    // A separator run becomes one '_' only once a kept run follows it, so none ends the id. The
    // id ends after its k_longest_anchor-th character (a separator counts as one).
    bool wrote_any = false;
    uint64_t characters = 0;
    for (uint64_t i = 0; i < n && characters < k_longest_anchor;) {
        uint64_t run = i;
        while (run < n && is_anchor_separator(text[run])) ++run;
        if (run == n) break;
        if (run != i && (wrote_any || keep_leading)) {
            if (!wt_buf_append_char(out, '_')) return 0;
            if (++characters == k_longest_anchor) break;
        }
        i = run;
        while (run < n && !is_anchor_separator(text[run]) &&
               (characters < k_longest_anchor ||
                (static_cast<unsigned char>(text[run]) & 0xC0) == 0x80)) {
            if ((static_cast<unsigned char>(text[run]) & 0xC0) != 0x80) ++characters;
            ++run;
        }
        if (!wt_buf_append_html_escaped(out, text + i, run - i)) return 0;
        wrote_any = true;
        i = run;
    }
    return wt_buf_ensure(out, 0);
}

int append_heading_anchor(const char *html, uint64_t n, wt_buf *out) {
    // The wiki names a section by what it shows: "==[[A|b]] ''c''==" is "b_c", not the markup.
    wt_buf shown = {};
    bool ok = true;
    for (uint64_t i = 0; ok && i < n;) {
        const void *open = std::memchr(html + i, '<', n - i);
        uint64_t at =
            open != nullptr ? static_cast<uint64_t>(static_cast<const char *>(open) - html) : n;
        ok = append_decoded_entities(&shown, html + i, at - i);
        if (at == n) break;
        const void *close = std::memchr(html + at, '>', n - at);
        i = close != nullptr ? static_cast<uint64_t>(static_cast<const char *>(close) - html) + 1
                             : n;
    }
    ok = ok && append_wiki_anchor(shown.data, shown.length, false, out);
    ok = ok && !shown.failed && !out->failed;
    wt_buf_free(&shown);
    return ok;
}
