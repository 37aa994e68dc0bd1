// page_expand.h - template expansion from the caller's templates, before any other page rule
// (internal).
#pragma once

#include "page_options.h"
#include "wt_page_contract.h"

// Expands the templates of text[0, length) through config->template_lookup into `out`, and writes
// what happened as the metadata's object {"expanded":N,"errors":[…]} into `report`, and what the
// page set (",\"defaultsort\":…" and ",\"displaytitle\":…", metadata members) into `settings`.
// 0 when memory ran out; limits are not failures (they are reported).
int expand_templates(const char *text, uint64_t length, const page_config *config, wt_buf *out,
                     wt_buf *report, wt_buf *settings);
