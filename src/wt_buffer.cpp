// wt_buffer.cpp - the growable output buffer and its escaping appenders.
#include "wt_buffer.h"

#include <array>
#include <cstdlib>

#include "wt_markers.h"
#include "wt_scan.h"

namespace {

constexpr uint64_t k_min_capacity = 64;   // smallest block wt_buf_init allocates
constexpr uint64_t k_first_growth = 128;  // block size when growing from nothing

#if defined(WT_ALLOC_FAULTS)
bool alloc_should_fail() {
    ++wt_alloc_count;
    if (wt_alloc_fail_countdown > 0 && --wt_alloc_fail_countdown == 0) {
        if (wt_alloc_fail_sticky) wt_alloc_exhausted = true;
        return true;
    }
    return wt_alloc_exhausted;
}
void *wt_malloc(size_t size) { return alloc_should_fail() ? nullptr : std::malloc(size); }
void *wt_realloc(void *block, size_t size) {
    return alloc_should_fail() ? nullptr : std::realloc(block, size);
}
#else
void *wt_malloc(size_t size) { return std::malloc(size); }
void *wt_realloc(void *block, size_t size) { return std::realloc(block, size); }
#endif

// An escape class: the bytes it rewrites and what each becomes. The scan's class and the
// replacement table both come from this one list. (Held by value, so the list can be a template
// argument.)
constexpr uint64_t k_longest_escape = 6;  // "&quot;", "\u001f"
struct escape {
    char byte;
    char text[k_longest_escape];
    uint8_t length;
};
template <size_t N>
struct escape_list {
    escape rows[N];
};

template <size_t N>
constexpr escape replace_with(char byte, const char (&text)[N]) {
    static_assert(N - 1 <= k_longest_escape);
    escape row{byte, {}, static_cast<uint8_t>(N - 1)};
    for (size_t i = 0; i + 1 < N; ++i) row.text[i] = text[i];
    return row;
}

// The bytes a writer stops at: those with a replacement longer than one byte. A one-byte
// replacement (at most one per list) is made while copying.
template <const auto &Escapes>
constexpr byte_class k_escaped_bytes = [] {
    byte_class set{};
    for (const escape &row : Escapes.rows)
        if (row.length > 1) set.listed[set.count++] = row.byte;
    return set;
}();

template <const auto &Escapes>
constexpr int k_swap_count = [] {
    int swaps = 0;
    for (const escape &row : Escapes.rows) swaps += row.length == 1;
    return swaps;
}();

template <const auto &Escapes>
constexpr escape k_swap = [] {
    static_assert(k_swap_count<Escapes> <= 1, "one one-byte replacement per list");
    escape swap{};  // none: length 0
    for (const escape &row : Escapes.rows)
        if (row.length == 1) swap = row;
    return swap;
}();

template <const auto &Escapes>
constexpr std::array<const escape *, 256> k_replacements = [] {
    std::array<const escape *, 256> table{};
    for (const escape &row : Escapes.rows) table[static_cast<unsigned char>(row.byte)] = &row;
    return table;
}();

constexpr escape_list<4> k_html_text_escapes = {{
    replace_with('"', "&quot;"),
    replace_with('&', "&amp;"),
    replace_with('<', "&lt;"),
    replace_with('>', "&gt;"),
}};
// A wiki URL is HTML text whose spaces are underscores.
constexpr escape_list<5> k_wiki_url_escapes = [] {
    escape_list<5> list{};
    for (size_t i = 0; i < 4; ++i) list.rows[i] = k_html_text_escapes.rows[i];
    list.rows[4] = replace_with(' ', "_");
    return list;
}();

// JSON rewrites the control bytes, '"' and '\\', and checks every byte 0x80 and up as the start
// of a UTF-8 sequence.
constexpr byte_class k_json_escaped = listed_bytes({'"', '\\'}, 0x20, true);

// Well-formed UTF-8 by its first byte: the sequence's length (0: never a first byte) and the range
// of its second byte; later bytes are 0x80-0xBF. This excludes overlong forms, surrogates and code
// points above U+10FFFF.
struct utf8_lead {
    uint8_t length;
    uint8_t second_low;
    uint8_t second_high;
};

constexpr std::array<utf8_lead, 256> make_utf8_leads() {
    std::array<utf8_lead, 256> table{};
    for (int byte = 0; byte < 0x80; ++byte) table[static_cast<size_t>(byte)] = {1, 0, 0};
    for (int byte = 0xC2; byte <= 0xDF; ++byte) table[static_cast<size_t>(byte)] = {2, 0x80, 0xBF};
    for (int byte = 0xE0; byte <= 0xEF; ++byte) table[static_cast<size_t>(byte)] = {3, 0x80, 0xBF};
    table[0xE0].second_low = 0xA0;   // below: overlong
    table[0xED].second_high = 0x9F;  // above: surrogates
    for (int byte = 0xF0; byte <= 0xF4; ++byte) table[static_cast<size_t>(byte)] = {4, 0x80, 0xBF};
    table[0xF0].second_low = 0x90;   // below: overlong
    table[0xF4].second_high = 0x8F;  // above: beyond U+10FFFF
    return table;
}
constexpr auto k_utf8_leads = make_utf8_leads();

constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The UTF-8 sequence at p: its length when well-formed, else the length of its maximal ill-formed
// subpart (the first byte and the continuation bytes that still fit), which one U+FFFD replaces.
struct utf8_step {
    uint64_t length;
    bool well_formed;
};

inline utf8_step read_utf8(const unsigned char *p, uint64_t available) {
    const utf8_lead lead = k_utf8_leads[p[0]];
    if (lead.length == 0) return {1, false};
    for (uint64_t i = 1; i < lead.length; ++i) {
        unsigned char low = i == 1 ? lead.second_low : 0x80;
        unsigned char high = i == 1 ? lead.second_high : 0xBF;
        if (i == available || p[i] < low || p[i] > high) return {i, false};
    }
    return {lead.length, true};
}

constexpr char json_short_letter(unsigned char byte) {
    switch (byte) {
        case '\b': return 'b';
        case '\f': return 'f';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\t': return 't';
        case '"': return '"';
        case '\\': return '\\';
        default: return 0;  // written as "\u00xx"
    }
}

}  // namespace

