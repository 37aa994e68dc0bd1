// page_note_marks.cpp - see page_note_marks.h.
#include "page_note_marks.h"

#include <cstring>

namespace {

// What may follow a written tag's name. The test keeps "references" from being taken for "ref",
// since its next byte is 'e'. The control marks are not in this set, so callers test for them
// separately.
bool ends_name(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether p[i] starts "<name" (or "</name" when `closing`), any case, and the byte after it.
bool tag_named(const char *p, uint64_t n, uint64_t i, const char *name, bool closing, char *after) {
    uint64_t at = i + 1 + (closing ? 1 : 0), m = std::strlen(name);
    // The length test comes first because it guards both later reads. It asks for one byte beyond
    // the name, so a tag cut off right after its name at the end of the buffer is not a tag.
    if (at + m >= n || (closing && p[i + 1] != '/') || !equal_folded(p + at, name, m)) return false;
    *after = p[at + m];
    return true;
}

// Gives n when nothing is found or from is already past the end, so callers may pass i + 1 freely
// and loop while i < n.
uint64_t next_angle(const char *p, uint64_t n, uint64_t from) {
    const void *hit = from < n ? std::memchr(p + from, '<', n - from) : nullptr;
    return hit != nullptr ? static_cast<uint64_t>(static_cast<const char *>(hit) - p) : n;
}

// A plain search: a '>' inside a quoted value also ends the tag.
uint64_t next_gt(const char *p, uint64_t n, uint64_t from) {
    const void *hit = from < n ? std::memchr(p + from, '>', n - from) : nullptr;
    return hit != nullptr ? static_cast<uint64_t>(static_cast<const char *>(hit) - p) : n;
}

// The first "</ref" closing a written ref, at or after `from`, or n.
uint64_t written_ref_close(const char *p, uint64_t n, uint64_t from) {
    // Nesting is not counted: the first closing tag ends a written ref, whatever was opened in
    // between.
    for (uint64_t i = next_angle(p, n, from); i < n; i = next_angle(p, n, i + 1)) {
        char after;
        if (tag_named(p, n, i, "ref", true, &after) && ends_name(after)) return i;
    }
    return n;
}

bool blank(const char *p, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i)
        if (!is_wiki_space(p[i])) return false;
    return true;
}

}  // namespace

int pair_made_tags(const char *p, uint64_t n, uint64_t from, made_tags *out) {
    constexpr const char *k_names[] = {"ref", "references"};
    page_array<uint64_t> open[2];  // per name: indexes into out of the tags still open
    int ok = 1;
    for (uint64_t i = next_angle(p, n, from); ok && i < n; i = next_angle(p, n, i + 1)) {
        for (int k = 0; k < 2; ++k) {
            char after;
            if (tag_named(p, n, i, k_names[k], false, &after) && after == k_made_mark) {
                // The index is taken before the push, so it is the one this tag is about to get.
                // The close starts as n and keeps that value if no closing tag turns up.
                ok = open[k].push(out->opens.size()) && out->opens.push(i) && out->closes.push(n);
            } else if (tag_named(p, n, i, k_names[k], true, &after) && after == k_made_mark &&
                       open[k].size() != 0) {
                // A closing tag belongs to the innermost open tag of its own name; with none open
                // it is ignored. The separate stacks keep a ref from closing a list.
                out->closes[open[k].back()] = i;
                open[k].pop();
            }
        }
    }
    ok = ok && !open[0].failed && !open[1].failed && !out->opens.failed && !out->closes.failed;
    open[0].release();
    open[1].release();
    return ok;
}

// The cursor does not go back: asking again for the same tag works, but an earlier one would give
// n.
uint64_t made_tag_close(made_tags *tags, uint64_t open, uint64_t n) {
    if (tags->opens.failed || tags->closes.failed) return n;  // memory ran out: the page fails
    while (tags->cursor < tags->opens.size() && tags->opens[tags->cursor] < open) ++tags->cursor;
    if (tags->cursor < tags->opens.size() && tags->opens[tags->cursor] == open)
        return tags->closes[tags->cursor];
    return n;
}

int shorten_later_refs(wt_buf *out, uint64_t from) {
    if (from >= out->length) return 1;  // nothing written since: an empty buffer has no data
    // p points into out's own buffer, so nothing may be appended to out until the scan and the
    // last copy from p are done.
    const char *p = out->data;
    uint64_t n = out->length, done = from;
    wt_buf shortened = {};
    made_tags built;
    // Without a mark byte there are no built tags, so the pairing pass is skipped and built stays
    // empty.
    int ok = std::memchr(p + from, k_made_mark, n - from) == nullptr ||
             pair_made_tags(p, n, from, &built);
    for (uint64_t i = next_angle(p, n, from); ok && i < n; i = next_angle(p, n, i + 1)) {
        char after;
        if (!tag_named(p, n, i, "ref", false, &after)) continue;
        bool made = after == k_made_mark;
        if (!made && !ends_name(after) && !is_later_mark(after)) continue;
        uint64_t gt = next_gt(p, n, i + 4);
        if (gt >= n) break;
        if (is_later_mark(after)) {  // already short
            // Leaving a short ref alone lets text that was already shortened pass through again
            // unchanged.
            i = gt;
            continue;
        }
        // The attributes start after "<ref", and after the built mark too, since the new mark
        // takes its place.
        uint64_t attributes = i + 4 + (made ? 1 : 0), attributes_end = gt, stop = gt + 1;
        char mark = k_later_no_content;
        if (p[gt - 1] == '/') {
            attributes_end = gt - 1;
        } else {
            // Built refs nest, so theirs comes from the pairing.
            uint64_t close = made ? made_tag_close(&built, i, n) : written_ref_close(p, n, gt + 1);
            // Only this opening tag is left as it is; the scan goes on to the refs after it.
            if (close >= n) continue;  // never closed: text
            mark = blank(p + gt + 1, close - gt - 1) ? k_later_blank : k_later_text;
            uint64_t close_gt = next_gt(p, n, close);
            stop = close_gt < n ? close_gt + 1 : n;
        }
        // The length below is an unsigned difference, which would wrap if the end came first.
        if (attributes_end < attributes) attributes_end = attributes;
        // A written ref with name=a and the text x comes out as "<ref", \x03, " name=a" and "/>".
        ok = wt_buf_append(&shortened, p + done, i - done) &&
             wt_buf_append_str(&shortened, "<ref") && wt_buf_append_char(&shortened, mark) &&
             wt_buf_append(&shortened, p + attributes, attributes_end - attributes) &&
             wt_buf_append_str(&shortened, "/>");
        done = stop;
        // Continues at stop, so refs inside the dropped content are not visited.
        i = stop - 1;
    }
    // done still equals from when no ref was rewritten, and out then stays untouched.
    if (ok && done != from) {
        ok = wt_buf_append(&shortened, p + done, n - done);
        if (ok) {
            // The bytes before from are kept. If the append fails, the old tail is already gone,
            // so the caller cannot go on with out.
            wt_buf_truncate(out, from);
            ok = wt_buf_append(out, shortened.data, shortened.length);
        }
    }
    wt_buf_free(&shortened);
    built.release();
    return ok;
}
