// wt_html_tags.h - the HTML tags the wiki allows, with their attributes (internal).
#pragma once

#include <cstdint>

#include "wt_buffer.h"
#include "wt_markers.h"
#include "wt_parser_internal.h"

// A scope's stack records a wiki tag as this base plus its row; the core's own names lie below.
constexpr uint8_t k_wiki_tag_base = 64;

// The tag at p (a '<') of the slice text[0, length): when the wiki allows it here, writes it
// (attributes the wiki does not allow dropped, every value escaped, a refused style dropped),
// records its effect on the scope and returns the bytes consumed; a closing tag with nothing to
// close is consumed and writes nothing. 0 when it is not such a tag. `next_gt` remembers the next
// '>' across calls in the slice.
uint64_t render_wiki_tag(const char *text, uint64_t length, uint64_t p, tag_scope *scope,
                         closer_memo *next_gt, wt_buf *out);

// The length of the tag at p (a '<') when it is one the wiki allows, as render_wiki_tag reads it;
// 0 otherwise. The wiki escapes the brackets in such a tag's attributes before it reads links.
uint64_t wiki_tag_length(const char *text, uint64_t length, uint64_t p, closer_memo *next_gt);

// Writes the closing tag of a scope entry at or above k_wiki_tag_base; an item or paragraph
// opened bare that holds only white space is marked empty first, as the wiki's repair marks it.
void write_wiki_closing_tag(uint8_t entry, wt_buf *out);

// HTML ends an open paragraph where a block starts: closes the scope's innermost element when it
// is a <p>.
void close_paragraph_element(tag_scope *scope, wt_buf *out);

// The tag name of a scope entry at or above k_wiki_tag_base; empty for any other entry.
literal wiki_tag_name(uint8_t entry);

// What a line's block-level tags do to paragraphs, as the wiki decides it from the line's text: a
// tag that opens a block (table, list, heading, paragraph, pre, a row, an item) or closes one, or
// any div, center, blockquote or hr. Either ends the paragraph and keeps the line out of one; a
// line that opens without closing keeps the lines after it out of paragraphs too, until one closes.
struct block_tags_in_line {
    bool opens;
    bool closes;
};
block_tags_in_line find_block_tags(const char *line, uint64_t length);
