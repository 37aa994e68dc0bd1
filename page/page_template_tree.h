// page_template_tree.h - templates, parser functions and {{{parameters}}} as a tree of slices,
// split as wikis split them: '|' and a part's first '=' count only at the template's own level,
// not inside nested braces, [[links]], comments or tags whose content is not wikitext (internal).
//
// The types only: the brace matcher builds the tree (split_templates in page_templates.h), and any
// unit may split any text. The matcher's state is here too, for the scratch a page keeps.
#pragma once

#include "page_arrays.h"

struct template_part {
    uint64_t start;  // the part's bytes: [start, end), after its '|' (or the opening braces)
    uint64_t end;
    uint64_t equals;  // its first '=' at the template's level, or UINT64_MAX
};

// One construct closed in the text. Nodes are stored in the order they close (children before
// their parent); a node's descendants are the nodes [descendants, its own index).
enum class note_content : uint8_t { none, list, ref };

struct template_node {
    uint64_t open;  // the first brace
    uint64_t end;   // one past the last brace
    uint64_t descendants;
    uint64_t first_part;  // into template_tree::parts; part 0 is the name
    uint64_t part_count;
    uint8_t width;  // 2: template or parser function, 3: {{{parameter}}}
    // Inside the content of a <ref> or <references> written in the text (the innermost one):
    // the wiki reads that content later, as the page's own, so a parameter there takes no value
    // from the caller, and refs a call gives in a ref's content are read with its note's text.
    note_content in_note;
};

struct template_tree {
    page_array<template_node> nodes;
    page_array<template_part> parts;
    // Closed double braces whose name can name no page ("{{a\nb}}"): text, shown as written,
    // though what they hold is still in the tree. [offset, offset + length), in closing order.
    page_array<page_slice> as_written;
    // Opening braces never closed ("{{[[a|b}}]]": braces close nothing inside a link opened after
    // them): text too, so that no later reading takes them for a call.
    page_array<page_slice> never_closed;

    bool failed() const {
        return nodes.failed || parts.failed || as_written.failed || never_closed.failed;
    }
    void release() {
        nodes.release();
        parts.release();
        as_written.release();
        never_closed.release();
    }
    // The node before `node`'s descendants: its previous sibling, or an ancestor's sibling.
    uint64_t before(uint64_t node) const { return nodes[node].descendants; }
};

// --- the brace matcher's state ------------------------------------------------------------------

// A run of opening braces not yet matched. Closing braces take three of its innermost (a
// parameter) when both runs have three, else two (a template); what is left of it stays open
// around what closed, and a single brace left is text.
struct brace_open {
    uint64_t open;         // offset of the run's first brace
    uint64_t first_child;  // where the first braces inside it open, or UINT64_MAX
    uint64_t pending;      // pending.size() when it opened
    uint64_t use;          // its slot in state->template_uses (its first construct only)
    uint64_t count;        // braces of the run still open
    bool equals_seen;      // the current part has had its '=' (tree only)
    uint64_t marks;        // marks.size() when it opened (tree only)
    uint64_t nodes;        // tree->nodes.size() when it opened (tree only)
    uint64_t links;        // links when it opened (tree only)
    note_content in_note;  // the <ref> or <references> content it opened in (tree only)
};
struct brace_matcher {
    bool count_only;  // names are counted, nothing is marked (a reference's content)
    // Inside a ref's content, the offset it starts at (else 0): templates opened after it are
    // removed on their own, not only with the outermost braces, since the ref is shown.
    uint64_t ref_floor;
    page_array<brace_open> open;
    page_array<page_slice> pending;  // closed inside a still-open one: [offset, end) as slices
    // When set, every closed construct is recorded with its parts: '|' and '=' at its own level
    // (outside `links` open "[[") are kept as marks until it closes.
    template_tree *tree;
    page_array<uint64_t> marks;  // offsets; a '=' mark has its top bit set
    uint64_t links;
    note_content in_note;  // the innermost <ref> or <references> content open (tree only)
};
// What splitting one call works in: a caller that splits many keeps one (the page state does)
// so that the arrays are allocated once, not per call.
struct template_split_scratch {
    template_tree tree;
    brace_matcher matcher;
    page_array<uint64_t> closings;
    page_array<note_content> closing_notes;
    void release() {
        tree.release();
        matcher.open.release();
        matcher.pending.release();
        matcher.marks.release();
        closings.release();
        closing_notes.release();
    }
};

// --- one template's call ----------------------------------------------------------------------

enum class template_kind : uint8_t {
    template_call,  // {{Name|...}}
    function,       // {{#if:...}}, {{formatnum:...}}, {{PAGENAME}}: the colon's argument is "1"
};

// A parameter of a call. Named ones have a name; positional ones a number (as wikis number them:
// named ones do not count) and their value as written. Named values are trimmed.
struct template_arg {
    page_slice name;   // trimmed; empty for a positional one
    uint64_t number;   // 1, 2, ... for a positional one; 0 for a named one
    page_slice value;  // a named one's trimmed, a positional one's as written
};

struct template_call {
    template_kind kind;
    page_slice name;  // trimmed, as written; a function's name without its colon
    page_array<template_arg> args;
    void release() { args.release(); }
};