const char wt_empty_text[1] = {'\0'};

#if defined(WT_ALLOC_FAULTS)
int64_t wt_alloc_fail_countdown = 0;
bool wt_alloc_fail_sticky = false;
bool wt_alloc_exhausted = false;
uint64_t wt_alloc_count = 0;
#endif

void wt_buf_init(wt_buf *buf, uint64_t initial_capacity) {
    if (buf == nullptr) return;
    uint64_t capacity = initial_capacity > k_min_capacity ? initial_capacity : k_min_capacity;
    buf->length = 0;
    buf->failed = 0;  // a refused block is not a failed append: the first append grows it
    buf->data = capacity <= SIZE_MAX ? static_cast<char *>(wt_malloc(static_cast<size_t>(capacity)))
                                     : nullptr;
    if (buf->data == nullptr) {
        buf->capacity = 0;
        return;
    }
    buf->data[0] = '\0';
    buf->capacity = capacity;
}

void wt_buf_free(wt_buf *buf) {
    if (buf == nullptr) return;
    std::free(buf->data);
    buf->data = nullptr;
    buf->length = 0;
    buf->capacity = 0;
    buf->failed = 0;
}

void wt_buf_reset(wt_buf *buf) {
    if (buf == nullptr) return;
    buf->length = 0;
    buf->failed = 0;
    if (buf->data != nullptr && buf->capacity != 0) buf->data[0] = '\0';
}

