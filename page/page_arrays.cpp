// page_arrays.cpp - the string-keyed table.
#include "page_arrays.h"

#include "page_limits.h"

#include <sys/random.h>
#include <time.h>

namespace {

// Counts distinct byte strings and numbers them in the order first seen. An insert first makes
// sure the slot table stays at most half full, then hashes the key, probes for it, and either
// raises its count or stores it and fills the slot last. Rebuilding the slots changes the hash
// key, so a hash is good only until the next rebuild. Lookups follow the same probe path and
// change nothing. A failed allocation sets a flag that makes later inserts refuse.
inline uint64_t rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct sip_state {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotate(v1, 13) ^ v0;
        v0 = rotate(v0, 32);
        v2 += v3;
        v3 = rotate(v3, 16) ^ v2;
        v0 += v3;
        v3 = rotate(v3, 21) ^ v0;
        v2 += v1;
        v1 = rotate(v1, 17) ^ v2;
        v2 = rotate(v2, 32);
    }
    // The word enters v3 before the round and v0 after it; the single round per word is the 1 in
    // SipHash-1-3.
    void absorb(uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

// SipHash-1-3 of the bytes under a 128-bit key.
uint64_t hash_bytes(const char *key, uint64_t length, const uint64_t hash_key[2]) {
    sip_state s = {0x736f6d6570736575ull ^ hash_key[0], 0x646f72616e646f6dull ^ hash_key[1],
                   0x6c7967656e657261ull ^ hash_key[0], 0x7465646279746573ull ^ hash_key[1]};
    uint64_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, key + i, 8);
        s.absorb(word);
    }
    // The last word holds the length modulo 256 in its top byte and the 0 to 7 leftover bytes
    // below. For 19 bytes, two whole words are absorbed before and three bytes are left over.
    uint64_t last = length << 56;
    for (uint64_t k = 0; i + k < length; ++k)
        last |= static_cast<uint64_t>(static_cast<unsigned char>(key[i + k])) << (8 * k);
    s.absorb(last);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// A fresh key for a table about to be rebuilt with `capacity` slots. The system's random bytes
// when it is big; otherwise, or when they cannot be had, the clock and where the table lives.
// Either way mixed with the previous key, so a weak source still moves it on.
void draw_hash_key(page_names *names, uint64_t capacity) {
    uint64_t fresh[2] = {0, 0};
    bool random = false;
    if (capacity >= k_random_key_slots) {
#if defined(__wasi__)
        random = getentropy(fresh, sizeof fresh) == 0;
#else
        random =
            getrandom(fresh, sizeof fresh, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof fresh);
#endif
    }
    if (!random) {
        timespec now = {0, 0};
        clock_gettime(CLOCK_MONOTONIC, &now);  // left at zero when there is no clock
        fresh[0] = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                   reinterpret_cast<uintptr_t>(names);
        fresh[1] = reinterpret_cast<uintptr_t>(&now) ^
                   (reinterpret_cast<uintptr_t>(names->text.data) << 7) ^ capacity;
    }
    // Copied before hash_key changes, since both halves of the new key must be derived from the
    // old one; the altered second word makes the two halves differ.
    const uint64_t previous[2] = {names->hash_key[0], names->hash_key[1] ^ 0x9e3779b97f4a7c15ull};
    const char *bytes = reinterpret_cast<const char *>(fresh);
    names->hash_key[0] = hash_bytes(bytes, sizeof fresh, names->hash_key);
    names->hash_key[1] = hash_bytes(bytes, sizeof fresh, previous);
}

// Returns the slot holding the key, or the empty slot where it belongs. The table must have slots
// and at least one empty one, or the search for an absent key would not end. With 16 slots and a
// start at 14, the probes go to 14, 15, 1 and 4.
uint64_t find_slot(const page_names &names, const char *key, uint64_t length, uint64_t hash) {
    uint64_t mask = names.slots.size() - 1;
    // Steps of 1, 2, 3, ...: the triangular numbers reach every slot of a power-of-two table.
    for (uint64_t s = hash & mask, step = 1;; s = (s + step++) & mask) {
        uint64_t entry = names.slots[s];
        if (entry == 0) return s;
        const page_slice &k = names.keys[entry - 1];
        if (k.length == length && std::memcmp(names.text.data + k.offset, key, length) == 0)
            return s;
    }
}

bool grow_slots(page_names *names) {
    uint64_t capacity = names->slots.size() == 0 ? 16 : names->slots.size() * 2;
    page_array<uint64_t> fresh;
    for (uint64_t i = 0; i < capacity; ++i)
        if (!fresh.push(0)) {
            fresh.release();
            return false;
        }
    names->slots.release();
    // The block changes hands here, so fresh must not be released afterwards.
    names->slots = fresh;
    // The new key must be in place before the loop below hashes every string again under it.
    draw_hash_key(names, capacity);
    for (uint64_t k = 0; k < names->keys.size(); ++k) {
        const page_slice &key = names->keys[k];
        const char *text = names->text.data + key.offset;
        names->slots[find_slot(*names, text, key.length,
                               hash_bytes(text, key.length, names->hash_key))] = k + 1;
    }
    return true;
}

}  // namespace

uint64_t page_names::add(const char *key, uint64_t length) {
    if (any_failed()) return UINT64_MAX;
    // The ninth key finds 16 slots too few, as 9 * 2 > 16, and doubles them to 32. This runs
    // before hashing because growth replaces hash_key.
    if ((keys.size() + 1) * 2 > slots.size() && !grow_slots(this)) {
        failed = true;
        return UINT64_MAX;
    }
    uint64_t s = find_slot(*this, key, length, hash_bytes(key, length, hash_key));
    if (slots[s] != 0) {
        ++counts[slots[s] - 1];
        return slots[s] - 1;
    }
    uint64_t offset = text.length;
    if (!wt_buf_ensure(&text, length) || !wt_buf_append(&text, key, length) ||
        !keys.push({offset, length}) || !counts.push(1)) {
        failed = true;
        return UINT64_MAX;
    }
    // Written only once text, key and count are all stored, so no slot refers to a half-added
    // string.
    slots[s] = keys.size();
    return keys.size() - 1;
}

bool page_names::contains(const char *key, uint64_t length) const {
    return find(key, length) != UINT64_MAX;
}

uint64_t page_names::find(const char *key, uint64_t length) const {
    if (slots.size() == 0) return UINT64_MAX;
    // An empty slot holds 0, and 0 - 1 wraps to UINT64_MAX, the answer for an absent key.
    return slots[find_slot(*this, key, length, hash_bytes(key, length, hash_key))] - 1;
}

void page_names::release() {
    wt_buf_free(&text);
    keys.release();
    counts.release();
    slots.release();
}
