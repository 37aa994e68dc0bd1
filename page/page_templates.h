// page_templates.h - the scan's brace matcher: templates, parser functions and {{{parameters}}}
// matched with one stack, removed whole, and their names counted (internal).
#pragma once

#include "page_state.h"
#include "page_template_tree.h"

// A run of `count` '{' at pos; a run of '}' at pos (returns the braces it closed with). The
// matcher marks closed outermost templates removed and counts their names (the text before the
// first '|', found when they close).
void open_braces(page_state *state, brace_matcher *m, uint64_t pos, uint64_t count);
uint64_t close_braces(page_state *state, brace_matcher *m, uint64_t pos, uint64_t count);
// With a tree: a '|' at pos; a '=' at pos.
void note_bar(brace_matcher *m, uint64_t pos);
void note_equals(brace_matcher *m, uint64_t pos);
// At the end of the page: what closed inside never-closed braces is removed after all.
void finish_braces(page_state *state, brace_matcher *m);
// Notes the templates used in src[start, end) without marking anything.
void count_templates_in(page_state *state, uint64_t start, uint64_t end);
// Counts the names noted in state->template_uses, in the order the templates open.
void count_template_uses(page_state *state);

// --- the tree, on any text ----------------------------------------------------------------------
// Adds every construct closed inside src[start, end) to `tree`. Linear in end - start, any depth.
// 0 when memory ran out.
int split_templates(const char *src, uint64_t start, uint64_t end, template_tree *tree);

// Reads the call of `node` (width 2) of a tree split from src. 0 when memory ran out.
int read_template_call(const char *src, const template_tree &tree, uint64_t node,
                       template_call *call);

// Splits the single template written in src[open, end) ("{{...}}"), working in `scratch` (kept
// from one call to the next, its arrays allocated once). 0 when it is not one closed template
// spanning the whole slice, or memory ran out (call->args.failed then says which).
int split_template_call(const char *src, uint64_t open, uint64_t end, template_call *call,
                        template_split_scratch *scratch);

// A template's name as wikis compare them: trimmed, '_' and runs of spaces as one space, the first
// letter upper-case, no "Template:" prefix. Writes at most `capacity` bytes to out and returns the
// count; 0 when the name is empty, too long, a parser function or a magic word.
uint64_t normalise_template_name(const char *name, uint64_t length, char *out, uint64_t capacity);

// Whether a name (trimmed, before any colon) is a magic word or starts with '#'.
bool is_function_name(const char *name, uint64_t length);
// Whether a name (trimmed) is a magic word that stands without a colon ({{PAGENAME}}): any other
// name without one calls a template ({{safesubst|x}}, {{lc}}).
bool is_variable_name(const char *name, uint64_t length);

// Calls the page renders itself, by their normalised names: citations, and lists of notes (the
// built-in ones and the caller's note_list_names). None with WTPAGE_NO_BUILTIN_CITATIONS.
bool is_citation_name(const page_config *config, const char *name, uint64_t length);
bool is_note_list_name(const page_config *config, const char *name, uint64_t length);