namespace {

// Room for `extra` more bytes and the NUL; 0 leaves the buffer exactly as it was, unmarked.
int grow_to_fit(wt_buf *buf, uint64_t extra) {
    // needed = length + extra + 1, refusing sizes that would wrap.
    if (extra >= UINT64_MAX - buf->length) return 0;
    uint64_t needed = buf->length + extra + 1;
    if (buf->capacity >= needed) return 1;
    if (buf->capacity > UINT64_MAX / 2) return 0;
    uint64_t capacity = buf->capacity == 0 ? k_first_growth : buf->capacity * 2;
    while (capacity < needed) {
        if (capacity > UINT64_MAX / 2) return 0;
        capacity *= 2;
    }
    if (capacity > SIZE_MAX) return 0;
    void *block = wt_realloc(buf->data, static_cast<size_t>(capacity));
    if (block == nullptr) return 0;
    buf->data = static_cast<char *>(block);
    buf->capacity = capacity;
    buf->data[buf->length] = '\0';  // a block grown from nothing has no terminator yet
    return 1;
}

}  // namespace

int wt_buf_ensure(wt_buf *buf, uint64_t extra) {
    if (buf == nullptr || buf->failed) return 0;
    if (grow_to_fit(buf, extra)) return 1;
    buf->failed = 1;
    return 0;
}

const char *wt_buf_cstring(wt_buf *buf) {
    return buf == nullptr || buf->data == nullptr ? wt_empty_text : buf->data;
}

