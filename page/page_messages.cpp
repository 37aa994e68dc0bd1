// page_messages.cpp - see page_messages.h.
#include "page_messages.h"

#include "page_arrays.h"

#include <cstring>

namespace {

// Both lengths leave out the closing NUL, so the lookup and the copying of a text never have to
// measure a string.
struct message_row {
    const char *key;
    const char *text;
    uint64_t key_length;
    uint64_t text_length;
};

// sizeof gives a length here only because both arguments are string literals; a pointer would
// yield the pointer's size.
#define MESSAGE(key, text) {key, text, sizeof key - 1, sizeof text - 1},
constexpr message_row k_default_messages[] = {
#include "page_messages_en.inc"
};
#undef MESSAGE

// The order checked here has to agree with compare below, or the search in default_message would
// miss rows that exist.
static_assert(rows_ascending(k_default_messages, &message_row::key),
              "page_messages_en.inc is searched by halves: keep it sorted");

// The key as the wiki stores it: ' ' as '_', the first letter lower-case; false when too long.
bool stored_key(const char *key, uint64_t n, char *out, uint64_t capacity) {
    // The empty key is refused before out[0] is touched. default_message offers 64 bytes, so a
    // longer key is reported as having no built-in text.
    if (n == 0 || n > capacity) return false;
    for (uint64_t i = 0; i < n; ++i) out[i] = key[i] == ' ' ? '_' : key[i];
    out[0] = ascii_lower(out[0]);
    return true;
}

// Orders by bytes, then the shorter first when one is a prefix of the other: "edit" comes before
// "edit-x".
int compare(const char *a, uint64_t an, const char *b, uint64_t bn) {
    int c = std::memcmp(a, b, an < bn ? an : bn);
    return c != 0 ? c : an < bn ? -1 : an > bn ? 1 : 0;
}

}  // namespace

uint64_t message_page_title(const char *key, uint64_t n, char *out, uint64_t capacity) {
    static constexpr char k_prefix[] = "MediaWiki:";
    constexpr uint64_t prefix = sizeof k_prefix - 1;
    // The prefix takes 10 bytes, so a title that fits is at least 11 long and 0 is free to mean
    // failure. No NUL is written.
    if (n == 0 || prefix + n > capacity) return 0;
    std::memcpy(out, k_prefix, prefix);
    for (uint64_t i = 0; i < n; ++i) out[prefix + i] = key[i] == '_' ? ' ' : key[i];
    out[prefix] = ascii_upper(out[prefix]);
    return prefix + n;
}

bool default_message(const char *key, uint64_t n, const char **text, uint64_t *length) {
    char stored[64];
    if (!stored_key(key, n, stored, sizeof stored)) return false;
    uint64_t low = 0, high = std::size(k_default_messages);
    while (low < high) {
        uint64_t mid = (low + high) / 2;
        const message_row &row = k_default_messages[mid];
        int c = compare(stored, n, row.key, row.key_length);
        if (c == 0) {
            *text = row.text;
            *length = row.text_length;
            return true;
        }
        if (c < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return false;
}

int append_message_text(const char *text, uint64_t n, const message_argument *args, uint64_t count,
                        wt_buf *out) {
    uint64_t done = 0;
    for (uint64_t i = 0; i + 1 < n; ++i) {
        // "$0" is not an argument, so number below is at least 1 and args[number - 1] stays in
        // range.
        if (text[i] != '$' || text[i + 1] < '1' || text[i + 1] > '9') continue;
        uint64_t end = i + 1, number = 0;
        // The cap keeps number from overflowing: "$12345" is read as 1234 and the 5 stays text.
        while (end < n && text[end] >= '0' && text[end] <= '9' && number < 1000)
            number = number * 10 + static_cast<uint64_t>(text[end++] - '0');
        // done is not moved, so the unfilled "$12" goes out with the next stretch of text; it is
        // not taken as "$1" and a 2.
        if (number > count) continue;
        if (!wt_buf_append(out, text + done, i - done) ||
            !wt_buf_append(out, args[number - 1].p, args[number - 1].n))
            return 0;
        done = end;
        // The loop's ++i lands on end. Inserted arguments are not scanned, so a "$2" inside one
        // stays as it is.
        i = end - 1;
    }
    return wt_buf_append(out, text + done, n - done) ? 1 : 0;
}

int append_missing_message(const char *key, uint64_t n, wt_buf *out) {
    return wt_buf_append_str(out, "\xE2\xA7\xBC") && wt_buf_append_html_escaped(out, key, n) &&
                   wt_buf_append_str(out, "\xE2\xA7\xBD")
               ? 1
               : 0;
}
