// page_special.cpp - see page_special.h.
#include "page_special.h"

#include "page_arrays.h"

#include <cstring>

#include "page_limits.h"

namespace {

struct special_row {
    const char *alias;
    const char *name;
    uint64_t alias_length;
};

#define SPECIAL_PAGE(alias, name) {alias, name, sizeof alias - 1},
constexpr special_row k_special_pages[] = {
#include "page_special_pages.inc"
};
#undef SPECIAL_PAGE

static_assert(rows_ascending(k_special_pages, &special_row::alias),
              "page_special_pages.inc is searched by halves: keep it sorted");

const char *page_of_alias(const char *folded, uint64_t n) {
    uint64_t low = 0, high = std::size(k_special_pages);
    while (low < high) {
        uint64_t mid = (low + high) / 2;
        const special_row &row = k_special_pages[mid];
        int c = std::memcmp(folded, row.alias, n < row.alias_length ? n : row.alias_length);
        if (c == 0 && n != row.alias_length) c = n < row.alias_length ? -1 : 1;
        if (c == 0) return row.name;
        if (c < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}

// Whether a title can hold the text: none of the bytes no title holds.
bool fits_a_title(const char *p, uint64_t n) {
    if (n == 0 || n > k_longest_title) return false;
    for (uint64_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c == 0x7F || std::strchr("[]{}|<>#", c) != nullptr) return false;
    }
    return true;
}

// Appends a title's text: '_' and runs of spaces as one space, trimmed.
bool append_title_words(wt_buf *out, const char *p, uint64_t n, bool upper_first) {
    bool pending = false, first = true;
    for (uint64_t i = 0; i < n; ++i) {
        char c = p[i] == '_' ? ' ' : p[i];
        if (c == ' ') {
            pending = !first;
            continue;
        }
        if ((pending && !wt_buf_append_char(out, ' ')) ||
            !wt_buf_append_char(out, first && upper_first ? ascii_upper(c) : c))
            return false;
        pending = first = false;
    }
    return true;
}

}  // namespace

int append_special_page_title(const char *name, uint64_t n, wt_buf *out) {
    trim_by(&name, &n, is_title_space);
    if (!fits_a_title(name, n)) return wt_buf_append_str(out, "Special:Badtitle") ? 1 : 0;
    const void *slash = std::memchr(name, '/', n);
    uint64_t page =
        slash != nullptr ? static_cast<uint64_t>(static_cast<const char *>(slash) - name) : n;
    char folded[k_longest_title];
    uint64_t fn = 0;
    for (uint64_t i = 0; i < page; ++i)
        if (!(fn == 0 && is_title_space(name[i])))
            folded[fn++] = name[i] == ' ' ? '_' : ascii_lower(name[i]);
    while (fn != 0 && folded[fn - 1] == '_') --fn;
    const char *known = page_of_alias(folded, fn);
    if (!wt_buf_append_str(out, "Special:")) return 0;
    if (known == nullptr) return append_title_words(out, name, n, true) ? 1 : 0;
    return wt_buf_append_str(out, known) &&
                   (slash == nullptr ||
                    (wt_buf_append_char(out, '/') &&
                     append_title_words(out, name + page + 1, n - page - 1, false)))
               ? 1
               : 0;
}
