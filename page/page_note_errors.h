// page_note_errors.h - the messages a misused <ref> or <references> shows, as the wiki words
// them (internal).
#pragma once

#include "page_arrays.h"
#include "wt_page_contract.h"

enum class note_error : uint8_t {
    none,
    invalid_dir,          // $1: the dir given
    numeric_name,         // a name (or follow) that is only digits
    no_name,              // <ref/>: neither name nor content
    bad_attributes,       // too many or unknown attributes
    no_content,           // <ref></ref> without a name
    duplicate_name,       // $1: a name defined twice with different content
    bad_list_attributes,  // <references> with an attribute it does not take
    no_text,              // $1: a named note no ref gave text
    group_without_list,   // $1: the group
    list_group_mismatch,  // $1: the ref's group
    list_missing_group,   // $1: the group, $2: the name
    list_unused_name,     // $1: the name
    list_no_name,
    list_empty_definition,  // $1: the name, $2: the group
    list_in_list,           // a list inside another's content
    labels_ran_out,         // $1: a group with fewer labels of its own than notes
};

// Appends the error's message in its error span; the slices (of src) fill its blanks, escaped.
int append_note_error(wt_buf *out, note_error error, const char *src, page_slice first = {0, 0},
                      page_slice second = {0, 0});
