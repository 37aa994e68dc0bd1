// wt_formatting.cpp - the formatting elements carried from one scope into the next.
#include "wt_formatting.h"

#include <cstring>

#include "wt_html_tags.h"

namespace {

// The elements carried: no attributes of note, so opening one again changes nothing but its span.
constexpr literal k_formatting_names[] = {
    WT_LITERAL("b"),      WT_LITERAL("big"), WT_LITERAL("code"),  WT_LITERAL("em"),
    WT_LITERAL("i"),      WT_LITERAL("s"),   WT_LITERAL("small"), WT_LITERAL("strike"),
    WT_LITERAL("strong"), WT_LITERAL("tt"),  WT_LITERAL("u")};

bool is_carried(uint8_t entry) {
    literal name = wiki_tag_name(entry);
    // An entry outside the tag table gets an empty name from wiki_tag_name, which matches no
    // listed name, so it is not carried.
    for (const literal &formatting : k_formatting_names)
        if (name.length == formatting.length &&
            std::memcmp(name.text, formatting.text, name.length) == 0)
            return true;
    return false;
}

void write_opening(uint8_t entry, wt_buf *out) {
    literal name = wiki_tag_name(entry);
    // An entry is one byte naming the tag's row, so attributes of the first opening are not
    // repeated here.
    wt_buf_append_char(out, '<');
    wt_buf_append(out, name.text, name.length);
    wt_buf_append_char(out, '>');
}

}  // namespace

void carry_formatting(const tag_scope *scope, carried_formatting *carried) {
    carried->count = 0;
    for (int i = 0; i < scope->depth; ++i) {
        uint8_t entry = scope->open[i];
        if (!is_carried(entry)) continue;
        int same = 0, earliest = -1;
        for (int k = 0; k < carried->count; ++k) {
            if (carried->open[k] != entry) continue;
            if (earliest < 0) earliest = k;
            ++same;
        }
        // With b, i, b, b carried and another b arriving, same is 3 and earliest 0: the shift
        // leaves i, b, b and the append gives i, b, b, b, still outermost first.
        if (same == k_max_carried_of_a_name) {
            std::memmove(carried->open + earliest, carried->open + earliest + 1,
                         static_cast<size_t>(carried->count - earliest - 1));
            --carried->count;
        }
        carried->open[carried->count++] = entry;
    }
}

void reopen_formatting(carried_formatting *carried, tag_scope *scope, wt_buf *out) {
    // Each tag written is also pushed, so the scope can close it later; elements beyond a full
    // scope are dropped, since the count is cleared below.
    for (int i = 0; i < carried->count && scope->depth < k_max_open_tags; ++i) {
        write_opening(carried->open[i], out);
        scope->open[scope->depth++] = carried->open[i];
    }
    carried->count = 0;
}

void write_inside_formatting(const carried_formatting *carried, const char *text, uint64_t length,
                             wt_buf *out) {
    for (int i = 0; i < carried->count; ++i) write_opening(carried->open[i], out);
    wt_buf_append(out, text, length);
    // Closing in reverse keeps the nesting: b, i gives <b><i>text</i></b>. The list is left
    // unchanged, so the same elements can still be reopened afterwards.
    for (int i = carried->count - 1; i >= 0; --i) write_wiki_closing_tag(carried->open[i], out);
}
