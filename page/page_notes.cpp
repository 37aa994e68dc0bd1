// page_notes.cpp - references: the shown <ref>s numbered per group in page order, named ones
// sharing a note, the notes' content rendered once, each list taking its group's notes before it
// that no list took yet (numbering starts again after it; the unnamed group's rest is listed at
// the page's end). Misuse shows the wiki's error messages where the wiki shows them.
#include "page_notes.h"

#include "page_emit.h"
#include "page_input.h"
#include "page_limits.h"
#include "page_note_attributes.h"
#include "page_note_errors.h"
#include "page_note_marks.h"
#include "page_templates.h"
#include "wt_page_contract.h"

namespace {

constexpr uint64_t k_none = UINT64_MAX;
constexpr char k_key_separator = '\x1F';  // between a group and a name: no attribute holds it
constexpr uint64_t k_columns_above = 10;  // a list of more notes is shown in columns
constexpr literal k_note_prefix = WT_LITERAL("cite_note-");
constexpr literal k_marker_prefix = WT_LITERAL("cite_ref-");

// Per group: its next number and the chain of notes no list took yet.
struct group_chain {
    uint64_t next_number;
    uint64_t head, tail;
    uint64_t count;
    uint64_t activation;  // index into numbering::activations of its latest start
    page_slice name;      // in the source
};

// A list as the numbering leaves it.
struct list_plan {
    uint64_t head = k_none;  // the chain it took, or k_none
    uint64_t count = 0;      // notes in it
    page_slice group = {0, 0};
    bool valid = true;           // its attributes hold
    bool wrapped = true;         // in the wrapping div
    bool holds_list = false;     // another list stands inside it
    bool made = false;           // #tag built it: the refs in it were numbered first, then not
    page_slice errors = {0, 0};  // in numbering::errors
};

// What the numbering pass keeps besides notes_state.
struct numbering {
    page_array<group_chain> chains;      // parallel to notes_state::groups
    page_array<uint64_t> next_in_chain;  // parallel to notes
    page_array<uint64_t> note_key;       // parallel to notes: its key, or k_none
    page_array<uint64_t> next_follow;    // parallel to refs
    page_array<page_slice> ref_html;     // parallel to refs: its content's HTML, in notes.html
    page_array<list_plan> lists;         // parallel to note_lists (their names released)
    page_array<uint64_t> activations;    // groups, each time one starts a chain
    wt_buf errors = {};
    uint64_t next_key = 1;
    // Names the refs of lists #tag built began: list index, separator, group, separator, name.
    page_names made_names;
    void release() {
        chains.release();
        next_in_chain.release();
        note_key.release();
        next_follow.release();
        ref_html.release();
        lists.release();
        activations.release();
        wt_buf_free(&errors);
        made_names.release();
    }
    bool failed() const {
        return chains.failed || next_in_chain.failed || note_key.failed || next_follow.failed ||
               ref_html.failed || lists.failed || activations.failed || made_names.any_failed();
    }
};

bool shown(const page_state *state, const replacement &r) { return state->removed[r.start] == 1; }

bool has_text(const char *src, page_slice s) {
    for (uint64_t i = 0; i < s.length; ++i)
        if (!is_wiki_space(src[s.offset + i])) return true;
    return false;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool same_bytes(const char *src, page_slice a, page_slice b) {
    if (a.length != b.length) return false;
    for (uint64_t i = 0; i < a.length; ++i)
        if (src[a.offset + i] != src[b.offset + i]) return false;
    return true;
}

// A value that PHP would take as false: empty or "0".
bool given(const char *src, const note_attribute &a) {
    return a.present && a.value.length != 0 && !(a.value.length == 1 && src[a.value.offset] == '0');
}

bool all_digits(const char *src, const note_attribute &a) {
    if (!a.present || a.value.length == 0) return false;
    for (uint64_t i = 0; i < a.value.length; ++i)
        if (src[a.value.offset + i] < '0' || src[a.value.offset + i] > '9') return false;
    return true;
}

// 1 for ltr, 2 for rtl (any case), 0 for anything else.
uint8_t direction(const char *src, page_slice v) {
    if (equals_word(src + v.offset, v.length, "ltr")) return 1;
    if (equals_word(src + v.offset, v.length, "rtl")) return 2;
    return 0;
}

uint64_t group_index(page_state *state, numbering *n, page_slice group) {
    notes_state &notes = state->notes;
    uint64_t g = notes.groups.add(state->src + group.offset, group.length);
    if (g == k_none) return k_none;
    if (g == n->chains.size() && !n->chains.push({1, k_none, k_none, 0, k_none, group}))
        return k_none;
    return g;
}

// The key of a named note: its group, a separator, its name.
uint64_t key_index(page_state *state, page_slice group, page_slice name) {
    wt_buf key = {};
    int ok = wt_buf_append(&key, state->src + group.offset, group.length) &&
             wt_buf_append_char(&key, k_key_separator) &&
             wt_buf_append(&key, state->src + name.offset, name.length);
    uint64_t k = ok ? state->notes.keys.add(key.data, key.length) : k_none;
    wt_buf_free(&key);
    if (k != k_none && k == state->notes.key_note.size() && !state->notes.key_note.push(k_none))
        return k_none;
    return k;
}

uint64_t new_note(page_state *state, numbering *n, uint64_t group, uint64_t key, page_slice name,
                  bool follow_up) {
    notes_state &notes = state->notes;
    group_chain &chain = n->chains[group];
    uint64_t index = notes.notes.size();
    note it = {};
    it.group = group;
    it.number = follow_up ? 0 : chain.next_number++;
    it.key = n->next_key++;
    it.name = name;
    it.source = it.first_follow = it.last_follow = k_none;
    it.follow_up = follow_up;
    if (!notes.notes.push(it) || !n->next_in_chain.push(k_none) || !n->note_key.push(key))
        return k_none;
    if (chain.tail != k_none) {
        n->next_in_chain[chain.tail] = index;
    } else {
        chain.head = index;
        chain.activation = n->activations.size();
        if (!n->activations.push(group)) return k_none;
    }
    chain.tail = index;
    ++chain.count;
    return index;
}

// The attributes of ref r, from after "<ref" to its '>' (or "/>").
note_tag_attributes ref_tag_attributes(const page_state *state, uint64_t r) {
    const replacement &ref = state->refs[r];
    uint64_t gt = ref.content.offset - 1;
    uint64_t end = state->src[gt - 1] == '/' ? gt - 1 : gt;
    uint64_t from = ref.start + sizeof "<ref" - 1;
    if (state->src[from] == k_made_mark || is_later_mark(state->src[from])) ++from;
    return read_note_attributes(state->src, from, end, false);
}

// Whether ref r closes itself: it has no content at all, not even an empty one.
bool closes_itself(const page_state *state, uint64_t r) {
    return state->refs[r].end == state->refs[r].content.offset;
}

// The first of the checks both kinds of ref share.
note_error shared_check(const char *src, const note_tag_attributes &a, page_slice *value) {
    if (a.unknown) return note_error::bad_attributes;
    if (all_digits(src, a.name) || all_digits(src, a.extends) || all_digits(src, a.follow))
        return note_error::numeric_name;
    if (given(src, a.extends)) return note_error::bad_attributes;
    if (given(src, a.follow) && given(src, a.name)) return note_error::bad_attributes;
    if (a.dir.present && direction(src, a.dir.value) == 0) {
        *value = a.dir.value;
        return note_error::invalid_dir;
    }
    return note_error::none;
}

// Ref r, with text, defines a named note's text: the first does, a later one with other text
// is an error (the follow-ups continuing a note with no text yet are its text).
void define_text(const page_state *state, note *it, uint64_t r) {
    if (it->source == k_none && it->first_follow == k_none)
        it->source = r;
    else if (it->source == k_none ||
             !same_bytes(state->src, state->refs[r].content, state->refs[it->source].content))
        it->duplicate = true;
}

// A shown ref gets its note (a new one, or the named note it shares), continues one (a follow),
// or shows an error.
int number_ref(page_state *state, numbering *n, uint64_t r) {
    const char *src = state->src;
    ref_attributes &ra = state->ref_names[r];
    note_tag_attributes a = ref_tag_attributes(state, r);
    page_slice content = state->refs[r].content;
    // A shortened ref tells what its content was.
    bool text = ra.later != 0 ? ra.later == k_later_text : has_text(src, content);
    bool empty = ra.later != 0 ? ra.later == k_later_no_content : closes_itself(state, r);
    ra.group = a.group.present ? a.group.value : page_slice{0, 0};
    ra.name = given(src, a.name) ? a.name.value : page_slice{0, 0};
    note_error error = shared_check(src, a, &ra.error_value);
    if (error == note_error::none && ra.name.length == 0 && !given(src, a.follow))
        error = empty ? note_error::no_name : !text ? note_error::no_content : note_error::none;
    if (error != note_error::none) {
        ra.error = static_cast<uint8_t>(error);
        return 1;
    }
    uint64_t group = group_index(state, n, ra.group);
    if (group == k_none) return 0;
    notes_state &notes = state->notes;
    if (given(src, a.follow)) {
        uint64_t key = key_index(state, ra.group, a.follow.value);
        if (key == k_none) return 0;
        uint64_t parent = notes.key_note[key];
        if (parent == k_none) {
            uint64_t note = new_note(state, n, group, k_none, a.follow.value, true);
            if (note == k_none) return 0;
            if (text) notes.notes[note].source = r;
        } else if (text) {
            note &it = notes.notes[parent];
            if (it.last_follow == k_none)
                it.first_follow = r;
            else
                n->next_follow[it.last_follow] = r;
            it.last_follow = r;
        }
        return 1;
    }
    uint64_t key = k_none, note = k_none;
    if (ra.name.length != 0) {
        key = key_index(state, ra.group, ra.name);
        if (key == k_none) return 0;
        note = notes.key_note[key];
    }
    uint8_t dir = a.dir.present ? direction(src, a.dir.value) : 0;
    if (note == k_none) {
        note = new_note(state, n, group, key, ra.name, false);
        if (note == k_none) return 0;
        if (key != k_none) notes.key_note[key] = note;
        notes.notes[note].dir = dir;
        if (text) notes.notes[note].source = r;
    } else if (text) {
        define_text(state, &notes.notes[note], r);
        if (notes.notes[note].source == r) notes.notes[note].dir = dir;
    }
    ra.note = note;
    ra.use = ++notes.notes[note].uses;
    return 1;
}

int add_list_error(page_state *state, numbering *n, list_plan *plan, note_error error,
                   page_slice first = {0, 0}, page_slice second = {0, 0}) {
    if (plan->errors.length != 0 && !wt_buf_append_str(&n->errors, "<br />\n")) return 0;
    if (plan->errors.length == 0) plan->errors.offset = n->errors.length;
    int ok = append_note_error(&n->errors, error, state->src, first, second);
    plan->errors.length = n->errors.length - plan->errors.offset;
    return ok;
}

// A ref inside a list defines the text of a named note of the list's group used before it.
int define_in_list(page_state *state, numbering *n, uint64_t r, list_plan *plan) {
    page_slice list_group = plan->group;
    const char *src = state->src;
    note_tag_attributes a = ref_tag_attributes(state, r);
    page_slice content = state->refs[r].content;
    uint8_t later = state->ref_names[r].later;
    bool text = later != 0 ? later == k_later_text : has_text(src, content);
    page_slice group = a.group.present ? a.group.value : list_group;
    page_slice name = given(src, a.name) ? a.name.value : page_slice{0, 0};
    if (a.unknown && !add_list_error(state, n, plan, note_error::bad_attributes)) return 0;
    a.unknown = false;
    page_slice value = {0, 0};
    note_error error = shared_check(src, a, &value);
    if (error != note_error::none) return add_list_error(state, n, plan, error, value);
    if (!same_bytes(src, group, list_group))
        return add_list_error(state, n, plan, note_error::list_group_mismatch, group);
    if (name.length == 0) return add_list_error(state, n, plan, note_error::list_no_name);
    if (!text)
        return add_list_error(state, n, plan, note_error::list_empty_definition, name, group);
    uint64_t g = state->notes.groups.find(src + group.offset, group.length);
    if (g == k_none || n->chains[g].head == k_none)
        return add_list_error(state, n, plan, note_error::list_missing_group, group, name);
    uint64_t key = key_index(state, group, name);
    if (key == k_none) return 0;
    uint64_t note = state->notes.key_note[key];
    if (note == k_none) return add_list_error(state, n, plan, note_error::list_unused_name, name);
    if (later == 0) define_text(state, &state->notes.notes[note], r);
    return 1;
}

// A ref in a list #tag built was numbered as the page's before the list took it back: a note it
// began keeps its key used up (numbers and names are given back).
int use_up_key(page_state *state, numbering *n, uint64_t r, uint64_t list) {
    const char *src = state->src;
    note_tag_attributes a = ref_tag_attributes(state, r);
    page_slice value = {0, 0};
    page_slice name = given(src, a.name) ? a.name.value : page_slice{0, 0};
    bool follow = given(src, a.follow);
    if (shared_check(src, a, &value) != note_error::none ||
        (name.length == 0 && !follow && !has_text(src, state->refs[r].content)))
        return 1;
    page_slice group = a.group.present ? a.group.value : page_slice{0, 0};
    if (name.length == 0 && !follow) {
        ++n->next_key;
        return 1;
    }
    wt_buf key = {};
    int ok = wt_buf_append(&key, src + group.offset, group.length) &&
             wt_buf_append_char(&key, k_key_separator) &&
             wt_buf_append(&key, src + (follow ? a.follow.value : name).offset,
                           (follow ? a.follow.value : name).length);
    uint64_t known = ok ? state->notes.keys.find(key.data, key.length) : k_none;
    bool exists = known != k_none && state->notes.key_note[known] != k_none;
    wt_buf made = {};
    ok = ok && wt_buf_append_uint(&made, list) && wt_buf_append_char(&made, k_key_separator) &&
         wt_buf_append(&made, key.data, key.length);
    // A follow-up of a note already there adds to it; one before its note begins one.
    if (ok && !exists && !n->made_names.contains(made.data, made.length)) {
        ++n->next_key;
        if (!follow && n->made_names.add(made.data, made.length) == k_none) ok = 0;
    }
    wt_buf_free(&key);
    wt_buf_free(&made);
    return ok;
}

// The group a list shows and whether its attributes hold: <references group=x/>, or
// {{reflist|group=x}}.
int read_list(page_state *state, const replacement &list, list_plan *plan) {
    const char *src = state->src;
    page_slice *group = &plan->group;
    if (src[list.start] == '<') {
        uint64_t gt = list.start;
        while (gt < list.end && src[gt] != '>') ++gt;
        uint64_t end = gt > list.start && src[gt - 1] == '/' ? gt - 1 : gt;
        uint64_t from = list.start + sizeof "<references" - 1;
        plan->made = src[from] == k_made_mark;
        if (plan->made) ++from;
        note_tag_attributes a = read_note_attributes(src, from, end, true);
        if (a.group.present) *group = a.group.value;
        plan->valid = !a.unknown;
        plan->wrapped = !a.responsive.present ||
                        !(a.responsive.value.length == 1 && src[a.responsive.value.offset] == '0');
        return 1;
    }
    template_call call = {};
    int ok = split_template_call(src, list.start, list.end, &call, &state->splitting);
    for (uint64_t i = 0; ok && i < call.args.size(); ++i) {
        const template_arg &arg = call.args[i];
        if (equals_word(src + arg.name.offset, arg.name.length, "group")) *group = arg.value;
    }
    ok = ok || !call.args.failed;
    call.release();
    return ok;
}

// The list takes its group's chain; the group's names are forgotten and its numbers start again.
int take_notes(page_state *state, numbering *n, list_plan *plan) {
    uint64_t group = group_index(state, n, plan->group);
    if (group == k_none) return 0;
    group_chain &chain = n->chains[group];
    plan->head = chain.head;
    plan->count = chain.count;
    for (uint64_t i = chain.head; i != k_none; i = n->next_in_chain[i])
        if (n->note_key[i] != k_none) state->notes.key_note[n->note_key[i]] = k_none;
    chain = {1, k_none, k_none, 0, k_none, chain.name};
    return 1;
}

// The refs templates gave inside a written ref's content are read as its note is listed, once
// the list took its group's notes: each is an error shown after the list.
int read_later_refs(page_state *state, numbering *n, list_plan *plan) {
    const notes_state &notes = state->notes;
    int ok = 1;
    for (int pass = 0; ok && pass < 2; ++pass) {
        for (uint64_t i = plan->head; ok && i != k_none; i = n->next_in_chain[i]) {
            const note it = notes.notes[i];  // copied, as below: reading a ref may add notes
            if (it.follow_up != (pass == 0)) continue;
            for (uint64_t s = it.source != k_none ? it.source : it.first_follow; ok && s != k_none;
                 s = s == it.source ? it.first_follow : n->next_follow[s]) {
                for (uint64_t j = s + 1;
                     ok && j < state->refs.size() && state->refs[j].start < state->refs[s].end; ++j)
                    if (state->ref_names[j].container == s && state->ref_names[j].later != 0)
                        ok = define_in_list(state, n, j, plan);
            }
        }
    }
    return ok;
}

// At a list's end: it takes its notes, or shows why it cannot.
int close_list(page_state *state, numbering *n, list_plan *plan) {
    if (plan->holds_list) {
        plan->errors = {0, 0};
        return add_list_error(state, n, plan, note_error::list_in_list);
    }
    if (!plan->valid) return add_list_error(state, n, plan, note_error::bad_list_attributes);
    return take_notes(state, n, plan) && read_later_refs(state, n, plan);
}

// The unnamed group's notes no list took are listed at the page's end, the group started again:
// the refs templates gave inside their texts are the page's then, numbered in that group from 1
// with notes of their own that no list shows.
int number_trailing_later_refs(page_state *state, numbering *n) {
    group_chain kept = n->chains[0];
    if (kept.head == k_none) return 1;
    list_plan end;
    if (!take_notes(state, n, &end)) return 0;
    int ok = 1;
    for (int pass = 0; ok && pass < 2; ++pass) {
        for (uint64_t i = kept.head; ok && i != k_none; i = n->next_in_chain[i]) {
            // Copied: numbering a ref adds notes, which may move the array.
            const note it = state->notes.notes[i];
            if (it.follow_up != (pass == 0)) continue;
            for (uint64_t s = it.source != k_none ? it.source : it.first_follow; ok && s != k_none;
                 s = s == it.source ? it.first_follow : n->next_follow[s]) {
                for (uint64_t j = s + 1;
                     ok && j < state->refs.size() && state->refs[j].start < state->refs[s].end;
                     ++j) {
                    const ref_attributes &ra = state->ref_names[j];
                    // Another group's would need a list of its own that never comes.
                    if (ra.container != s || ra.later == 0) continue;
                    note_tag_attributes a = ref_tag_attributes(state, j);
                    if (!a.group.present || a.group.value.length == 0) ok = number_ref(state, n, j);
                }
            }
        }
    }
    n->chains[0] = kept;  // what is listed there; the new notes are in none
    return ok;
}

// The refs a ref #tag built holds are numbered before it: the wiki evaluates them first.
int number_block(page_state *state, numbering *n, uint64_t r) {
    for (uint64_t j = r + 1; j < state->refs.size() && state->refs[j].start < state->refs[r].end;
         ++j)
        if (state->ref_names[j].container == r && state->ref_names[j].later == 0 &&
            !number_block(state, n, j))
            return 0;
    return number_ref(state, n, r);
}

int number_notes(page_state *state, numbering *n) {
    if (group_index(state, n, {0, 0}) != 0) return 0;  // the unnamed group comes first
    uint64_t list_count = state->note_lists.size(), ref_count = state->refs.size();
    for (uint64_t i = 0; i < list_count; ++i)
        if (!n->lists.push({})) return 0;
    for (uint64_t i = 0; i < ref_count; ++i)
        if (!n->next_follow.push(k_none) || !n->ref_html.push({0, 0})) return 0;
    // Refs and lists in page order; a shown list stays open over the refs inside it, and so does
    // a list inside that one (which makes the outer one an error).
    uint64_t r = 0, l = 0;
    page_array<uint64_t> open;
    int ok = 1;
    while (ok && (r < ref_count || l < list_count || open.size() != 0)) {
        uint64_t next = r < ref_count ? state->refs[r].start : UINT64_MAX;
        if (l < list_count && state->note_lists[l].start < next) next = state->note_lists[l].start;
        if (open.size() != 0 && next >= state->note_lists[open.back()].end) {
            ok = close_list(state, n, &n->lists[open.back()]);
            open.pop();
            continue;
        }
        if (l < list_count && state->note_lists[l].start == next) {
            const replacement &list = state->note_lists[l];
            if (open.size() != 0 || shown(state, list)) {
                ok = read_list(state, list, &n->lists[l]);
                // One #tag built inside a written list's content is read with that content: its
                // refs define the written list's notes, and it lists nothing itself.
                bool read_with =
                    open.size() != 0 && !n->lists[open.back()].made && n->lists[l].made;
                if (ok && !read_with) {
                    if (open.size() != 0) n->lists[open.back()].holds_list = true;
                    ok = open.push(l);
                }
            }
            ++l;
            continue;
        }
        list_plan *in = open.size() != 0 ? &n->lists[open.back()] : nullptr;
        if (state->ref_names[r].container != k_none) {
        } else if (shown(state, state->refs[r])) {
            ok = number_block(state, n, r);
        } else if (in != nullptr) {
            ok = (!in->made || use_up_key(state, n, r, open.back())) &&
                 define_in_list(state, n, r, in);
        }
        ++r;
    }
    ok = ok && !open.failed && number_trailing_later_refs(state, n);
    open.release();
    if (!ok) return 0;
    return !n->failed() && !state->notes.any_failed() && wt_buf_ensure(&n->errors, 0);
}

// Each text's HTML, rendered in page order (the emission cursors move forward only).
int render_notes(page_state *state, numbering *n) {
    notes_state &notes = state->notes;
    page_array<uint8_t> holds_text;  // per ref
    int ok = 1;
    for (uint64_t i = 0; ok && i < state->refs.size(); ++i) ok = holds_text.push(0);
    for (uint64_t i = 0; ok && i < notes.notes.size(); ++i) {
        const note &it = notes.notes[i];
        if (it.source != k_none) holds_text[it.source] = 1;
        for (uint64_t f = it.first_follow; f != k_none; f = n->next_follow[f]) holds_text[f] = 1;
    }
    // A ref inside another's content renders after it with cursors of its own level, copied
    // from where its container's rendering started: each level's cursors still move forward.
    struct level {
        uint64_t end;
        emit_cursors at;
    };
    page_array<level> levels;
    emit_cursors at = {};
    for (uint64_t r = 0; ok && r < state->refs.size(); ++r) {
        const replacement &ref = state->refs[r];
        while (levels.size() != 0 && levels.back().end <= ref.start) levels.pop();
        if (holds_text[r] == 0) continue;
        uint64_t depth = levels.size();
        if (r + 1 < state->refs.size() && state->refs[r + 1].start < ref.end)
            ok = levels.push({ref.end, depth != 0 ? levels[depth - 1].at : at});
        emit_cursors *cursors = depth != 0 ? &levels[depth - 1].at : &at;
        uint64_t offset = notes.html.length;
        ok = ok &&
             render_range_html(state, cursors, ref.content.offset,
                               ref.content.offset + ref.content.length, state->removed[ref.start],
                               &notes.html) &&
             wt_buf_ensure(&notes.html, 0);
        n->ref_html[r] = {offset, notes.html.length - offset};
    }
    ok = ok && !holds_text.failed && !levels.failed;
    holds_text.release();
    levels.release();
    return ok;
}

// An id's text as the wiki writes it: whitespace as '_', runs of '_' as one, a '%' that starts an
// escape escaped itself.
int append_id_text(wt_buf *id, const char *p, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        char c = is_wiki_space(p[i]) && p[i] != '\0' ? '_' : p[i];
        if (c == '_' && id->length != 0 && id->data[id->length - 1] == '_') continue;
        if (c == '%' && i + 2 < n && is_hex(p[i + 1]) && is_hex(p[i + 2])) {
            if (!wt_buf_append_str(id, "%25")) return 0;
            continue;
        }
        if (!wt_buf_append_char(id, c)) return 0;
    }
    return 1;
}

int append_note_id_text(wt_buf *id, const char *src, const note &it) {
    if (!wt_buf_append(id, k_note_prefix.text, k_note_prefix.length)) return 0;
    if (it.name.length == 0) return wt_buf_append_uint(id, it.key);
    if (!append_id_text(id, src + it.name.offset, it.name.length)) return 0;
    if (it.follow_up) return 1;
    return wt_buf_append_char(id, '-') && wt_buf_append_uint(id, it.key);
}

int append_marker_id_text(wt_buf *id, const char *src, const note &it, uint64_t use) {
    if (!wt_buf_append(id, k_marker_prefix.text, k_marker_prefix.length)) return 0;
    if (it.name.length == 0) return wt_buf_append_uint(id, it.key);
    if (!append_id_text(id, src + it.name.offset, it.name.length)) return 0;
    // "_key-use", its '_' taken into a '_' the name ends with, as append_id_text would.
    if (id->data[id->length - 1] != '_' && !wt_buf_append_char(id, '_')) return 0;
    return wt_buf_append_uint(id, it.key) && wt_buf_append_char(id, '-') &&
           wt_buf_append_uint(id, use - 1);
}

// Writes an id built by `build` into an attribute value. It is built in place, and escaped
// afterwards only when a name brought a byte that needs it.
template <typename Build>
int append_id(wt_buf *out, Build build) {
    uint64_t at = out->length;
    if (!build(out)) return 0;
    const char *id = out->data + at;
    uint64_t n = out->length - at;
    bool plain = true;
    for (uint64_t i = 0; plain && i < n; ++i)
        plain = id[i] != '&' && id[i] != '<' && id[i] != '>' && id[i] != '"';
    if (plain) return 1;
    wt_buf raw = {};
    int ok = wt_buf_append(&raw, id, n);
    wt_buf_truncate(out, at);
    ok = ok && wt_buf_append_html_escaped(out, raw.data, raw.length);
    wt_buf_free(&raw);
    return ok;
}

int append_note_id(wt_buf *out, const char *src, const note &it) {
    return append_id(out, [&](wt_buf *id) { return append_note_id_text(id, src, it); });
}

int append_marker_id(wt_buf *out, const char *src, const note &it, uint64_t use) {
    return append_id(out, [&](wt_buf *id) { return append_marker_id_text(id, src, it, use); });
}

uint64_t digit_count(uint64_t v) {
    uint64_t d = 1;
    while (v >= 10) v /= 10, ++d;
    return d;
}

// "↑" linking to the one marker, or "↑" and each marker's number.use (uses counted from 0,
// zero-padded to the widest).
int append_back_links(wt_buf *out, const char *src, const note &it) {
    if (!wt_buf_append_str(out, "<span class=\"mw-cite-backlink\">")) return 0;
    if (it.uses <= 1 || it.name.length == 0)
        return wt_buf_append_str(out, "<a href=\"#") && append_marker_id(out, src, it, 1) &&
               wt_buf_append_str(out, "\">\xE2\x86\x91</a></span>");
    if (!wt_buf_append_str(out, "\xE2\x86\x91")) return 0;
    uint64_t width = digit_count(it.uses - 1);
    for (uint64_t use = 1; use <= it.uses; ++use) {
        if (!wt_buf_append_str(out, " <sup><a href=\"#") || !append_marker_id(out, src, it, use) ||
            !wt_buf_append_str(out, "\">") || !wt_buf_append_uint(out, it.number) ||
            !wt_buf_append_char(out, '.'))
            return 0;
        for (uint64_t d = digit_count(use - 1); d < width; ++d)
            if (!wt_buf_append_char(out, '0')) return 0;
        if (!wt_buf_append_uint(out, use - 1) || !wt_buf_append_str(out, "</a></sup>")) return 0;
    }
    return wt_buf_append_str(out, "</span>");
}

// The note's text: its content, what follows it, and the error of a name given twice.
int append_note_text(const page_state *state, const numbering &n, const note &it, wt_buf *out) {
    const char *html = state->notes.html.data;
    bool any = it.source != k_none || it.first_follow != k_none;
    if (!any) return append_note_error(out, note_error::no_text, state->src, it.name);
    if (!wt_buf_append_str(out, "<span class=\"reference-text\">")) return 0;
    if (it.source != k_none) {
        page_slice s = n.ref_html[it.source];
        if (!wt_buf_append(out, html + s.offset, s.length)) return 0;
    }
    for (uint64_t f = it.first_follow; f != k_none; f = n.next_follow[f]) {
        page_slice s = n.ref_html[f];
        if (!wt_buf_append_char(out, ' ') || !wt_buf_append(out, html + s.offset, s.length))
            return 0;
    }
    if (it.duplicate && !(wt_buf_append_char(out, ' ') &&
                          append_note_error(out, note_error::duplicate_name, state->src, it.name)))
        return 0;
    return wt_buf_append_str(out, "</span>\n");
}

int append_list_item(const page_state *state, const numbering &n, const note &it, wt_buf *out) {
    const char *src = state->src;
    if (it.follow_up)
        return wt_buf_append_str(out, "<p id=\"") && append_note_id(out, src, it) &&
               wt_buf_append_str(out, "\">") && append_note_text(state, n, it, out) &&
               wt_buf_append_str(out, "</p>\n");
    if (!wt_buf_append_str(out, "<li id=\"") || !append_note_id(out, src, it) ||
        !wt_buf_append_char(out, '"'))
        return 0;
    if (it.dir != 0 && !wt_buf_append_str(out, it.dir == 1 ? " class=\"mw-cite-dir-ltr\""
                                                           : " class=\"mw-cite-dir-rtl\""))
        return 0;
    // Plain text has nowhere to link back to.
    bool text = state->config->format == WTPAGE_FORMAT_TEXT;
    return wt_buf_append_char(out, '>') &&
           (text || (append_back_links(out, src, it) && wt_buf_append_char(out, ' '))) &&
           append_note_text(state, n, it, out) && wt_buf_append_str(out, "</li>\n");
}

// The notes of a chain, the follow-ups that never found their note first.
int append_list(const page_state *state, const numbering &n, const list_plan &plan, wt_buf *out) {
    if (plan.head == k_none) return 1;
    const notes_state &notes = state->notes;
    if (plan.wrapped &&
        !(wt_buf_append_str(out, "<div class=\"mw-references-wrap") &&
          (plan.count <= k_columns_above || wt_buf_append_str(out, " mw-references-columns")) &&
          wt_buf_append_str(out, "\">")))
        return 0;
    if (!wt_buf_append_str(out, "<ol class=\"references\">\n")) return 0;
    for (int pass = 0; pass < 2; ++pass)
        for (uint64_t i = plan.head; i != k_none; i = n.next_in_chain[i])
            if (notes.notes[i].follow_up == (pass == 0) &&
                !append_list_item(state, n, notes.notes[i], out))
                return 0;
    return wt_buf_append_str(out, "</ol>") && (!plan.wrapped || wt_buf_append_str(out, "</div>"));
}

int append_slice(wt_buf *to, const wt_buf &from, page_slice s, page_slice *placed) {
    placed->offset = to->length;
    int ok = wt_buf_append(to, from.data + s.offset, s.length);
    placed->length = to->length - placed->offset;
    return ok;
}

// What no list took: the unnamed group's notes listed, every other group's an error.
int append_trailing(page_state *state, numbering *n) {
    notes_state &notes = state->notes;
    wt_buf &out = state->placeholder_html;
    uint64_t list_start = out.length;
    for (uint64_t i = 0; i < n->activations.size(); ++i) {
        uint64_t g = n->activations[i];
        const group_chain &chain = n->chains[g];
        if (g != 0 || chain.activation != i || chain.head == k_none) continue;
        list_plan end_list;
        end_list.head = chain.head;
        end_list.count = chain.count;
        if (!append_list(state, *n, end_list, &out)) return 0;
    }
    notes.trailing_lists = {list_start, out.length - list_start};
    uint64_t errors_start = out.length;
    for (uint64_t i = 0; i < n->activations.size(); ++i) {
        uint64_t g = n->activations[i];
        const group_chain &chain = n->chains[g];
        if (g == 0 || chain.activation != i || chain.head == k_none) continue;
        if (!wt_buf_append_str(&out, "<br />") ||
            !append_note_error(&out, note_error::group_without_list, state->src, chain.name))
            return 0;
    }
    notes.trailing_errors = {errors_start, out.length - errors_start};
    return 1;
}

// The page where the site words a group's link labels, the wiki's message
// cite_link_label_group-GROUP: its words, split at white space, label the group's notes in
// order. Asked of the template lookup once per named group: the unnamed group's page
// ("…group-") is no page a wiki sets, and asking for it would cost every page with notes a lookup.
constexpr literal k_labels_page = WT_LITERAL("MediaWiki:Cite link label group-");

int read_group_labels(page_state *state) {
    notes_state &notes = state->notes;
    const page_config *config = state->config;
    for (uint64_t g = 0; g < notes.groups.keys.size(); ++g) {
        uint64_t first = notes.labels.size();
        char name[k_longest_title];
        uint64_t n = 0;
        const char *text = nullptr;
        size_t length = 0;
        if (config->template_lookup != nullptr && notes.groups.key_length(g) != 0) {
            wt_buf page = {};
            if (!wt_buf_append(&page, k_labels_page.text, k_labels_page.length) ||
                !wt_buf_append(&page, notes.groups.key_text(g), notes.groups.key_length(g))) {
                wt_buf_free(&page);
                return 0;
            }
            n = normalise_template_name(page.data, page.length, name, sizeof name);
            wt_buf_free(&page);
        }
        // Read as the page's own text is: no NUL, and no DEL to forge a placeholder with.
        wt_buf cleaned = {};
        if (n != 0 && config->template_lookup(config->template_context, name, n, &text, &length) &&
            text != nullptr) {
            if (!clean_input(text, length, &cleaned)) {
                wt_buf_free(&cleaned);
                return 0;
            }
            text = wt_buf_cstring(&cleaned);
            uint64_t left = cleaned.length;  // the lookup's size_t is not 64 bits everywhere
            trim_by(&text, &left, is_message_space);
            // A message of "-" is switched off.
            if (left == 1 && text[0] == '-') left = 0;
            for (uint64_t i = 0; i < left;) {
                uint64_t end = i;
                while (end < left && !is_message_space(text[end])) ++end;
                page_slice label = {notes.label_text.length, end - i};
                if (!wt_buf_append(&notes.label_text, text + i, end - i) ||
                    !notes.labels.push(label)) {
                    wt_buf_free(&cleaned);
                    return 0;
                }
                i = end;
                while (i < left && is_message_space(text[i])) ++i;
            }
        }
        wt_buf_free(&cleaned);
        if (!notes.group_labels.push({first, notes.labels.size() - first})) return 0;
    }
    return 1;
}

}  // namespace

