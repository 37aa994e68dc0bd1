// wt_hooks.cpp - the renderer's side of the caller's hooks.
#include "wt_hooks.h"

#include "wt_parser_internal.h"

void render_link_label(const char *label, uint64_t length, wt_buf *out, render_run *run) {
    if (run != nullptr) ++run->link_depth;
    parse_inline_internal(label, length, out, run);
    if (run != nullptr) --run->link_depth;
}
