// page_input.cpp - byte-order mark, NUL and DEL, and pages escaped as a whole.
#include "page_input.h"

#include "page_state.h"
#include "wt_page_contract.h"

namespace {

constexpr char k_replacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool escaped_as_a_whole(const char *text, uint64_t length) {
    if (std::memchr(text, '<', length) != nullptr) return false;
    return find_marker(text, 0, length, "&lt;ref", 7) < length ||
           find_marker(text, 0, length, "&lt;!--", 7) < length;
}

struct escape {
    literal entity;
    char byte;
};
constexpr escape k_escapes[] = {{WT_LITERAL("&lt;"), '<'},
                                {WT_LITERAL("&gt;"), '>'},
                                {WT_LITERAL("&quot;"), '"'},
                                {WT_LITERAL("&amp;"), '&'}};

// The byte of the escape at p, and its length in *n; 0 when none starts there.
char unescape_at(const char *p, uint64_t available, uint64_t *n) {
    for (const escape &e : k_escapes) {
        if (starts_with(p, available, e.entity)) {
            *n = e.entity.length;
            return e.byte;
        }
    }
    return 0;
}

}  // namespace

bool input_is_clean(const char *text, uint64_t length) {
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) return false;
    if (find_first_of<'\0', k_placeholder_byte>(text, 0, length) < length) return false;
    return !escaped_as_a_whole(text, length);
}

int clean_input(const char *text, uint64_t length, wt_buf *out) {
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    bool unescape = escaped_as_a_whole(text, length);
    // The block at its final size at most: each NUL and DEL grows by two bytes, nothing else does.
    uint64_t grown = 0;
    for (uint64_t i = find_first_of<'\0', k_placeholder_byte>(text, 0, length); i < length;
         i = find_first_of<'\0', k_placeholder_byte>(text, i + 1, length))
        grown += 2;
    if (!page_reserve_exact(out, length + grown)) return 0;
    uint64_t done = 0;
    for (uint64_t i = 0; i < length; ++i) {
        i = unescape ? find_first_of<'\0', k_placeholder_byte, '&'>(text, i, length)
                     : find_first_of<'\0', k_placeholder_byte>(text, i, length);
        if (i >= length) break;
        char c = text[i];
        if (!wt_buf_append(out, text + done, i - done)) return 0;
        uint64_t n = 1;
        char byte = c == '&' ? unescape_at(text + i, length - i, &n) : 0;
        if (c == '&' && byte == 0) {
            done = i;  // a lone '&' stays
            continue;
        }
        if (byte != 0 ? !wt_buf_append_char(out, byte)
                      : !wt_buf_append(out, k_replacement, sizeof k_replacement - 1))
            return 0;
        done = i + n;
        i += n - 1;
    }
    return wt_buf_append(out, text + done, length - done) && wt_buf_ensure(out, 0);
}
