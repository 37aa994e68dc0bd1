// page_state.h - what the passes of one page rendering share (internal).
//
// The passes: page_scan finds the constructs of the cleaned source and marks what goes
// (page_templates, page_links, page_tags own their constructs' rules); page_emit writes the
// wikitext the core renders, with placeholders; the core renders it, its hooks writing each
// placeholder's HTML where the marker stands (page_hooks; cells and notes render the same way);
// page_html walks the core's HTML once, rewriting links and heading ids and collecting the links
// and headings the page shows (page_text does the same walk for plain text); page_metadata writes
// the JSON.
#pragma once

#include <cstdint>

#include "page_arrays.h"
#include "page_note_marks.h"
#include "page_options.h"
#include "page_template_tree.h"
#include "wt_page_contract.h"

// Placeholders stand in the wikitext as DEL, decimal index, DEL: the input's DEL bytes are
// replaced before scanning, so no input can forge one; the renderer hands each to a hook.
constexpr char k_placeholder_byte = k_hook_marker_byte;

// A stretch of the source replaced by a placeholder: its HTML, and whether it is a block (a
// paragraph holding nothing else is replaced by it whole).
enum class replacement_kind : uint8_t {
    code_inline,
    code_block,
    preformatted,  // a <pre> tag: [start, end) the whole, content what the tags enclose
    // An HTML tag whose text runs over lines or holds nowiki sections, given to the core as
    // wikitext on one line; [start, end) from its '<' to its '>'.
    joined_tag,
    nowiki_lines,  // a nowiki section over lines: its content as text, references read
    math,
    figure,
    redirect_note,
    formatted,  // a formatting magic word's result; content is its argument
    table,      // a whole table, [start, end) from its first line's start to its last line's end
    ref,        // a <ref>: its marker; content is what the tags enclose (empty when self-closing)
    note_list,  // where notes are listed: <references/> or a list template
    citation,   // a citation template; content: its inside after the name
    gallery,    // <gallery>: content is what the tags enclose
    image_map,  // <imagemap>: content likewise; its first line names the image
    converted,  // <langconvert>: content is what the tags enclose, rendered then converted
};

// What a placeholder's HTML is to the last pass: inline HTML; a block (a paragraph holding
// nothing else is replaced by it whole); or a note's marker, a link of its own (inside another
// link's text it is written after that link).
enum class placeholder_role : uint8_t { inline_html, block, note_marker };

struct replacement {
    uint64_t start;  // source offsets: [start, end)
    uint64_t end;
    replacement_kind kind;
    page_slice content;  // the raw content (code, math) or the caption, in the source
};

// A <ref>'s name and group (slices of src, empty when absent; read by the notes) and the note
// it shows, or the error it shows instead.
struct ref_attributes {
    page_slice name;
    page_slice group;
    uint64_t note;  // index into notes_state::notes; UINT64_MAX when not shown
    uint64_t use;   // 1 for a note's first marker, 2 for the next, ...
    uint8_t error;  // a note_error shown where the marker would stand; 0 for none
    page_slice error_value;
    // The ref whose content holds it, or UINT64_MAX: one #tag built holds refs numbered before
    // it; a written one holds refs read only with its note's text (`later` their k_later_* mark).
    uint64_t container;
    uint8_t later;
};

struct note {
    uint64_t group;   // index into notes_state::groups
    uint64_t number;  // within the group, from 1; 0 for a follow-up whose note never came
    uint64_t key;     // page-wide, from 1, in the order notes begin: the ids' number
    page_slice name;  // empty for an unnamed note; a follow-up's: the name it follows
    uint64_t source;  // the ref whose content is the note's text, or UINT64_MAX
    uint64_t uses;    // markers pointing at it
    uint64_t first_follow, last_follow;  // refs whose text continues it, or UINT64_MAX
    uint8_t dir;                         // 0, or 1 for ltr, 2 for rtl
    bool follow_up;                      // a follow="…" that came before its note
    bool duplicate;                      // another ref gave the name different content
};

struct notes_state {
    page_array<note> notes;
    page_names groups;                 // group names, "" first
    page_array<uint64_t> next_number;  // per group
    page_names keys;                   // group + '\x1F' + name, for named notes
    page_array<uint64_t> key_note;     // parallel to keys
    wt_buf html;                       // the notes' content HTML, until the lists hold it
    // The lists' HTML is written first in page_state::placeholder_html, where their placeholders
    // take it from: these are slices of it.
    page_array<page_slice> list_html;    // per note list (parallel to note_lists)
    page_array<page_slice> list_errors;  // per note list: its errors, shown inline after it
    page_slice trailing_lists;           // notes no list took, listed at the page's end
    page_slice trailing_errors;          // groups no list took
    // The labels a group's markers show instead of its numbers, as the site words them.
    wt_buf label_text;
    page_array<page_slice> labels;        // in label_text
    page_array<page_slice> group_labels;  // per group: [offset, offset + length) of labels
    void release() {
        notes.release();
        groups.release();
        next_number.release();
        keys.release();
        key_note.release();
        wt_buf_free(&html);
        list_html.release();
        list_errors.release();
        wt_buf_free(&label_text);
        labels.release();
        group_labels.release();
    }
    bool any_failed() const {
        return notes.failed || groups.any_failed() || next_number.failed || keys.any_failed() ||
               key_note.failed || list_html.failed || list_errors.failed || labels.failed ||
               group_labels.failed;
    }
};

