// page_set_aside.cpp - see page_set_aside.h.
#include "page_set_aside.h"

#include <cstring>

#include "page_note_marks.h"

namespace {

constexpr const char *k_set_aside_tags[] = {
    "nowiki", "pre",  "ref",     "references", "math",     "chem",  "ce",       "syntaxhighlight",
    "source", "poem", "gallery", "score",      "timeline", "graph", "imagemap", "templatestyles"};
constexpr uint64_t k_tag_count = sizeof k_set_aside_tags / sizeof k_set_aside_tags[0];
static_assert(k_tag_count <= 16, "set_aside_scan holds 16 names");

// A ref or list #tag built, or one the notes read later, carries a mark after its name.
bool is_name_end(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == k_made_mark ||
           is_later_mark(c);
}

// Which name of the table the tag name at p[0, available) is (followed by a name's end), or -1.
int tag_at(const char *p, uint64_t available, uint64_t *length) {
    for (uint64_t k = 0; k < k_tag_count; ++k) {
        uint64_t m = std::strlen(k_set_aside_tags[k]);
        if (m < available && equal_folded(p, k_set_aside_tags[k], m) && is_name_end(p[m])) {
            *length = m;
            return static_cast<int>(k);
        }
    }
    return -1;
}

// The next "</name" of tag k at or after `from`, or scan->n. Searches move forward only: a search
// from a later point reuses an earlier find still ahead of it, so each text is read once per name.
uint64_t next_close(set_aside_scan *scan, int k, uint64_t from) {
    if (scan->searched[k] != UINT64_MAX && scan->searched[k] <= from &&
        (scan->next_close[k] >= from || scan->next_close[k] == scan->n))
        return scan->next_close[k];
    uint64_t m = std::strlen(k_set_aside_tags[k]);
    uint64_t at = scan->n;
    for (uint64_t i = from; i + 2 + m <= scan->n; ++i) {
        if (scan->p[i] == '<' && scan->p[i + 1] == '/' &&
            equal_folded(scan->p + i + 2, k_set_aside_tags[k], m)) {
            at = i;
            break;
        }
    }
    scan->searched[k] = from;
    scan->next_close[k] = at;
    return at;
}

// The next '>' at or after `from`, or scan->n, found as next_close finds a closing tag.
uint64_t next_gt(set_aside_scan *scan, uint64_t from) {
    if (scan->gt_searched != UINT64_MAX && scan->gt_searched <= from &&
        (scan->next_gt >= from || scan->next_gt == scan->n))
        return scan->next_gt;
    const void *gt = from < scan->n ? std::memchr(scan->p + from, '>', scan->n - from) : nullptr;
    scan->gt_searched = from;
    scan->next_gt =
        gt != nullptr ? static_cast<uint64_t>(static_cast<const char *>(gt) - scan->p) : scan->n;
    return scan->next_gt;
}

}  // namespace

set_aside_scan start_set_aside_scan(const char *p, uint64_t n) {
    set_aside_scan scan = {p, n, {}, {}, n, UINT64_MAX};
    for (uint64_t &s : scan.searched) s = UINT64_MAX;
    return scan;
}

uint64_t set_aside_length(set_aside_scan *scan, uint64_t i) {
    const char *p = scan->p;
    uint64_t n = scan->n, m = 0;
    if (i + 1 >= n || p[i] != '<') return 0;
    int k = tag_at(p + i + 1, n - i - 1, &m);
    if (k < 0) return 0;
    uint64_t gt = next_gt(scan, i + 1 + m);
    if (gt >= n) return 0;
    uint64_t open_end = gt + 1;
    if (p[open_end - 2] == '/') return open_end - i;  // <nowiki/>
    uint64_t close = next_close(scan, k, open_end);
    if (close >= n) return 0;  // never closed: the tag is text
    uint64_t close_gt = next_gt(scan, close);
    return (close_gt < n ? close_gt + 1 : n) - i;
}

int append_without_set_aside(wt_buf *out, const char *p, uint64_t n) {
    set_aside_scan scan = start_set_aside_scan(p, n);
    uint64_t done = 0;
    for (uint64_t i = 0; i < n; ++i) {
        if (p[i] != '<') continue;
        uint64_t k = set_aside_length(&scan, i);
        if (k == 0) continue;
        if (!wt_buf_append(out, p + done, i - done)) return 0;
        done = i + k;
        i = done - 1;
    }
    return wt_buf_append(out, p + done, n - done);
}
