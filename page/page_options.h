// page_options.h - the caller's options, checked once and resolved to the defaults (internal).
#pragma once

#include <cstddef>
#include <cstdint>

#include "wtpage.h"

struct page_config {
    int format;
    unsigned flags;
    const char *title;  // "" when none
    uint64_t title_length;
    const char *link_base;
    uint64_t link_base_length;
    wtpage_words redirect_words;
    wtpage_words category_names;
    wtpage_words file_names;
    wtpage_words language_codes;
    wtpage_words infobox_names;
    wtpage_template_lookup template_lookup;
    void *template_context;
    wtpage_words note_list_names;
    wtpage_invoke_hook invoke;
    void *invoke_context;
    int64_t now;            // the page time, never 0 here
    const char *site_name;  // never null
    uint64_t site_name_length;
    int64_t given_now;            // the host's own `now`, 0 when it gave none
    const char *given_site_name;  // the host's own site name, or null
    wtpage_words interwiki;       // "prefix=URL" entries, checked
    const char *image_url;        // the checked pattern, or null: no <img>
    uint64_t image_url_length;
    wtpage_page_exists page_exists;  // null: every page exists, no red or self links
    void *page_exists_context;
    const char *edit_url;  // the checked pattern, or null for the wiki's default
    uint64_t edit_url_length;
};

// The length of the image_url field ("{name}", "{path}", "{md5}") that p starts with, else 0.
size_t image_url_field(const char *p);
// The length of the edit_url field "{title}" that p starts with, else 0.
size_t edit_url_field(const char *p);
// Null when the options are valid (config filled in), else the reason.
const char *read_options(const wtpage_options *options, page_config *config);
