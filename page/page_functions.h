// page_functions.h - the parser functions and magic words whose arguments are all expanded before
// they run (#expr, #time, padleft, PAGENAME, …), as one table; those that choose which argument to
// expand (#if, #ifeq, #switch, #ifexpr, #iferror, #ifexist) stay with expansion (internal).
#pragma once

#include "page_options.h"
#include "wt_page_contract.h"

struct function_arg {
    const char *p;  // expanded and trimmed
    uint64_t n;
};

struct function_input {
    const page_config *config;
    const char *name;  // before the colon, trimmed
    uint64_t name_length;
    bool has_colon;            // {{PAGENAME:x}} rather than {{PAGENAME}}
    const function_arg *args;  // args[0] is the colon's (empty without one)
    uint64_t count;            // at least 1
};

// What a page sets for its metadata through magic words.
struct page_settings {
    wt_buf defaultsort;
    wt_buf displaytitle;
    bool has_defaultsort;
    bool has_displaytitle;
};

// Whether `name` (trimmed, before any colon) is one of this table's.
bool is_page_function(const char *name, uint64_t n);

// Whether `name` ("#property", any case) is one of the functions wikis' extensions add that this
// table does not evaluate: those show nothing, where a name no wiki knows shows as written.
bool is_extension_function(const char *name, uint64_t n);

// Runs the function: 1 when done (its text appended), 0 when the name is not this table's, -1
// when memory ran out.
int call_page_function(const function_input &in, wt_buf *out, page_settings *settings);

// Appends the wiki's error text for `message` (plain, escaped here): <strong class="error">… in
// the expanded wikitext, and in a rendered page the span of that class its allowed tags have.
int append_error(const page_config *config, wt_buf *out, const char *message, uint64_t n);

// The name a page title is looked up by in a template lookup: a template's own name, ":Page" for
// the main namespace; 0 when it names nothing.
uint64_t lookup_name_of_title(const char *title, uint64_t n, char *out, uint64_t capacity);
