// page_arrays.cpp - the string-keyed table.
#include "page_arrays.h"

namespace {

uint64_t hash_bytes(const char *key, uint64_t length) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (uint64_t i = 0; i < length; ++i) {
        h ^= static_cast<unsigned char>(key[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

uint64_t find_slot(const page_names &names, const char *key, uint64_t length, uint64_t hash) {
    uint64_t mask = names.slots.size() - 1;
    for (uint64_t s = hash & mask;; s = (s + 1) & mask) {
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
    names->slots = fresh;
    for (uint64_t k = 0; k < names->keys.size(); ++k) {
        const page_slice &key = names->keys[k];
        const char *text = names->text.data + key.offset;
        names->slots[find_slot(*names, text, key.length, hash_bytes(text, key.length))] = k + 1;
    }
    return true;
}

}  // namespace

uint64_t page_names::add(const char *key, uint64_t length) {
    if (any_failed()) return UINT64_MAX;
    if ((keys.size() + 1) * 2 > slots.size() && !grow_slots(this)) {
        failed = true;
        return UINT64_MAX;
    }
    uint64_t hash = hash_bytes(key, length);
    uint64_t s = find_slot(*this, key, length, hash);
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
    slots[s] = keys.size();
    return keys.size() - 1;
}

bool page_names::contains(const char *key, uint64_t length) const {
    return find(key, length) != UINT64_MAX;
}

uint64_t page_names::find(const char *key, uint64_t length) const {
    if (slots.size() == 0) return UINT64_MAX;
    return slots[find_slot(*this, key, length, hash_bytes(key, length))] - 1;
}

void page_names::release() {
    wt_buf_free(&text);
    keys.release();
    counts.release();
    slots.release();
}
