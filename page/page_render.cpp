// page_render.cpp - the page pipeline, pass by pass.
#include "page_render.h"

#include "page_emit.h"
#include "page_expand.h"
#include "page_hooks.h"
#include "page_html.h"
#include "page_input.h"
#include "page_metadata.h"
#include "page_notes.h"
#include "page_result.h"
#include "page_scan.h"
#include "page_template_json.h"
#include "wt_page_contract.h"

namespace {

struct pipeline {
    wt_buf source = {};
    wt_buf removed = {};
    wt_buf wikitext = {};
    wt_buf core_html = {};
    wt_buf captions = {};
    wt_buf metadata = {};
    wt_buf templates = {};
    wt_buf expanded = {};
    wt_buf expansion = {};
    wt_buf settings = {};
    page_state state = {};
    page_walk walk;

    void release() {
        wt_buf *buffers[] = {&source,   &removed,   &wikitext, &core_html, &captions,
                             &metadata, &templates, &expanded, &expansion, &settings};
        for (wt_buf *b : buffers) wt_buf_free(b);
        state.release();
        end_walk(&walk);
    }
};

// What the scan found, once the wikitext and the captions are written: the walk and the metadata
// read the placeholders, the notes (page ids are checked against theirs), categories, languages
// and templates only. Their failure marks stay for any_failed.
void release_constructs(page_state *state) {
    page_array<replacement> *lists[] = {&state->tags, &state->files,      &state->tables,
                                        &state->refs, &state->note_lists, &state->citations};
    for (page_array<replacement> *list : lists) list->release();
    state->ref_names.release();
    state->template_uses.release();
}

// Categories and languages inside another removed construct go, before the removal marks do.
void keep_links_on_page(page_state *state) {
    uint64_t kept = 0;
    for (uint64_t i = 0; i < state->categories.size(); ++i)
        if (state->removed[state->categories[i].offset] == 1)
            state->categories[kept++] = state->categories[i];
    state->categories.bytes.length = kept * sizeof(page_slice);
    kept = 0;
    for (uint64_t i = 0; i < state->language_codes.size(); ++i)
        if (state->removed[state->language_codes[i].offset] == 1) {
            state->language_codes[kept] = state->language_codes[i];
            state->language_titles[kept++] = state->language_titles[i];
        }
    state->language_codes.bytes.length = kept * sizeof(page_slice);
    state->language_titles.bytes.length = kept * sizeof(page_slice);
}

int scan(pipeline *p, const char *text, uint64_t length, const page_config *config) {
    page_state *state = &p->state;
    state->config = config;
    // The passes read the source by length, never past it: a clean one is read in place.
    if (input_is_clean(text, length)) {
        state->src = text;
        state->length = length;
    } else {
        if (!clean_input(text, length, &p->source)) return 0;
        state->src = wt_buf_cstring(&p->source);
        state->length = p->source.length;
    }
    wt_buf_init(&p->removed, state->length + 1);
    if (p->removed.data == nullptr) return 0;
    std::memset(p->removed.data, 0, state->length + 1);
    state->removed = reinterpret_cast<uint8_t *>(p->removed.data);
    if (!scan_page(state) || state->any_failed()) return 0;
    // What the scan found stays until the wikitext is written: without the room it grew by.
    page_array<replacement> *lists[] = {&state->tags,     &state->files, &state->hidden_captions,
                                        &state->tables,   &state->refs,  &state->note_lists,
                                        &state->citations};
    for (page_array<replacement> *list : lists) list->fit();
    state->ref_names.fit();
    // The difference array becomes the count of removed stretches over each byte.
    uint8_t depth = 0;
    uint8_t *removed = state->removed;
    for (uint64_t i = 0; i < state->length;) {
        uint64_t word;
        // Words without a stretch's start or end take the depth as it is.
        if (i + 8 <= state->length && (std::memcpy(&word, removed + i, 8), word == 0)) {
            if (depth != 0) std::memset(removed + i, depth, 8);
            i += 8;
            continue;
        }
        depth = static_cast<uint8_t>(depth + removed[i]);
        removed[i++] = depth;
    }
    if (!prepare_notes(state)) return 0;
    state->notes.notes.fit();
    return 1;
}

// With a template lookup, the page becomes its expansion before any other rule.
int expand(pipeline *p, const char **text, uint64_t *length, const page_config *config) {
    if (config->template_lookup == nullptr) return 1;
    if (!expand_templates(*text, *length, config, &p->expanded, &p->expansion, &p->settings))
        return 0;
    p->state.expansion = &p->expansion;
    p->state.settings = &p->settings;
    *text = wt_buf_cstring(&p->expanded);
    *length = p->expanded.length;
    return 1;
}

// Renders the scanned page into builder's body and, unless `fragment` (the walk's links are then
// all that is wanted), the metadata.
int render(pipeline *p, const page_config *config, result_builder *builder, bool fragment) {
    page_state *state = &p->state;
    // Room for the usual sizes at once, in blocks of that size: growing big blocks by doubling
    // costs copies and faults, and leaves up to half of each block unused.
    wt_buf_init(&p->wikitext, state->length + 64);
    if (p->wikitext.data == nullptr || !emit_wikitext(state, &p->wikitext)) return 0;
    // Captions of files not shown still give their links: rendered now, while the constructs
    // are at hand, and walked after the body.
    bool metadata = (config->flags & WTPAGE_NO_METADATA) == 0;
    if (metadata && !render_hidden_captions(state, &p->captions)) return 0;
    if (metadata &&
        !wt_buf_append(&p->captions, state->unshown_captions.data, state->unshown_captions.length))
        return 0;
    wt_buf_free(&state->unshown_captions);
    // Each pass's work is let go once the next one has what it needs.
    release_constructs(state);
    // The placeholders stay until the body is written.
    if (!page_fit_exact(&state->placeholder_html, 0)) return 0;
    state->placeholders.fit();
    state->placeholder_roles.fit();
    keep_links_on_page(state);
    wt_buf_free(&p->removed);
    state->removed = nullptr;
    // The placeholders' HTML goes into the core's in their stead: room for both at once.
    wt_buf_init(&p->core_html,
                p->wikitext.length + p->wikitext.length / 4 + state->placeholder_html.length + 64);
    if (p->core_html.data == nullptr ||
        !render_with_placeholders(state, p->wikitext.data, p->wikitext.length, &p->core_html))
        return 0;
    wt_buf_free(&p->wikitext);
    // Only a marker in preformatted text is left for the walk; without one, the placeholders go.
    if (std::memchr(p->core_html.data, k_placeholder_byte, p->core_html.length) == nullptr) {
        wt_buf_free(&state->placeholder_html);
        state->placeholders.release();
        state->placeholder_roles.release();
    }
    // The body is the core's HTML, and a few bytes more per heading id or link rewritten; plain
    // text is shorter, without tags and entities.
    bool text = config->format == WTPAGE_FORMAT_TEXT;
    uint64_t body_size = p->core_html.length;
    abandon_result(builder);
    if (!begin_result(builder, (text ? body_size / 2 : body_size + body_size / 16) + 64)) return 0;
    begin_walk(&p->walk, state, &builder->block, text, metadata || fragment);
    if (!walk_html(&p->walk, p->core_html.data, p->core_html.length)) return 0;
    wt_buf_free(&p->core_html);
    if (text) {
        wt_buf *body = &builder->block;
        while (body->length > k_result_body_offset && is_wiki_space(body->data[body->length - 1]))
            wt_buf_truncate(body, body->length - 1);
        if (body->length > k_result_body_offset && !wt_buf_append_char(body, '\n')) return 0;
    }
    if (!metadata) return 1;
    p->walk.body = nullptr;
    if (!walk_html(&p->walk, p->captions.data, p->captions.length)) return 0;
    if (fragment) return 1;
    // The ids handed out, and the notes' that page ids are checked against, are no part of the
    // metadata.
    state->notes.release();
    p->walk.bases.release();
    p->walk.next_suffix.release();
    p->walk.ids.release();
    p->walk.note_ids.release();
    if (!append_metadata(&p->metadata, state, &p->walk)) return 0;
    end_walk(&p->walk);
    return 1;
}

}  // namespace

