// page_figures.h - files, galleries and image maps: their options read as the wiki reads them,
// and their HTML, <figure> or inline <span>, with the caption rendered as the page's (internal).
#pragma once

#include "page_emit.h"

// What one '|'-separated part of a file link says. A part that is no option is a caption
// candidate (the last one is the caption).
enum class file_option_kind : uint8_t {
    caption,
    thumb,      // thumb, thumbnail, thumb=…, mini
    frame,      // frame, framed
    frameless,  // frameless
    border,
    halign,  // left, right, center, none
    valign,  // baseline, middle, sub, super, top, text-top, bottom, text-bottom
    size,    // 200px, x100px, 200x100px
    upright,
    alt,
    link,
    css_class,
    ignored,  // page=, lang= and the like: options, but nothing to write
};
struct file_option {
    file_option_kind kind;
    uint64_t value;    // where the value starts in the part (after "alt=", "upright="), else 0
    const char *word;  // halign and valign: the canonical word ("left", "text-top")
};
// Reads a trimmed part.
file_option read_file_option(const char *p, uint64_t length);

// Appends the HTML of a file, gallery or image map that the emission reached at removal depth
// `base`; *block says whether it stands as a block (a figure, a gallery) or inline. Nothing is
// written for an inline image with nothing to show. 0 when memory ran out.
int append_media_html(page_state *state, emit_cursors *at, const replacement &media, uint8_t base,
                      wt_buf *out, bool *block);
