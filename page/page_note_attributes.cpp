// page_note_attributes.cpp - a note tag's attributes: names in any case, values quoted or bare,
// whitespace around values dropped.
#include "page_note_attributes.h"

#include "wt_page_contract.h"

namespace {

// Quotes do not end a name; they matter only after a '='.
bool ends_name(char c) { return is_wiki_space(c) || c == '=' || c == '/' || c == '>'; }

// A value of nothing but whitespace becomes length 0 at offset to, so the slice still lies in the
// source.
page_slice trimmed_value(const char *src, uint64_t from, uint64_t to) {
    while (from < to && is_wiki_space(src[from])) ++from;
    while (to > from && is_wiki_space(src[to - 1])) --to;
    return {from, to - from};
}

// The result points into *a. A null result makes the caller set unknown, so a name given on a list
// tag counts as an attribute it does not take.
note_attribute *slot_of(note_tag_attributes *a, const char *name, uint64_t length, bool list) {
    if (equals_word(name, length, "group")) return &a->group;
    if (list) return equals_word(name, length, "responsive") ? &a->responsive : nullptr;
    if (equals_word(name, length, "name")) return &a->name;
    if (equals_word(name, length, "follow")) return &a->follow;
    if (equals_word(name, length, "dir")) return &a->dir;
    if (equals_word(name, length, "extends")) return &a->extends;
    return nullptr;
}

}  // namespace

// The values are slices of src, not copies, so src must outlive them.
note_tag_attributes read_note_attributes(const char *src, uint64_t from, uint64_t to, bool list) {
    note_tag_attributes a = {};
    uint64_t p = from;
    while (p < to) {
        if (is_wiki_space(src[p]) || src[p] == '/') {
            ++p;
            continue;
        }
        uint64_t name = p;
        while (p < to && !ends_name(src[p])) ++p;
        // Without this step p would stay on the same byte and the loop would not end.
        if (p == name) {  // a stray '=' or '>'
            ++p;
            continue;
        }
        uint64_t name_end = p;
        // q looks ahead past whitespace while p stays behind, so in "foo bar" the second word is
        // still read as a name of its own.
        uint64_t q = p;
        while (q < to && is_wiki_space(src[q])) ++q;
        // A name without '=' counts as present with an empty value.
        page_slice value = {name_end, 0};
        if (q < to && src[q] == '=') {
            ++q;
            while (q < to && is_wiki_space(src[q])) ++q;
            uint64_t start = q;
            if (q < to && (src[q] == '"' || src[q] == '\'')) {
                char quote = src[q++];
                start = q;
                while (q < to && src[q] != quote) ++q;
                // With no closing quote the value runs to the end of the attribute text.
                value = trimmed_value(src, start, q);
                if (q < to) ++q;
            } else {
                while (q < to && !is_wiki_space(src[q])) ++q;
                // Only whitespace ends a bare value, so group=a/b gives "a/b".
                value = trimmed_value(src, start, q);
            }
            p = q;
        }
        note_attribute *slot = slot_of(&a, src + name, name_end - name, list);
        if (slot == nullptr)
            a.unknown = true;
        else
            *slot = {value, true};
    }
    return a;
}