int prepare_notes(page_state *state) {
    if ((state->config->flags & WTPAGE_DROP_REFERENCES) != 0) return 1;
    numbering n;
    notes_state &notes = state->notes;
    wt_buf &lists = state->placeholder_html;
    int ok = number_notes(state, &n) && read_group_labels(state) && render_notes(state, &n);
    for (uint64_t l = 0; ok && l < state->note_lists.size(); ++l) {
        uint64_t offset = lists.length;
        page_slice errors = {0, 0};
        ok = append_list(state, n, n.lists[l], &lists) &&
             notes.list_html.push({offset, lists.length - offset}) &&
             append_slice(&lists, n.errors, n.lists[l].errors, &errors) &&
             notes.list_errors.push(errors);
    }
    ok = ok && append_trailing(state, &n) && wt_buf_ensure(&lists, 0) && !n.failed() &&
         !notes.any_failed();
    n.release();
    wt_buf_free(&notes.html);  // the lists hold it now
    return ok;
}

int append_marker_html(const page_state *state, uint64_t ref, wt_buf *out) {
    const ref_attributes &a = state->ref_names[ref];
    if (a.error != 0)
        return append_note_error(out, static_cast<note_error>(a.error), state->src, a.error_value);
    if (a.note == k_none) return 1;
    const note &it = state->notes.notes[a.note];
    int ok = wt_buf_append_str(out, "<sup id=\"") && append_marker_id(out, state->src, it, a.use) &&
             wt_buf_append_str(out, "\" class=\"reference\"><a href=\"#") &&
             append_note_id(out, state->src, it) && wt_buf_append_str(out, "\">[");
    const notes_state &notes = state->notes;
    page_slice labels =
        it.group < notes.group_labels.size() ? notes.group_labels[it.group] : page_slice{0, 0};
    if (labels.length != 0 && it.number != 0 && it.number <= labels.length) {
        page_slice label = notes.labels[labels.offset + it.number - 1];
        ok = ok &&
             wt_buf_append_html_escaped(out, notes.label_text.data + label.offset, label.length);
    } else if (labels.length != 0) {
        // The wiki shows the error's markup as the label's text.
        wt_buf error = {};
        ok = ok && append_note_error(&error, note_error::labels_ran_out, state->src, a.group) &&
             wt_buf_append_html_escaped(out, error.data, error.length);
        wt_buf_free(&error);
    } else {
        if (ok && a.group.length != 0)
            ok = wt_buf_append_html_escaped(out, state->src + a.group.offset, a.group.length) &&
                 wt_buf_append_char(out, ' ');
        ok = ok && wt_buf_append_uint(out, it.number);
    }
    return ok && wt_buf_append_str(out, "]</a></sup>");
}

int add_note_ids(const page_state *state, page_names *ids) {
    const notes_state &notes = state->notes;
    wt_buf id = {};
    int ok = 1;
    for (uint64_t i = 0; ok && i < notes.notes.size(); ++i) {
        const note &it = notes.notes[i];
        wt_buf_reset(&id);
        ok = append_note_id_text(&id, state->src, it) && ids->add(id.data, id.length) != k_none;
        for (uint64_t use = 1; ok && use <= it.uses; ++use) {
            wt_buf_reset(&id);
            ok = append_marker_id_text(&id, state->src, it, use) &&
                 ids->add(id.data, id.length) != k_none;
        }
    }
    wt_buf_free(&id);
    return ok;
}
