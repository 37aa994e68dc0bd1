// page_note_attributes.h - the attributes of a <ref> or <references> tag, as the notes read them
// (internal).
#pragma once

#include "page_arrays.h"

// A value present or not; an attribute given twice keeps its last value.
struct note_attribute {
    page_slice value;  // trimmed, in the source
    bool present;
};

struct note_tag_attributes {
    note_attribute name, group, follow, dir, extends, responsive;
    bool unknown;  // an attribute the tag does not take
};

// Reads the attribute text src[from, to) of a <ref> (`list` false) or a <references> tag.
note_tag_attributes read_note_attributes(const char *src, uint64_t from, uint64_t to, bool list);
