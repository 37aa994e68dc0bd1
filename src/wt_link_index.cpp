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

// Appends the entries of every internal link outside comments and nowiki sections.
void append_link_entries(const char *text, uint64_t length, wt_buf *out) {
    // Where the next "-->", "</nowiki>" and "]]" are. Found closers are consumed; once no closer of
    // a kind lies ahead, its openers are not even stopped at.
    hidden_memos hidden = {};
    closer_memo link = {};
    bool first = true;
    uint64_t p = 0;
    while (p < length) {
        bool angles = !(closer_known_absent(&hidden.comment, p, length) &&
                        closer_known_absent(&hidden.nowiki, p, length));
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
        if (text[p] == '<') {
            // An unclosed section hides nothing here: the index reads on past its opener.
            hidden_section section = match_hidden_section(text, p, length, &hidden);
            if (section.kind == hidden_kind::comment || section.kind == hidden_kind::nowiki) {
                p = section.end;
                continue;
            }
            // Once one kind of closer is known to be gone, learn whether the other is too; then
            // no '<' can open anything. (Learning at every '<' would cost a search per tag.)
            if (closer_known_absent(&hidden.comment, p, length))
                find_closer(text, length, &hidden.nowiki, p, k_nowiki_close);
            else if (closer_known_absent(&hidden.nowiki, p, length))
                find_closer(text, length, &hidden.comment, p, k_comment_close);
        } else {
            if (starts_with(text + p, length - p, k_link_open)) {
                uint64_t inner = p + k_link_open.length;
                uint64_t close = find_closer(text, length, &link, inner, k_link_close);
                if (close != length) {
                    append_link_entry(out, first, text + inner, close - inner);
                    first = false;
                    p = close + k_link_close.length;
                    continue;
                }
            }
            // A '[' that opens nothing: learn once whether any "]]" lies ahead at all.
            if (!link.known) find_closer(text, length, &link, p, k_link_close);
        }
        ++p;
    }
}

}  // namespace

int wt_extract_links_json(const char *text, wt_buf *out) {
    if (out == nullptr) return 0;
    wt_buf_append_char(out, '[');
    if (text != nullptr) append_link_entries(text, std::strlen(text), out);
    wt_buf_append_char(out, ']');
    return out->failed ? 0 : 1;
}
