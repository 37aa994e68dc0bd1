// wt_link_index.cpp - the internal links of a whole document as JSON.
//
// One stream over the document: comments and nowiki sections hide what they hold, internal links
// are listed as written. Every search for a closer goes through a memo of where the next one is,
// and found closers are consumed, so each stretch of the document is searched once: linear time.
#include <cstring>

#include "wt_parser.h"
#include "wt_parser_internal.h"
#include "wt_scan.h"

namespace {

void append_link_entry(wt_buf *out, bool first, const char *inner, uint64_t inner_length) {
    internal_link link = split_internal_link(inner, inner_length);
    wt_buf_append_str(out, first ? "{\"target\":\"" : ",{\"target\":\"");
    wt_buf_append_json_escaped(out, link.target, link.target_length);
    wt_buf_append_str(out, "\",\"text\":\"");
    wt_buf_append_json_escaped(out, link.label, link.label_length);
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
    // Where the next "-->", "</nowiki>" and "]]" are. Found closers are consumed; once no closer of
    // a kind lies ahead, its openers are not even stopped at.
    closer_memo comment = {}, nowiki = {}, link = {};
    bool first = true;
    uint64_t p = 0;
    while (p < length) {
        bool angles =
            !(closer_known_absent(&comment, p, length) && closer_known_absent(&nowiki, p, length));
        bool brackets = !closer_known_absent(&link, p, length);
        if (angles && brackets)
            p = find_first_of<'<', '['>(text, p, length);
        else if (angles)
            p = find_first_of<'<'>(text, p, length);
        else if (brackets)
            p = find_first_of<'['>(text, p, length);
        else
            break;
        if (p == length) break;
        uint64_t available = length - p;
        if (text[p] == '<') {
            if (starts_with(text + p, available, WT_LITERAL("<!--"))) {
                uint64_t close = find_marker_memo(text, length, &comment, p + 4, "-->", 3);
                if (close != length) {
                    p = close + 3;
                    continue;
                }
            }
            if (starts_with(text + p, available, WT_LITERAL("<nowiki>"))) {
                uint64_t close = find_marker_memo(text, length, &nowiki, p + 8, "</nowiki>", 9);
                if (close != length) {
                    p = close + 9;
                    continue;
                }
            }
            // Once one kind of closer is known to be gone, learn whether the other is too; then
            // no '<' can open anything. (Learning at every '<' would cost a search per tag.)
            if (closer_known_absent(&comment, p, length))
                find_marker_memo(text, length, &nowiki, p, "</nowiki>", 9);
            else if (closer_known_absent(&nowiki, p, length))
                find_marker_memo(text, length, &comment, p, "-->", 3);
        } else {
            if (available >= 2 && text[p + 1] == '[') {
                uint64_t close = find_marker_memo(text, length, &link, p + 2, "]]", 2);
                if (close != length) {
                    append_link_entry(out, first, text + p + 2, close - (p + 2));
                    first = false;
                    p = close + 2;
                    continue;
                }
            }
            // A '[' that opens nothing: learn once whether any "]]" lies ahead at all.
            if (!link.known) find_marker_memo(text, length, &link, p, "]]", 2);
        }
        ++p;
    }
    wt_buf_append_char(out, ']');
    return out->failed ? 0 : 1;
}
