// page_metadata.cpp - categories, languages, redirect and templates from the scan; links and
// headings from the walk over the HTML, so they are exactly what the body shows.
#include "page_metadata.h"

#include "page_limits.h"

namespace {

// A page name as wikis compare them: '_' as a space, the first letter upper-case.
void normalise_name(wt_buf *name) {
    for (uint64_t i = 0; i < name->length; ++i)
        if (name->data[i] == '_') name->data[i] = ' ';
    // An empty name has no first byte to change.
    if (name->length != 0) name->data[0] = ascii_upper(name->data[0]);
}

// Names are compared after normalising, so "foo_bar" and "Foo bar" make one entry, at the place of
// the first. Failures leave the loop instead of returning, so that seen and name are released on
// every path.
int append_categories(wt_buf *out, const page_state *state) {
    page_names seen;
    wt_buf name = {};
    int ok = wt_buf_append_str(out, ",\"categories\":[");
    bool first = true;
    for (uint64_t i = 0; ok && i < state->categories.size(); ++i) {
        page_slice c = state->categories[i];
        // Skipped before first is cleared, so an empty name leaves no stray comma.
        if (c.length == 0) continue;
        // One buffer serves every name; seen and out are given its bytes before the next round
        // overwrites them.
        wt_buf_reset(&name);
        ok = wt_buf_append(&name, state->src + c.offset, c.length);
        if (!ok) break;
        normalise_name(&name);
        if (seen.contains(name.data, name.length)) continue;
        // The add comes before the write, and UINT64_MAX from it means failure, which ends the
        // loop through ok.
        ok = seen.add(name.data, name.length) != UINT64_MAX &&
             (first || wt_buf_append_char(out, ',')) &&
             wt_buf_append_json_string(out, name.data, name.length);
        first = false;
    }
    seen.release();
    wt_buf_free(&name);
    return ok && wt_buf_append_char(out, ']');
}

// The two language arrays are parallel: entry i of each belongs to the same link. The code is
// lower-cased, while the title goes out as written in the source.
int append_languages(wt_buf *out, const page_state *state) {
    int ok = wt_buf_append_str(out, ",\"languages\":[");
    bool first = true;
    for (uint64_t i = 0; ok && i < state->language_codes.size(); ++i) {
        page_slice code = state->language_codes[i], title = state->language_titles[i];
        // The copy below has no bound of its own. It relies on a stored code being no longer than
        // k_longest_namespace_word.
        char lower[k_longest_namespace_word];
        for (uint64_t k = 0; k < code.length; ++k)
            lower[k] = ascii_lower(state->src[code.offset + k]);
        ok = (first || wt_buf_append_char(out, ',')) && wt_buf_append_str(out, "{\"code\":") &&
             wt_buf_append_json_string(out, lower, code.length) &&
             wt_buf_append_str(out, ",\"title\":") &&
             wt_buf_append_json_string(out, state->src + title.offset, title.length) &&
             wt_buf_append_char(out, '}');
        first = false;
    }
    return ok && wt_buf_append_char(out, ']');
}

// A template's name and its count share the index i in the page_names, and entries keep the order
// of that table.
int append_templates(wt_buf *out, const page_state *state) {
    const page_names &t = state->templates;
    int ok = wt_buf_append_str(out, ",\"templates\":[");
    for (uint64_t i = 0; ok && i < t.keys.size(); ++i)
        ok = (i == 0 || wt_buf_append_char(out, ',')) && wt_buf_append_str(out, "{\"name\":") &&
             wt_buf_append_json_string(out, t.key_text(i), t.key_length(i)) &&
             wt_buf_append_str(out, ",\"count\":") && wt_buf_append_uint(out, t.counts[i]) &&
             wt_buf_append_char(out, '}');
    return ok && wt_buf_append_char(out, ']');
}

}  // namespace

// Each part after the title begins with its own comma, so the title must be written first. On
// failure out keeps a half-written object, which the caller has to discard.
int append_metadata(wt_buf *out, page_state *state, const page_walk *walk) {
    const page_config *config = state->config;
    int ok = wt_buf_append_str(out, "{\"title\":") &&
             wt_buf_append_json_string(out, config->title, config->title_length) &&
             wt_buf_append_str(out, ",\"redirect\":");
    if (ok && state->has_redirect) {
        // Normalising writes in place, so it works on a copy and leaves the source untouched.
        wt_buf name = {};
        ok = wt_buf_append(&name, state->src + state->redirect.offset, state->redirect.length);
        if (ok) normalise_name(&name);
        ok = ok && wt_buf_append_json_string(out, name.data, name.length);
        wt_buf_free(&name);
    } else if (ok) {
        // A page without a redirect still has the key, with null as its value.
        ok = wt_buf_append_str(out, "null");
    }
    // The walk's lists make most of a large object: room for them and the rest at once.
    uint64_t tail = walk->links_json.length + walk->headings_json.length + 64 +
                    (state->expansion != nullptr ? state->expansion->length : 0);
    // The && chain fixes the order of the keys and stops at the first failure. Room is reserved
    // only after the three lists built here, when what remains is mostly of known size; the 64
    // covers the 39 bytes of fixed keys and brackets. links_json and headings_json hold only the
    // insides of their arrays, expansion is a complete value, and settings is copied as it stands,
    // so it must bring its own comma and key.
    return ok && append_categories(out, state) && append_languages(out, state) &&
           append_templates(out, state) && page_reserve_exact(out, tail) &&
           wt_buf_append_str(out, ",\"links\":[") &&
           wt_buf_append(out, walk->links_json.data, walk->links_json.length) &&
           wt_buf_append_str(out, "],\"headings\":[") &&
           wt_buf_append(out, walk->headings_json.data, walk->headings_json.length) &&
           wt_buf_append_char(out, ']') &&
           (state->expansion == nullptr ||
            (wt_buf_append_str(out, ",\"expansion\":") &&
             wt_buf_append(out, state->expansion->data, state->expansion->length))) &&
           (state->settings == nullptr ||
            wt_buf_append(out, state->settings->data, state->settings->length)) &&
           wt_buf_append_char(out, '}');
}
