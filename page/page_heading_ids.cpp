// page_heading_ids.cpp - see page_heading_ids.h.
#include "page_heading_ids.h"

#include <cstring>

#include "page_text.h"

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
    if (ok) generate_anchor(shown.data, shown.length, out);
    ok = ok && !shown.failed && !out->failed;
    wt_buf_free(&shown);
    return ok;
}
