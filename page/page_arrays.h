// page_arrays.h - growable arrays of plain structs and a string-keyed table, both kept in wt_buf
// blocks so that every allocation of the page library goes where the core's do (internal).
#pragma once

#include <cstddef>

// Whether a constant table's rows stand in strictly ascending byte order of one string member,
// for the tables searched by halves (checked with static_assert where each is defined).
template <typename Row, size_t N>
constexpr bool rows_ascending(const Row (&rows)[N], const char *Row::*key) {
    for (size_t i = 1; i < N; ++i) {
        const char *a = rows[i - 1].*key, *b = rows[i].*key;
        while (*a != '\0' && *a == *b) ++a, ++b;
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
    }
    return true;
}

#include <cstdint>
#include <cstring>

#include "wt_page_contract.h"

// The block resized, grown or shrunk, to hold exactly `extra` more bytes and the NUL: for a
// block whose final size is known, where wt_buf_ensure would double it.
inline int page_fit_exact(wt_buf *buf, uint64_t extra) {
    if (buf->failed) return 0;
    if (buf->data == nullptr) {
        wt_buf_init(buf, buf->length + extra + 1);
        return buf->data != nullptr;
    }
    if (extra >= UINT64_MAX / 2 - buf->length) return wt_buf_ensure(buf, extra);  // it refuses
    uint64_t needed = buf->length + extra + 1;
    if (buf->capacity == needed) return 1;
    // One doubling of half the size lands on it (the block itself is not touched until then).
    buf->capacity = (needed + 1) / 2;
    return wt_buf_ensure(buf, extra);
}

// Room for `extra` more bytes (and the NUL), in a block of exactly that size when it must grow.
inline int page_reserve_exact(wt_buf *buf, uint64_t extra) {
    return wt_buf_has_room(buf, extra) || page_fit_exact(buf, extra);
}

// Room for `extra` more bytes, growing the block by half its contents at least: a block that
// grows by doubling may hold twice what it needs.
inline int page_reserve_growing(wt_buf *buf, uint64_t extra) {
    if (wt_buf_has_room(buf, extra)) return 1;
    uint64_t half = buf->length / 2;
    return page_reserve_exact(buf, extra > half ? extra : half);
}

// A vector of trivially copyable T. `failed` is sticky: a push that cannot grow the block sets it
// and is dropped; the pipeline checks it once before handing out a result.
template <typename T>
struct page_array {
    wt_buf bytes = {};
    bool failed = false;

    uint64_t size() const { return bytes.length / sizeof(T); }
    T *data() { return reinterpret_cast<T *>(bytes.data); }
    const T *data() const { return reinterpret_cast<const T *>(bytes.data); }
    T &operator[](uint64_t i) { return data()[i]; }
    const T &operator[](uint64_t i) const { return data()[i]; }
    T &back() { return data()[size() - 1]; }
    void pop() { bytes.length -= sizeof(T); }
    bool push(const T &value) {
        if (failed ||
            (!wt_buf_has_room(&bytes, sizeof(T)) && !page_reserve_growing(&bytes, 8 * sizeof(T)))) {
            failed = true;
            return false;
        }
        std::memcpy(bytes.data + bytes.length, &value, sizeof(T));
        bytes.length += sizeof(T);
        return true;
    }
    void release() { wt_buf_free(&bytes); }
    // Gives back the room a finished array does not use.
    void fit() {
        if (!failed && bytes.data != nullptr && !page_fit_exact(&bytes, 0)) failed = true;
    }
};

// A byte string's place in some buffer.
struct page_slice {
    uint64_t offset;
    uint64_t length;
};

// Distinct byte strings, each with a count, in the order first seen. Open addressing over a
// power-of-two slot array, grown at half load: inserts cost O(length) expected, whatever the
// keys. Pages choose the keys, so the hash is keyed (SipHash-1-3) with a key drawn afresh each
// time the slots are rebuilt, and probes step by 1, 2, 3, ... so that no run of neighbours
// clusters. Nothing is read in slot order: results never depend on the key.
struct page_names {
    wt_buf text = {};             // the strings, back to back
    page_array<page_slice> keys;  // in first-seen order
    page_array<uint64_t> counts;  // parallel to keys
    page_array<uint64_t> slots;   // key index + 1, 0 for an empty slot
    uint64_t hash_key[2] = {0, 0};
    bool failed = false;

    // The key's index after counting one more use of it, or UINT64_MAX when memory ran out.
    uint64_t add(const char *key, uint64_t length);
    // Whether the key is present; its index, or UINT64_MAX.
    bool contains(const char *key, uint64_t length) const;
    uint64_t find(const char *key, uint64_t length) const;
    const char *key_text(uint64_t i) const { return text.data + keys[i].offset; }
    uint64_t key_length(uint64_t i) const { return keys[i].length; }
    bool any_failed() const { return failed || keys.failed || counts.failed || slots.failed; }
    void release();
};
