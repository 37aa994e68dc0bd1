// wt_emphasis.h - apostrophe runs paired as the wiki pairs them, one line at a time (internal).
//
// The wiki decides what every run of a line means only once it has seen them all (an odd number of
// bold and of italic runs turns one bold run into an apostrophe and italics). The renderer writes
// the line's HTML with the runs left out and notes where each one falls in its output; at the
// line's end the runs are decided and that stretch of output is written once more with their tags.
#pragma once

#include <cstdint>

#include "wt_buffer.h"

// The runs of one slice. Zero-initialised is empty; emphasis_line_finish releases it.
struct emphasis_line {
    wt_buf runs;                // packed emphasis_run records
    uint64_t previous_run_end;  // the slice offset just past the last run
};

// A run of `count` (>= 2) apostrophes at slice offset p, whose HTML would go at the end of `out`.
// Writes any apostrophes of the run that are text and returns the bytes consumed (the whole run).
uint64_t emphasis_note_run(emphasis_line *line, const char *text, uint64_t p, uint64_t count,
                           wt_buf *out);

// Writes the tags of every noted run into `out` (and closes what is open at the end, innermost
// first), then releases the line. A failed allocation marks `out` failed.
void emphasis_line_finish(emphasis_line *line, wt_buf *out);
