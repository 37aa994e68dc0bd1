// page_tables.h - tables as HTML, their cells rendered through emission (internal).
#pragma once

#include "page_emit.h"

// Appends a table's HTML; its cells are rendered with `at`.
int append_table_html(page_state *state, emit_cursors *at, const replacement &table, wt_buf *out);