wtpage_result *render_page(const char *text, uint64_t length, const page_config *config,
                           int *status) {
    pipeline p;
    std::memset(static_cast<void *>(&p.walk), 0, sizeof p.walk);
    result_builder builder = {};
    wtpage_result *result = nullptr;
    const char *original = text;
    uint64_t original_length = length;
    *status = WTPAGE_ERROR_MEMORY;
    if ((config->flags & WTPAGE_EXPAND_ONLY) != 0) {
        // The expanded wikitext is the body; the metadata what expansion found.
        // Templates' texts are read as the page's: cleaned after expansion, as a rendering does.
        bool ok = expand_templates(text, length, config, &p.expanded, &p.expansion, &p.settings) &&
                  clean_input(wt_buf_cstring(&p.expanded), p.expanded.length, &p.source) &&
                  begin_result(&builder, p.source.length + 16) &&
                  wt_buf_append(&builder.block, p.source.data, p.source.length);
        if (ok && (config->flags & WTPAGE_NO_METADATA) == 0)
            ok = wt_buf_append_str(&p.metadata, "{\"expansion\":") &&
                 wt_buf_append(&p.metadata, p.expansion.data, p.expansion.length) &&
                 wt_buf_append(&p.metadata, p.settings.data, p.settings.length) &&
                 wt_buf_append_char(&p.metadata, '}');
        if (ok)
            result = finish_result(&builder, p.metadata.data, p.metadata.length, "", 0);
        else
            abandon_result(&builder);
    } else if ((config->flags & WTPAGE_TEMPLATES_ONLY) != 0) {
        if (clean_input(text, length, &p.source) && begin_result(&builder, 0)) {
            int json = append_templates_json(wt_buf_cstring(&p.source), p.source.length, config,
                                             render_value_text, &p.templates);
            if (json == WTPAGE_OK)
                result = finish_result(&builder, "", 0, p.templates.data, p.templates.length);
            else
                abandon_result(&builder);
            if (json != WTPAGE_OK) *status = json;
        }
    } else if (expand(&p, &text, &length, config) && scan(&p, text, length, config) &&
               begin_result(&builder, 0)) {
        bool ok = render(&p, config, &builder, false) && !p.state.any_failed();
        if (ok && (config->flags & WTPAGE_TEMPLATES_JSON) != 0) {
            // The calls are the page's own, as written, also when they were expanded.
            const char *calls = p.state.src;
            uint64_t calls_length = p.state.length;
            if (config->template_lookup != nullptr) {
                wt_buf_reset(&p.source);
                ok = clean_input(original, original_length, &p.source) != 0;
                calls = wt_buf_cstring(&p.source);
                calls_length = p.source.length;
            }
            int json = ok ? append_templates_json(calls, calls_length, config, render_value_text,
                                                  &p.templates)
                          : WTPAGE_ERROR_MEMORY;
            ok = json == WTPAGE_OK;
            if (!ok) *status = json;
        }
        if (ok)
            result = finish_result(&builder, p.metadata.data, p.metadata.length, p.templates.data,
                                   p.templates.length);
        else
            abandon_result(&builder);
    }
    p.release();
    if (result != nullptr) *status = WTPAGE_OK;
    return result;
}

int render_value_text(const char *text, uint64_t length, const page_config *config, wt_buf *out,
                      wt_buf *links) {
    page_config fragment = *config;
    fragment.format = WTPAGE_FORMAT_TEXT;
    fragment.flags &= ~(WTPAGE_NO_METADATA | WTPAGE_TEMPLATES_JSON);
    pipeline p;
    std::memset(static_cast<void *>(&p.walk), 0, sizeof p.walk);
    result_builder builder = {};
    int ok = scan(&p, text, length, &fragment) && begin_result(&builder, length + 16) &&
             render(&p, &fragment, &builder, true) && !p.state.any_failed() &&
             !p.state.placeholders.failed && !p.state.placeholder_roles.failed &&
             wt_buf_append(out, builder.block.data + k_result_body_offset,
                           builder.block.length - k_result_body_offset) &&
             wt_buf_append(links, p.walk.links_json.data, p.walk.links_json.length);
    abandon_result(&builder);
    p.release();
    return ok;
}