struct page_state {
    const page_config *config;
    const char *src;  // the cleaned source, NUL-terminated
    uint64_t length;

    // removed[i] != 0: source byte i is not part of the page. Built as a difference array (+1 at
    // a removed stretch's start, -1 at its end, modulo 256) and summed once; the stretches of one
    // kind never nest, so the true depth stays far below 256.
    uint8_t *removed;
    // Where a removed stretch cut a line: the line then goes whole when nothing else is left on it.
    page_array<replacement> tags;  // code, math and formatted words, in source order
    // Files ([[File:…]], content: after the namespace's colon), galleries and image maps, by
    // start; a file's end stays 0 until its "]]" is found (never, for an unclosed one).
    page_array<replacement> files;
    page_array<replacement> hidden_captions;  // files not shown: their captions' links count
    wt_buf unshown_captions;         // HTML of the captions images give as titles, for their links
    page_array<replacement> tables;  // every table, nested ones too, by start
    page_array<replacement> refs;    // every <ref>, in source order
    page_array<ref_attributes> ref_names;  // parallel to refs
    page_array<replacement> note_lists;    // in source order
    page_array<replacement> citations;     // outermost citation templates, in source order
    notes_state notes;                     // numbering and the notes' HTML
    made_tags made;  // the refs and lists #tag built, paired once the scan meets one
    // Into src, as written (trimmed); once the wikitext is written, only those on the page (not
    // inside another removed construct).
    page_array<page_slice> categories;
    // Where each behaviour switch starts, in source order: it goes, but its line stays.
    page_array<uint64_t> switches;
    page_array<page_slice> language_codes;
    page_array<page_slice> language_titles;
    // One slot per run of braces opened, in document order: its name once it closes, trimmed, as
    // offset << 8 | length (0 while it is open, and for ever if it never closes or has no fixed
    // name short enough to count).
    page_array<uint64_t> template_uses;
    page_names templates;
    bool has_redirect;
    page_slice redirect;    // the target, into src
    uint64_t redirect_end;  // where the redirect's link ends in the source

    // Placeholders of the emitted wikitext: index to its HTML in `placeholder_html`.
    wt_buf placeholder_html;
    page_array<page_slice> placeholders;
    page_array<placeholder_role> placeholder_roles;

    const wt_buf *expansion;  // the expansion's report (JSON), or null when none ran
    const wt_buf *settings;  // metadata members the expansion set (",\"defaultsort\":…"), or null

    bool failed;                       // memory ran out somewhere: no result
    template_split_scratch splitting;  // split_template_call's arrays, reused call to call

    // Frees what the passes built (the source, removal marks and expansion are the caller's).
    void release() {
        page_array<replacement> *lists[] = {&tags, &files,      &hidden_captions, &tables,
                                            &refs, &note_lists, &citations};
        for (page_array<replacement> *list : lists) list->release();
        ref_names.release();
        notes.release();
        made.release();
        page_array<page_slice> *slices[] = {&categories, &language_codes, &language_titles,
                                            &placeholders};
        for (page_array<page_slice> *list : slices) list->release();
        template_uses.release();
        switches.release();
        templates.release();
        placeholder_roles.release();
        wt_buf_free(&placeholder_html);
        wt_buf_free(&unshown_captions);
        splitting.release();
    }
    // Whether memory ran out anywhere in it, released parts included (a release keeps the mark).
    bool any_failed() const {
        return failed || tags.failed || files.failed || hidden_captions.failed || tables.failed ||
               refs.failed || ref_names.failed || note_lists.failed || citations.failed ||
               made.opens.failed || made.closes.failed || notes.any_failed() || categories.failed ||
               language_codes.failed || language_titles.failed || template_uses.failed ||
               switches.failed || templates.any_failed() || placeholders.failed ||
               placeholder_roles.failed;
    }
};

// Marks the stretch [start, end) as not part of the page.
inline void mark_removed(page_state *state, uint64_t start, uint64_t end) {
    if (start >= end) return;
    state->removed[start] = static_cast<uint8_t>(state->removed[start] + 1);
    state->removed[end] = static_cast<uint8_t>(state->removed[end] - 1);
}

// Whether the slice equals one of the caller's words (any ASCII case).
inline bool in_word_list(const char *p, uint64_t length, const wtpage_words &list) {
    for (size_t i = 0; i < list.count; ++i) {
        const char *w = list.words[i];
        uint64_t k = 0;
        while (k < length && w[k] != '\0' && ascii_lower(p[k]) == ascii_lower(w[k])) ++k;
        if (k == length && w[k] == '\0') return true;
    }
    return false;
}
