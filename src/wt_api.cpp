// wt_api.cpp - the five exports: version, last error, and the result slots of the converting calls.
//
// Every slot and the last-error text are file-level, zero-initialised statics: no constructor runs
// at load and no C++ runtime is needed. They live until the library is unloaded.
#include <cstdio>

#include "wt_buffer.h"
#include "wt_parser.h"
#include "wt_version.h"
#include "wtcore.h"

namespace {

constexpr size_t k_last_error_size = 1024;
constexpr uint64_t k_html_initial_capacity = 4096;
constexpr uint64_t k_json_initial_capacity = 1024;

char s_last_error[k_last_error_size];
// The JSON fallback when a slot has no block for even this (HTML falls back to wt_empty_text).
const char s_empty_array[3] = "[]";

wt_buf s_html_buf;
int s_html_init;
wt_buf s_links_buf;
int s_links_init;
wt_buf s_headings_buf;
int s_headings_init;

// Steps shared by every converting call: clear the error, make the slot ready and empty.
wt_buf *prepare_slot(wt_buf *slot, int *initialised, uint64_t initial_capacity) {
    s_last_error[0] = '\0';
    if (!*initialised) {
        wt_buf_init(slot, initial_capacity);
        *initialised = 1;  // even if the block could not be had: it grows on the first append
    }
    wt_buf_reset(slot);
    return slot;
}

void set_last_error(const char *message) {
    std::snprintf(s_last_error, k_last_error_size, "%s", message);
}

using json_worker = int (*)(const char *, wt_buf *);

// A failed worker leaves incomplete output: it is dropped, so a result is whole or a fallback.
const char *run_json_call(wt_buf *slot, int *initialised, const char *wikitext, json_worker worker,
                          const char *failure) {
    prepare_slot(slot, initialised, k_json_initial_capacity);
    if (wikitext != nullptr) {
        if (worker(wikitext, slot)) return wt_buf_cstring(slot);
        set_last_error(failure);
        wt_buf_reset(slot);
    }
    return wt_buf_append(slot, "[]", 2) ? wt_buf_cstring(slot) : s_empty_array;
}

}  // namespace

extern "C" {

WTCORE_API const char *wtcore_version(void) { return WT_VERSION_TEXT; }

WTCORE_API const char *wtcore_last_error(void) { return s_last_error; }

WTCORE_API const char *wtcore_to_html(const char *wikitext, void *reserved) {
    wt_buf *slot = prepare_slot(&s_html_buf, &s_html_init, k_html_initial_capacity);
    if (wikitext == nullptr) return wt_empty_text;
    if (!wt_parse_to_html(wikitext, reserved, slot)) {
        set_last_error("Failed to convert wikitext to HTML");
        wt_buf_reset(slot);  // no reading the incomplete text through an earlier pointer either
        return wt_empty_text;
    }
    return wt_buf_cstring(slot);
}

WTCORE_API const char *wtcore_extract_links_json(const char *wikitext) {
    return run_json_call(&s_links_buf, &s_links_init, wikitext, wt_extract_links_json,
                         "Failed to extract links JSON");
}

WTCORE_API const char *wtcore_extract_headings_json(const char *wikitext) {
    return run_json_call(&s_headings_buf, &s_headings_init, wikitext, wt_extract_headings_json,
                         "Failed to extract headings JSON");
}

}  // extern "C"
