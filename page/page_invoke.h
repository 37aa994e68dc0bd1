// page_invoke.h - {{#invoke:…}} handed to the host's hook, its output or its error put in the page
// (internal).
#pragma once

#include <cstdint>

#include "page_options.h"
#include "wt_page_contract.h"

// Runs `call` (its module name as written, its arguments filled in) through config->invoke,
// `parent` being the normalised name of the template holding the #invoke (NULL on the page).
// Appends the module's output to `out`, or the wiki's script error box with the message also in
// `error`; `script_errors` counts the page's boxes (numbering their ids). False only when memory
// ran out.
bool run_invoke(const page_config *config, wtpage_invoke_call *call, const char *parent,
                uint64_t parent_length, uint64_t *script_errors, wt_buf *out, wt_buf *error);
