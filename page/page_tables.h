// page_tables.h - tables: matched during the scan, then written into the page's wikitext as the
// HTML tags they stand for (internal).
#pragma once

#include "page_emit.h"

// --- matching, during the scan ------------------------------------------------------------------
struct table_matcher {
    uint64_t depth;
    uint64_t open;                 // the outermost table's line start
    page_array<uint64_t> entries;  // open tables' indices in state->tables, innermost last
    uint64_t dropped_at;           // depth of the table being dropped, or 0
};
// "{|" opens a table on the line starting at line_start.
void open_table(page_state *state, table_matcher *t, uint64_t line_start);
// The line starting at line_start: when it starts with "|}" (after indentation), closes the
// innermost table and returns the offset after the "|}"; else 0.
uint64_t close_table_line(page_state *state, table_matcher *t, uint64_t line_start);
// At the page's end: tables never closed end with it.
void finish_tables(page_state *state, table_matcher *t);

// --- writing ------------------------------------------------------------------------------------

// Appends the wikitext of a table (and the tables nested in it) at removal depth `base`: its
// lines as <table>, <caption>, <tr>, <th> and <td> tags with their allowed attributes, each cell's
// content after its tag, through emit_range. No line feed after its last line.
int emit_table(page_state *state, emit_cursors *at, const replacement &table, uint8_t base,
               wt_buf *out);
