// wt_link_index.cpp - the internal links of a whole document as JSON.
//
// One stream over the document: comments and nowiki sections hide what they hold, internal links
// are listed as written. A search for a closer that found none is never repeated: from any later
// start it would find none either, and found closers are always consumed, so the scan is linear.
#include <cstring>

#include "wt_parser.h"
#include "wt_parser_internal.h"
#include "wt_scan.h"

namespace {

void append_link_entry(wt_buf *out, bool first, const char *inner, uint64_t inner_length) {
    const char *target = inner;
    uint64_t target_length = inner_length;
    const char *label = inner;
    uint64_t label_length = inner_length;
    if (const void *bar = std::memchr(inner, '|', inner_length)) {
        target_length = static_cast<uint64_t>(static_cast<const char *>(bar) - inner);
        label = inner + target_length + 1;
        label_length = inner_length - target_length - 1;
    }
    trim_both(&target, &target_length);
    trim_both(&label, &label_length);
    wt_buf_append_str(out, first ? "{\"target\":\"" : ",{\"target\":\"");
    wt_buf_append_json_escaped(out, target, target_length);
    wt_buf_append_str(out, "\",\"text\":\"");
    wt_buf_append_json_escaped(out, label, label_length);
    wt_buf_append_str(out, "\"}");
}

}  // namespace

int wt_extract_links_json(const char *text, wt_buf *out) {
    if (out == nullptr) return 0;
    wt_buf_append_char(out, '[');
    if (text == nullptr) {
        wt_buf_append_char(out, ']');
        return 1;
    }
    uint64_t length = std::strlen(text);
    bool no_comment_close = false, no_nowiki_close = false, no_link_close = false;
    bool first = true;
    uint64_t p = 0;
    while (p < length) {
        // Only '<' and '[' can start anything.
        p = find_first_of<'<', '['>(text, p, length);
        if (p == length) break;
        uint64_t available = length - p;
        if (text[p] == '<') {
            if (!no_comment_close && available >= 4 && std::memcmp(text + p, "<!--", 4) == 0) {
                uint64_t close = find_marker(text, p + 4, length, "-->", 3);
                if (close != length) {
                    p = close + 3;
                    continue;
                }
                no_comment_close = true;
            }
            if (!no_nowiki_close && available >= 8 && std::memcmp(text + p, "<nowiki>", 8) == 0) {
                uint64_t close = find_marker(text, p + 8, length, "</nowiki>", 9);
                if (close != length) {
                    p = close + 9;
                    continue;
                }
                no_nowiki_close = true;
            }
        } else if (!no_link_close && available >= 2 && text[p + 1] == '[') {
            uint64_t close = find_marker(text, p + 2, length, "]]", 2);
            if (close != length) {
                append_link_entry(out, first, text + p + 2, close - (p + 2));
                first = false;
                p = close + 2;
                continue;
            }
            no_link_close = true;
        }
        ++p;
    }
    wt_buf_append_char(out, ']');
    return 1;
}