int wt_buf_append_uint(wt_buf *buf, uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[19 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return wt_buf_append(buf, digits + 20 - count, static_cast<uint64_t>(count));
}

namespace {

// Escapers write straight into the block: room for a chunk's worst case is made once, then bytes
// are stored without further checks. Chunks keep that reserve small for huge inputs. When even a
// chunk's reserve cannot be had, the careful walk appends piece by piece, as far as memory lasts.
constexpr uint64_t k_escape_chunk = 4096;
// Writes the escaped form of bytes[0, count) at out, returns the bytes written.
using escape_writer = uint64_t (*)(char *out, const unsigned char *bytes, uint64_t count);

// Clean runs are found sixteen bytes at a time and copied at once; then one replacement.
template <const auto &Escapes>
uint64_t write_escaped(char *out, const unsigned char *bytes, uint64_t count) {
    const char *src = reinterpret_cast<const char *>(bytes);
    char *start = out;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t clean = find_first_in<k_escaped_bytes<Escapes>>(src, i, count);
        if constexpr (k_swap<Escapes>.length == 1)
            copy_replacing(out, src + i, clean - i, k_swap<Escapes>.byte, k_swap<Escapes>.text[0]);
        else
            wt_copy_bytes(out, src + i, clean - i);
        out += clean - i;
        i = clean;
        if (i == count) break;
        const escape &replacement = *k_replacements<Escapes>[bytes[i]];
        wt_copy_bytes(out, replacement.text, replacement.length);
        out += replacement.length;
    }
    return static_cast<uint64_t>(out - start);
}

// JSON text is always UTF-8: each maximal ill-formed subsequence becomes U+FFFD, as decoders with
// replacement read it, so strict parsers accept every index.
uint64_t write_json(char *out, const unsigned char *bytes, uint64_t count) {
    static constexpr char k_hex[] = "0123456789abcdef";
    const char *src = reinterpret_cast<const char *>(bytes);
    char *start = out;
    for (uint64_t i = 0; i < count; ++i) {
        // Short strings (most link targets and texts) are cheaper byte by byte.
        uint64_t clean = i;
        if (count - i < 16) {
            for (; clean < count && !k_class_table<k_json_escaped>[bytes[clean]]; ++clean)
                out[clean - i] = src[clean];
        } else {
            clean = find_first_in<k_json_escaped>(src, i, count);
            wt_copy_bytes(out, src + i, clean - i);
        }
        out += clean - i;
        i = clean;
        if (i == count) break;
        unsigned char byte = bytes[i];
        if (byte >= 0x80) {
            utf8_step step = read_utf8(bytes + i, count - i);
            if (step.well_formed) {
                wt_copy_bytes(out, src + i, step.length);
                out += step.length;
            } else {
                std::memcpy(out, "\xEF\xBF\xBD", 3);
                out += 3;
            }
            i += step.length - 1;
        } else if (json_short_letter(byte) != 0) {
            *out++ = '\\';
            *out++ = json_short_letter(byte);
        } else {  // the six bytes "\\u%04x" gives, without the formatter
            std::memcpy(out, "\\u00", 4);
            out[4] = k_hex[byte >> 4];
            out[5] = k_hex[byte & 0xF];
            out += 6;
        }
    }
    return static_cast<uint64_t>(out - start);
}

// Where the next piece ends, from `done`, taking at most `most` bytes: never inside a UTF-8
// sequence, so a sequence is always judged whole. A byte that is no continuation byte always
// starts a new sequence, and none is longer than four bytes.
uint64_t piece_end(const unsigned char *src, uint64_t done, uint64_t most, uint64_t count) {
    if (count - done <= most) return count;
    uint64_t end = done + most;
    if (!is_utf8_continuation(src[end])) return end;
    for (uint64_t back = 1; back <= 3 && end - back > done; ++back)
        if (!is_utf8_continuation(src[end - back])) return end - back;
    return end;
}

template <escape_writer write>
int append_escaped(wt_buf *buf, const char *bytes, uint64_t count) {
    if (buf == nullptr || bytes == nullptr || count == 0) return 1;
    const auto *src = reinterpret_cast<const unsigned char *>(bytes);
    // Most pieces (link targets, short texts) fit the room already there: no chunking.
    if (count <= k_escape_chunk && wt_buf_has_room(buf, count * k_longest_escape)) {
        buf->length += write(buf->data + buf->length, src, count);
        buf->data[buf->length] = '\0';
        return 1;
    }
    if (buf->failed) return 0;
    char scratch[k_longest_escape];
    for (uint64_t done = 0; done < count;) {
        uint64_t chunk = piece_end(src, done, k_escape_chunk, count) - done;
        // A refused worst-case reserve is no failure yet: the exact bytes may still fit.
        if (grow_to_fit(buf, chunk * k_longest_escape)) {
            buf->length += write(buf->data + buf->length, src + done, chunk);
            buf->data[buf->length] = '\0';
            done += chunk;
            continue;
        }
        // Low on memory: one character at a time, stopping at the first append that fails.
        while (done < count) {
            uint64_t step = src[done] < 0x80 ? 1 : read_utf8(src + done, count - done).length;
            uint64_t written = write(scratch, src + done, step);
            if (!wt_buf_ensure(buf, written)) return 0;
            for (uint64_t k = 0; k < written; ++k) buf->data[buf->length++] = scratch[k];
            buf->data[buf->length] = '\0';
            done += step;
        }
    }
    return 1;
}

}  // namespace

int wt_buf_append_html_escaped(wt_buf *buf, const char *bytes, uint64_t count) {
    return append_escaped<write_escaped<k_html_text_escapes>>(buf, bytes, count);
}

int wt_buf_append_wiki_url(wt_buf *buf, const char *bytes, uint64_t count) {
    return append_escaped<write_escaped<k_wiki_url_escapes>>(buf, bytes, count);
}

int wt_json_is_verbatim(const char *bytes, uint64_t count) {
    const auto *src = reinterpret_cast<const unsigned char *>(bytes);
    for (uint64_t i = 0; i < count; ++i) {
        if (src[i] >= 0x80) {
            utf8_step step = read_utf8(src + i, count - i);
            if (!step.well_formed) return 0;
            i += step.length - 1;
        } else if (k_class_table<k_json_escaped>[src[i]]) {
            return 0;
        }
    }
    return 1;
}

int wt_buf_append_json_escaped(wt_buf *buf, const char *bytes, uint64_t count) {
    return append_escaped<write_json>(buf, bytes, count);
}
