// page_own_view.cpp - see page_own_view.h.
#include "page_own_view.h"

#include <cstring>

namespace {

// Tags whose content is no wikitext of the page: it is copied as it is.
constexpr const char *k_verbatim[] = {"nowiki", "pre", "syntaxhighlight", "source", "math"};
constexpr int k_verbatim_count = static_cast<int>(std::size(k_verbatim));
static_assert(sizeof verbatim_memo{}.no_close == std::size(k_verbatim), "one flag per tag");

bool is_name_end(char c) { return c == '>' || c == '/' || is_trim_space(c); }

// The length of the tag name `word` (any case) at p[i] (after '<' and, for a closing tag, '/'),
// when a name ends there; else 0.
uint64_t name_at(const char *p, uint64_t n, uint64_t i, const char *word) {
    uint64_t k = std::strlen(word);
    return i + k < n && equals_word(p + i, k, word) && is_name_end(p[i + k]) ? k : 0;
}

constexpr uint64_t k_no_end = UINT64_MAX;

// Where the tag starting at p[i] ends (past its '>'), or k_no_end when no '>' follows (then none
// does after any later start either); *self_closed says whether it ends in "/>". The memo keeps
// the last '>' found, so that tags left open before the same '>' do not look again.
uint64_t tag_end(const char *p, uint64_t n, uint64_t i, bool *self_closed, verbatim_memo *memo) {
    if (!memo->gt_known || memo->next_gt < i) {
        const void *gt = std::memchr(p + i, '>', n - i);
        memo->next_gt =
            gt != nullptr ? static_cast<uint64_t>(static_cast<const char *>(gt) - p) : n;
        memo->gt_known = true;
    }
    if (memo->next_gt >= n) return k_no_end;
    uint64_t at = memo->next_gt;
    *self_closed = at != 0 && p[at - 1] == '/';
    return at + 1;
}

// Where "</word" starts in p[from, n) (any case, a name ending there), or n.
uint64_t find_closing(const char *p, uint64_t n, uint64_t from, const char *word) {
    for (uint64_t i = from; i + 2 < n; ++i) {
        const void *hit = memmem(p + i, n - i, "</", 2);
        if (hit == nullptr) return n;
        i = static_cast<uint64_t>(static_cast<const char *>(hit) - p);
        if (name_at(p, n, i + 2, word) != 0) return i;
    }
    return n;
}

}  // namespace

uint64_t verbatim_end(const char *p, uint64_t n, uint64_t i, verbatim_memo *memo) {
    if (i + 1 >= n || p[i] != '<' || p[i + 1] == '/') return 0;
    int verbatim = -1;
    for (int v = 0; v < k_verbatim_count && verbatim < 0; ++v)
        if (name_at(p, n, i + 1, k_verbatim[v]) != 0) verbatim = v;
    if (verbatim < 0 || memo->no_close[verbatim]) return 0;
    bool self_closed = false;
    uint64_t end = tag_end(p, n, i + 1, &self_closed, memo);
    if (end == k_no_end || self_closed) return 0;
    uint64_t close = find_closing(p, n, end, k_verbatim[verbatim]);
    if (close == n) {
        memo->no_close[verbatim] = true;  // not looked for again: the whole stays linear
        return 0;
    }
    uint64_t close_end = tag_end(p, n, close, &self_closed, memo);
    return close_end != k_no_end ? close_end : n;
}

int append_own_view(const char *p, uint64_t n, wt_buf *out) {
    uint64_t done = 0;
    bool no_comment_close = false;
    verbatim_memo memo = {};
    for (uint64_t i = 0; i < n; ++i) {
        const void *hit = std::memchr(p + i, '<', n - i);
        if (hit == nullptr) break;
        i = static_cast<uint64_t>(static_cast<const char *>(hit) - p);
        if (n - i >= 4 && std::memcmp(p + i, "<!--", 4) == 0) {
            const void *close = no_comment_close ? nullptr : memmem(p + i + 4, n - i - 4, "-->", 3);
            if (close == nullptr) {
                no_comment_close = true;
                break;  // the rest is the comment's
            }
            i = static_cast<uint64_t>(static_cast<const char *>(close) - p) + 2;
            continue;
        }
        if (uint64_t end = verbatim_end(p, n, i, &memo); end != 0) {
            i = end - 1;  // its content stays as it is
            continue;
        }
        bool closing = i + 1 < n && p[i + 1] == '/';
        uint64_t name = i + 1 + (closing ? 1 : 0);
        bool self_closed = false;
        uint64_t skip_to = i;
        if (name_at(p, n, name, "noinclude") != 0 || name_at(p, n, name, "onlyinclude") != 0) {
            skip_to = tag_end(p, n, name, &self_closed, &memo);
        } else if (!closing && name_at(p, n, name, "includeonly") != 0) {
            skip_to = tag_end(p, n, name, &self_closed, &memo);
            if (skip_to != k_no_end && !self_closed) {
                uint64_t close = find_closing(p, n, skip_to, "includeonly");
                uint64_t close_end = close < n ? tag_end(p, n, close, &self_closed, &memo) : n;
                skip_to = close_end != k_no_end ? close_end : n;
            }
        }
        if (skip_to == k_no_end) break;
        if (skip_to == i) continue;
        if (!wt_buf_append(out, p + done, i - done)) return 0;
        done = skip_to;
        i = skip_to - 1;
    }
    return wt_buf_append(out, p + done, n - done) ? 1 : 0;
}
