// page_notes.cpp - references: the shown <ref>s numbered per group in page order, named ones
// sharing a note, the notes' content rendered once, each list taking the notes before it that no
// list took yet (the rest go to the page's end).
#include "page_notes.h"

#include "page_emit.h"
#include "page_templates.h"
#include "wt_page_contract.h"

namespace {

constexpr uint64_t k_none = UINT64_MAX;
constexpr char k_key_separator = '\x1F';  // between a group and a name: no attribute holds it

// Per group: its next number and the chain of notes no list took yet.
struct group_chain {
    uint64_t next_number;
    uint64_t head, tail;
};

// What the numbering pass keeps besides notes_state.
struct numbering {
    page_array<group_chain> chains;      // parallel to notes_state::groups
    page_array<uint64_t> next_in_chain;  // parallel to notes
    page_array<uint64_t> note_key;       // parallel to notes: its key, or k_none
    page_array<uint64_t> key_source;     // parallel to keys: the first ref that defines it
    page_array<uint64_t> list_head;      // parallel to note_lists: the chain it took
    page_array<uint64_t> list_group;     // parallel to note_lists
    void release() {
        chains.release();
        next_in_chain.release();
        note_key.release();
        key_source.release();
        list_head.release();
        list_group.release();
    }
    bool failed() const {
        return chains.failed || next_in_chain.failed || note_key.failed || key_source.failed ||
               list_head.failed || list_group.failed;
    }
};

bool shown(const page_state *state, const replacement &r) { return state->removed[r.start] == 1; }

bool has_text(const char *src, page_slice s) {
    for (uint64_t i = 0; i < s.length; ++i)
        if (!is_wiki_space(src[s.offset + i])) return true;
    return false;
}

uint64_t group_index(page_state *state, numbering *n, const char *group, uint64_t length) {
    notes_state &notes = state->notes;
    uint64_t g = notes.groups.add(group, length);
    if (g == k_none) return k_none;
    if (g == n->chains.size() && !n->chains.push({1, k_none, k_none})) return k_none;
    return g;
}

// The key of a named ref: its group, a separator, its name.
uint64_t key_index(page_state *state, const ref_attributes &a, numbering *n) {
    wt_buf key = {};
    int ok = wt_buf_append(&key, state->src + a.group.offset, a.group.length) &&
             wt_buf_append_char(&key, k_key_separator) &&
             wt_buf_append(&key, state->src + a.name.offset, a.name.length);
    uint64_t k = ok ? state->notes.keys.add(key.data, key.length) : k_none;
    wt_buf_free(&key);
    if (k != k_none && k == state->notes.key_note.size() &&
        !(state->notes.key_note.push(k_none) && n->key_source.push(k_none)))
        return k_none;
    return k;
}

uint64_t new_note(page_state *state, numbering *n, uint64_t group, uint64_t key) {
    notes_state &notes = state->notes;
    group_chain &chain = n->chains[group];
    uint64_t index = notes.notes.size();
    if (!notes.notes.push({group, chain.next_number++, k_none, 0, {0, 0}}) ||
        !n->next_in_chain.push(k_none) || !n->note_key.push(key))
        return k_none;
    if (chain.tail != k_none)
        n->next_in_chain[chain.tail] = index;
    else
        chain.head = index;
    chain.tail = index;
    return index;
}

// A shown ref gets its note: a new one, or the named note it shares.
int number_ref(page_state *state, numbering *n, uint64_t r) {
    ref_attributes &a = state->ref_names[r];
    const page_slice content = state->refs[r].content;
    uint64_t group = group_index(state, n, state->src + a.group.offset, a.group.length);
    if (group == k_none) return 0;
    uint64_t key = k_none, note = k_none;
    if (a.name.length != 0) {
        key = key_index(state, a, n);
        if (key == k_none) return 0;
        note = state->notes.key_note[key];
    }
    if (note == k_none) {
        note = new_note(state, n, group, key);
        if (note == k_none) return 0;
        if (key != k_none) state->notes.key_note[key] = note;
    }
    struct note &it = state->notes.notes[note];
    a.note = note;
    a.use = ++it.uses;
    if (it.source == k_none && has_text(state->src, content)) it.source = r;
    return 1;
}

// A ref not shown (inside a list, a template) may still define a named note's text.
int note_definition(page_state *state, numbering *n, uint64_t r) {
    const ref_attributes &a = state->ref_names[r];
    if (a.name.length == 0 || !has_text(state->src, state->refs[r].content)) return 1;
    uint64_t key = key_index(state, a, n);
    if (key == k_none) return 0;
    if (n->key_source[key] == k_none) n->key_source[key] = r;
    return 1;
}

// The group a list shows: <references group=x/>, or {{reflist|group=x}}.
int list_group_name(page_state *state, const replacement &list, page_slice *group) {
    *group = list.content;
    if (state->src[list.start] != '{') return 1;
    template_call call = {};
    int ok = split_template_call(state->src, list.start, list.end, &call);
    for (uint64_t i = 0; ok && i < call.args.size(); ++i) {
        const template_arg &arg = call.args[i];
        if (equals_word(state->src + arg.name.offset, arg.name.length, "group")) *group = arg.value;
    }
    ok = ok || !call.args.failed;
    call.release();
    return ok;
}

int take_notes(page_state *state, numbering *n, uint64_t list) {
    page_slice name;
    if (!list_group_name(state, state->note_lists[list], &name)) return 0;
    uint64_t group = group_index(state, n, state->src + name.offset, name.length);
    if (group == k_none) return 0;
    group_chain &chain = n->chains[group];
    n->list_head[list] = chain.head;
    n->list_group[list] = group;
    chain.head = chain.tail = k_none;
    return 1;
}

// "cite-note-3", or "cite-note-g2-3" for the second group.
int append_note_id(wt_buf *out, const char *kind, const note &it) {
    return wt_buf_append_str(out, kind) &&
           (it.group == 0 || (wt_buf_append_char(out, 'g') && wt_buf_append_uint(out, it.group) &&
                              wt_buf_append_char(out, '-'))) &&
           wt_buf_append_uint(out, it.number);
}

int append_ref_id(wt_buf *out, const note &it, uint64_t use) {
    return append_note_id(out, "cite-ref-", it) &&
           (use < 2 || (wt_buf_append_char(out, '-') && wt_buf_append_uint(out, use)));
}

int append_back_links(wt_buf *out, const note &it) {
    if (it.uses == 1)
        return wt_buf_append_str(out, "<a href=\"#") && append_ref_id(out, it, 1) &&
               wt_buf_append_str(out, "\">^</a>");
    if (!wt_buf_append_char(out, '^')) return 0;
    for (uint64_t use = 1; use <= it.uses; ++use) {
        if (!wt_buf_append_str(out, " <a href=\"#") || !append_ref_id(out, it, use) ||
            !wt_buf_append_str(out, "\">"))
            return 0;
        int ok = use <= 26 ? wt_buf_append_char(out, static_cast<char>('a' + use - 1))
                           : wt_buf_append_uint(out, use);
        if (!ok || !wt_buf_append_str(out, "</a>")) return 0;
    }
    return 1;
}

int append_list(const page_state *state, const numbering &n, uint64_t head, wt_buf *out) {
    if (head == k_none) return 1;
    const notes_state &notes = state->notes;
    bool text = state->config->format == WTPAGE_FORMAT_TEXT;
    uint64_t first = notes.notes[head].number;
    if (!wt_buf_append_str(out, "<ol class=\"references\"")) return 0;
    if (first != 1 && !(wt_buf_append_str(out, " start=\"") && wt_buf_append_uint(out, first) &&
                        wt_buf_append_char(out, '"')))
        return 0;
    if (!wt_buf_append_str(out, ">\n")) return 0;
    for (uint64_t i = head; i != k_none; i = n.next_in_chain[i]) {
        const note &it = notes.notes[i];
        if (!wt_buf_append_str(out, "<li id=\"") || !append_note_id(out, "cite-note-", it) ||
            !wt_buf_append_str(out, "\">"))
            return 0;
        // Plain text has nowhere to link back to.
        if (!text &&
            (!append_back_links(out, it) || !(it.html.length == 0 || wt_buf_append_char(out, ' '))))
            return 0;
        if (!wt_buf_append(out, notes.html.data + it.html.offset, it.html.length) ||
            !wt_buf_append_str(out, "</li>\n"))
            return 0;
    }
    return wt_buf_append_str(out, "</ol>");
}

int number_notes(page_state *state, numbering *n) {
    notes_state &notes = state->notes;
    if (group_index(state, n, "", 0) != 0) return 0;  // the unnamed group comes first
    uint64_t list_count = state->note_lists.size();
    for (uint64_t i = 0; i < list_count; ++i)
        if (!n->list_head.push(k_none) || !n->list_group.push(k_none)) return 0;
    // Refs and lists in page order.
    uint64_t r = 0, l = 0;
    while (r < state->refs.size() || l < list_count) {
        bool take_list = l < list_count && (r >= state->refs.size() ||
                                            state->note_lists[l].start < state->refs[r].start);
        if (take_list) {
            if (shown(state, state->note_lists[l]) && !take_notes(state, n, l)) return 0;
            ++l;
            continue;
        }
        if (!(shown(state, state->refs[r]) ? number_ref(state, n, r)
                                           : note_definition(state, n, r)))
            return 0;
        ++r;
    }
    // Named notes with no text where they were used take it from a definition elsewhere.
    for (uint64_t i = 0; i < notes.notes.size(); ++i) {
        note &it = notes.notes[i];
        if (it.source == k_none && n->note_key[i] != k_none)
            it.source = n->key_source[n->note_key[i]];
    }
    return !n->failed() && !notes.any_failed();
}

// Each note's text, rendered in page order (its own emission cursors move forward only).
int render_notes(page_state *state) {
    notes_state &notes = state->notes;
    page_array<uint64_t> source_of;  // per ref: the note whose text it holds
    int ok = 1;
    for (uint64_t i = 0; ok && i < state->refs.size(); ++i) ok = source_of.push(k_none);
    for (uint64_t i = 0; ok && i < notes.notes.size(); ++i)
        if (notes.notes[i].source != k_none) source_of[notes.notes[i].source] = i;
    emit_cursors at = {};
    for (uint64_t r = 0; ok && r < state->refs.size(); ++r) {
        if (source_of[r] == k_none) continue;
        const replacement &ref = state->refs[r];
        uint64_t offset = notes.html.length;
        ok = render_range_html(state, &at, ref.content.offset,
                               ref.content.offset + ref.content.length, state->removed[ref.start],
                               &notes.html) &&
             wt_buf_ensure(&notes.html, 0);
        notes.notes[source_of[r]].html = {offset, notes.html.length - offset};
    }
    ok = ok && !source_of.failed;
    source_of.release();
    return ok;
}

}  // namespace

int prepare_notes(page_state *state) {
    if ((state->config->flags & WTPAGE_DROP_REFERENCES) != 0) return 1;
    numbering n;
    notes_state &notes = state->notes;
    wt_buf &lists = state->placeholder_html;
    int ok = number_notes(state, &n) && render_notes(state);
    for (uint64_t l = 0; ok && l < state->note_lists.size(); ++l) {
        uint64_t offset = lists.length;
        ok = append_list(state, n, n.list_head[l], &lists) &&
             notes.list_html.push({offset, lists.length - offset});
    }
    // What no list took is listed at the end, group by group.
    uint64_t offset = lists.length;
    for (uint64_t g = 0; ok && g < n.chains.size(); ++g)
        ok = (n.chains[g].head == k_none || lists.length == offset ||
              wt_buf_append_char(&lists, '\n')) &&
             append_list(state, n, n.chains[g].head, &lists);
    notes.trailing_lists = {offset, lists.length - offset};
    ok = ok && wt_buf_ensure(&lists, 0) && !n.failed() && !notes.any_failed();
    n.release();
    wt_buf_free(&notes.html);  // the lists hold it now
    return ok;
}

int append_marker_html(const page_state *state, uint64_t ref, wt_buf *out) {
    const ref_attributes &a = state->ref_names[ref];
    if (a.note == k_none) return 1;
    const note &it = state->notes.notes[a.note];
    int ok = wt_buf_append_str(out, "<sup class=\"reference\"><a href=\"#") &&
             append_note_id(out, "cite-note-", it) && wt_buf_append_str(out, "\" id=\"") &&
             append_ref_id(out, it, a.use) && wt_buf_append_str(out, "\">[");
    if (ok && a.group.length != 0)
        ok = wt_buf_append_html_escaped(out, state->src + a.group.offset, a.group.length) &&
             wt_buf_append_char(out, ' ');
    return ok && wt_buf_append_uint(out, it.number) && wt_buf_append_str(out, "]</a></sup>");
}

int add_note_ids(const page_state *state, page_names *ids) {
    const notes_state &notes = state->notes;
    wt_buf id = {};
    int ok = 1;
    for (uint64_t i = 0; ok && i < notes.notes.size(); ++i) {
        const note &it = notes.notes[i];
        wt_buf_reset(&id);
        ok = append_note_id(&id, "cite-note-", it) && ids->add(id.data, id.length) != k_none;
        for (uint64_t use = 1; ok && use <= it.uses; ++use) {
            wt_buf_reset(&id);
            ok = append_ref_id(&id, it, use) && ids->add(id.data, id.length) != k_none;
        }
    }
    wt_buf_free(&id);
    return ok;
}
