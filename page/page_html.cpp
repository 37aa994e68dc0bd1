// page_html.cpp - the walk over the core's HTML. The core's output is its own fixed vocabulary,
// and any '<' of the input reaches it as "&lt;", so a tag here is always one the core wrote.
#include "page_html.h"

#include "page_existence.h"
#include "page_heading_ids.h"

#include "page_hooks.h"
#include "page_interwiki.h"
#include "page_notes.h"
#include "page_text.h"
#include "page_titles.h"
#include "page_url.h"
#include "wt_page_contract.h"

namespace {

// The core writes a span with attributes this way, and one without as "<span>".
constexpr literal k_span_open = WT_LITERAL("<span ");

// The placeholder whose marker starts at html[i] (a DEL), and where the marker ends.
uint64_t read_marker(const char *html, uint64_t length, uint64_t i, uint64_t *end) {
    uint64_t index = read_placeholder_marker(html + i, length - i, end);
    *end += i;
    return index;
}

// Appends bytes without placeholders' markers (they may only stand in text, not in attributes).
int append_without_markers(wt_buf *out, const char *p, uint64_t n) {
    for (uint64_t i = 0; i < n;) {
        if (p[i] != k_placeholder_byte) {
            const void *marker = std::memchr(p + i, k_placeholder_byte, n - i);
            uint64_t run = marker != nullptr
                               ? static_cast<uint64_t>(static_cast<const char *>(marker) - p)
                               : n;
            if (!wt_buf_append(out, p + i, run - i)) return 0;
            i = run;
            continue;
        }
        uint64_t end;
        read_marker(p, n, i, &end);
        i = end;
    }
    return 1;
}

// The end of the tag starting at html[i] (past its '>'), honouring quoted attribute values.
uint64_t tag_end(const char *html, uint64_t length, uint64_t i) {
    // Most tags hold no quote before their '>'.
    const void *gt = std::memchr(html + i, '>', length - i);
    if (gt == nullptr) return length;
    uint64_t end = static_cast<uint64_t>(static_cast<const char *>(gt) - html);
    if (find_first_of<'"', '\''>(html, i, end) == end) return end + 1;
    for (uint64_t p = i + 1; p < length;) {
        p = find_first_of<'"', '\'', '>'>(html, p, length);
        if (p == length) break;
        if (html[p] == '>') return p + 1;
        const void *close = std::memchr(html + p + 1, html[p], length - p - 1);
        if (close == nullptr) break;
        p = static_cast<uint64_t>(static_cast<const char *>(close) - html) + 1;
    }
    return length;
}

// The value of `attribute="..."` inside a tag, or false.
bool attribute_value(const char *tag, uint64_t n, literal attribute, page_slice *value) {
    for (uint64_t i = 0; i + attribute.length + 2 <= n; ++i) {
        const void *space = std::memchr(tag + i, ' ', n - i);
        if (space == nullptr) return false;
        i = static_cast<uint64_t>(static_cast<const char *>(space) - tag);
        if (i + attribute.length + 2 > n) return false;
        if (!starts_with(tag + i + 1, n - i - 1, attribute)) continue;
        uint64_t start = i + 1 + attribute.length;
        if (start + 1 >= n || tag[start] != '=' || tag[start + 1] != '"') continue;
        const void *close = std::memchr(tag + start + 2, '"', n - start - 2);
        if (close == nullptr) return false;
        value->offset = start + 2;
        value->length = static_cast<uint64_t>(static_cast<const char *>(close) - tag) - start - 2;
        return true;
    }
    return false;
}

int append_json_pair(wt_buf *json, const char *first_key, const wt_buf &first,
                     const char *second_key, const wt_buf &second) {
    return (json->length == 0 || wt_buf_append_char(json, ',')) && wt_buf_append_str(json, "{\"") &&
           wt_buf_append_str(json, first_key) && wt_buf_append_str(json, "\":\"") &&
           wt_buf_append_json_escaped(json, first.data, first.length) &&
           wt_buf_append_str(json, "\",\"") && wt_buf_append_str(json, second_key) &&
           wt_buf_append_str(json, "\":\"") &&
           wt_buf_append_json_escaped(json, second.data, second.length) &&
           wt_buf_append_str(json, "\"}");
}

struct walk_scratch {
    wt_buf raw;      // an attribute value without markers
    wt_buf decoded;  // the same, entities decoded; or one character reference, decoded
    wt_buf base;     // a heading's id before it is made unique
    wt_buf key;      // an id in lower case, as ids are told apart
    wt_buf id;
    wt_buf link_target;
    wt_buf canonical;  // a link's target as the wiki spells it
    wt_buf link_text;
    wt_buf heading_text;
    wt_buf span_id;
    bool in_link;
    bool in_heading;
    int heading_level;
    // Links open in the output. Only the outermost is written as a link: HTML cannot nest them.
    uint64_t open_links;
    page_array<uint64_t> later_markers;  // notes' markers met inside a link, written after it
    uint64_t markers_from;               // where the outermost open link's markers start
    // The piece of HTML being walked, and the next "</h" and "<h" in it: where an HTML heading's
    // text ends.
    const char *piece;
    uint64_t piece_length;
    closer_memo heading_end, heading_start;
};

// Per-walk scratch lives here, not in page_walk, so the header stays small; one per thread.
struct walker {
    page_walk *walk;
    walk_scratch s;
};

int collect_text(walker *w, const char *p, uint64_t n) {
    if (!w->walk->collect) return 1;
    if (w->s.in_link && !wt_buf_append(&w->s.link_text, p, n)) return 0;
    if (w->s.in_heading && !wt_buf_append(&w->s.heading_text, p, n)) return 0;
    return 1;
}

int emit_text(walker *w, const char *p, uint64_t n) {
    page_walk *walk = w->walk;
    if (!collect_text(w, p, n)) return 0;
    if (walk->body == nullptr) return 1;
    if (walk->text) return text_append(walk, p, n);
    return wt_buf_append(walk->body, p, n);
}

int walk_piece(walker *w, const char *html, uint64_t length);

int emit_placeholder(walker *w, uint64_t index) {
    page_state *state = w->walk->state;
    if (index >= state->placeholders.size()) return 1;
    // A note's marker is a link: in a link's text it waits for the link's end.
    if (w->s.open_links != 0 && state->placeholder_roles[index] == placeholder_role::note_marker)
        return w->s.later_markers.push(index);
    page_slice html = state->placeholders[index];
    return walk_piece(w, state->placeholder_html.data + html.offset, html.length);
}

// The markers met since the outermost link opened, now that it is closed.
int emit_later_markers(walker *w) {
    uint64_t from = w->s.markers_from;
    for (uint64_t i = from; i < w->s.later_markers.size(); ++i)
        if (!emit_placeholder(w, w->s.later_markers[i])) return 0;
    while (w->s.later_markers.size() > from) w->s.later_markers.pop();
    return !w->s.later_markers.failed;
}

// Whether an id of the page is one a note holds. The notes' ids are listed when the first page id
// in their form turns up: other pages never pay for them.
bool is_note_id(page_walk *walk, const char *id, uint64_t length) {
    if (!starts_with(id, length, k_note_id_prefix)) return false;
    if (!walk->note_ids_listed) {
        walk->note_ids_listed = true;
        if (!add_note_ids(walk->state, &walk->note_ids)) walk->note_ids.failed = true;
    }
    return walk->note_ids.contains(id, length);
}

// The id in ASCII lower case, in *key: ids that differ in case only are the same to a browser
// matching them without case, so the page hands out one of them only.
int lower_key(const char *id, uint64_t length, wt_buf *key) {
    wt_buf_reset(key);
    if (!wt_buf_append(key, id, length)) return 0;
    for (uint64_t i = 0; i < key->length; ++i)
        if (key->data[i] >= 'A' && key->data[i] <= 'Z')
            key->data[i] = static_cast<char>(key->data[i] + 32);
    return 1;
}

// Whether an id may not be handed out: a heading or a span has it (in any case), or a note does.
bool is_taken(walker *w, const char *id, uint64_t length) {
    page_walk *walk = w->walk;
    if (is_note_id(walk, id, length)) return true;
    // Out of memory it is free: the id's own step fails then, and the walk with it.
    return lower_key(id, length, &w->s.key) && walk->ids.contains(w->s.key.data, w->s.key.length);
}

// A unique id for a heading whose core id is `id` (markers already gone), or for a span whose id
// is taken by a note.
int unique_id(walker *w, wt_buf *id) {
    page_walk *walk = w->walk;
    uint64_t start = 0, end = id->length;
    while (start < end && id->data[start] == '_') ++start;
    while (end > start && id->data[end - 1] == '_') --end;
    wt_buf &base = w->s.base;
    wt_buf_reset(&base);
    int ok = end > start ? wt_buf_append(&base, id->data + start, end - start)
                         : wt_buf_append_str(&base, "section");
    ok = ok && lower_key(base.data, base.length, &w->s.key);
    uint64_t index = ok ? walk->bases.add(w->s.key.data, w->s.key.length) : UINT64_MAX;
    ok = index != UINT64_MAX && (index < walk->next_suffix.size() || walk->next_suffix.push(2));
    uint64_t count = ok ? walk->bases.counts[index] : 0;
    wt_buf_reset(id);
    if (ok && count == 1 && !is_taken(w, base.data, base.length)) {
        ok = wt_buf_append(id, base.data, base.length);
    } else if (ok) {
        // The n-th use of a base takes the first free suffix from n on. Every suffix below the
        // one handed out last was taken then and still is, so the search resumes past it: each
        // base's ids are stepped over once, however many headings share it.
        uint64_t &next = walk->next_suffix[index];
        for (uint64_t k = count > next ? count : next;; ++k) {
            wt_buf_reset(id);
            ok = wt_buf_append(id, base.data, base.length) && wt_buf_append_char(id, '_') &&
                 wt_buf_append_uint(id, k);
            if (!ok || !is_taken(w, id->data, id->length)) {
                next = k + 1;
                break;
            }
        }
    }
    ok = ok && lower_key(id->data, id->length, &w->s.key) &&
         walk->ids.add(w->s.key.data, w->s.key.length) != UINT64_MAX;
    return ok;
}

int decode_value(walker *w, const char *tag, page_slice value) {
    wt_buf_reset(&w->s.decoded);
    wt_buf_reset(&w->s.raw);
    return append_without_markers(&w->s.raw, tag + value.offset, value.length) &&
           append_decoded_entities(&w->s.decoded, w->s.raw.data, w->s.raw.length) &&
           wt_buf_ensure(&w->s.decoded, 0);
}

int open_link(walker *w, const char *tag, uint64_t n) {
    page_walk *walk = w->walk;
    page_slice href;
    // Notes' markers and back links ("#cite_...") stay as the notes pass wrote them, and so do
    // the links of images to their files' pages (no links of the page's).
    page_slice link_class = {0, 0};
    bool file_page =
        attribute_value(tag, n, WT_LITERAL("class"), &link_class) &&
        starts_with(tag + link_class.offset, link_class.length, WT_LITERAL("mw-file-description"));
    bool internal = !file_page && attribute_value(tag, n, WT_LITERAL("href"), &href) &&
                    !starts_with(tag + href.offset, href.length, WT_LITERAL("http")) &&
                    !(href.length != 0 && tag[href.offset] == '#' &&
                      starts_with(tag + href.offset + 1, href.length - 1, k_note_id_prefix)) &&
                    (starts_with(tag + href.offset, href.length, WT_LITERAL("/wiki/")) ||
                     starts_with(tag + href.offset, href.length, WT_LITERAL("#")));
    if (!internal) {
        if (walk->body == nullptr || walk->text) return 1;
        return append_without_markers(walk->body, tag, n);
    }
    bool fragment = tag[href.offset] == '#';
    page_slice target = {href.offset + (fragment ? 0 : 6), href.length - (fragment ? 0 : 6)};
    if (!decode_value(w, tag, target)) return 0;
    // A page of another wiki is an external link: not in the metadata's links.
    interwiki_link other_wiki;
    if (!fragment && read_interwiki_target(walk->state->config, w->s.decoded.data,
                                           w->s.decoded.length, &other_wiki)) {
        if (walk->body == nullptr || walk->text) return 1;
        return append_interwiki_open(walk->body, other_wiki);
    }
    // The metadata's target reads as written: the URL form's '_' back to spaces.
    if (walk->collect) {
        wt_buf_reset(&w->s.link_target);
        if (!wt_buf_append(&w->s.link_target, w->s.decoded.data, w->s.decoded.length)) return 0;
        char *as_written = w->s.link_target.data;
        for (uint64_t i = 0, end = w->s.link_target.length; i < end; ++i)
            if (as_written[i] == '_') as_written[i] = ' ';
        wt_buf_reset(&w->s.link_text);
    }
    w->s.in_link = true;
    if (walk->body == nullptr || walk->text) return 1;
    wt_buf *out = walk->body;
    if (fragment)
        return wt_buf_append_str(out, "<a href=\"") &&
               append_internal_href(out, walk->state->config, w->s.decoded.data,
                                    w->s.decoded.length) &&
               wt_buf_append_str(out, "\">");
    wt_buf *canonical = &w->s.canonical;
    wt_buf_reset(canonical);
    const page_config *config = walk->state->config;
    // The core wrote the target as text, its references kept: the wiki's title reads them.
    wt_buf *title = &w->s.raw;
    wt_buf_reset(title);
    if (!append_decoded_entities(title, w->s.decoded.data, w->s.decoded.length) ||
        !wt_buf_ensure(title, 0) ||
        !append_canonical_target(canonical, config, title->data, title->length))
        return 0;
    page_link_kind kind = page_link_kind_of(config, canonical->data, canonical->length, title);
    return !title->failed &&
           append_page_link_open(out, config, canonical->data, canonical->length, kind);
}

int close_link(walker *w) {
    if (!w->s.in_link) return 1;
    w->s.in_link = false;
    return !w->walk->collect || append_json_pair(&w->walk->links_json, "target", w->s.link_target,
                                                 "text", w->s.link_text);
}

// The id of a heading written as an HTML tag (the core's own headings carry theirs): the anchor
// of the text it shows, up to the next closing heading tag, as the wiki reads it. A heading tag
// inside it ends it too, so that no text is read for two ids.
int html_heading_id(walker *w, const char *tag, uint64_t n, wt_buf *id) {
    uint64_t from = static_cast<uint64_t>(tag - w->s.piece) + n;
    uint64_t end =
        find_closer(w->s.piece, w->s.piece_length, &w->s.heading_end, from, WT_LITERAL("</h"));
    const char *html = w->s.piece;
    uint64_t length = w->s.piece_length;
    uint64_t inner = find_closer(html, length, &w->s.heading_start, from, WT_LITERAL("<h"));
    while (inner < end && !(inner + 2 < length && html[inner + 2] >= '1' && html[inner + 2] <= '6'))
        inner = find_closer(html, length, &w->s.heading_start, inner + 1, WT_LITERAL("<h"));
    if (inner < end) end = inner;
    wt_buf *anchor = &w->s.base;
    wt_buf_reset(anchor);
    return append_heading_anchor(w->s.piece + from, end - from, anchor) &&
           append_without_markers(id, anchor->data, anchor->length);
}

int open_heading(walker *w, const char *tag, uint64_t n, int level) {
    page_walk *walk = w->walk;
    page_slice id_value = {0, 0};
    bool has_id = attribute_value(tag, n, WT_LITERAL("id"), &id_value);
    wt_buf_reset(&w->s.id);
    if (!(has_id ? append_without_markers(&w->s.id, tag + id_value.offset, id_value.length)
                 : html_heading_id(w, tag, n, &w->s.id)) ||
        !unique_id(w, &w->s.id))
        return 0;
    wt_buf_reset(&w->s.heading_text);
    w->s.in_heading = true;
    w->s.heading_level = level;
    if (walk->body == nullptr) return 1;
    if (walk->text) return text_block(walk, 2);
    char open[8] = {'<', 'h', static_cast<char>('0' + level), ' ', 'i', 'd', '=', '"'};
    // An HTML heading keeps the attributes it was written with after the id.
    return wt_buf_append(walk->body, open, 8) &&
           wt_buf_append(walk->body, w->s.id.data, w->s.id.length) &&
           (has_id ? wt_buf_append_str(walk->body, "\">")
                   : wt_buf_append_char(walk->body, '"') &&
                         append_without_markers(walk->body, tag + 3, n - 3));
}

int close_heading(walker *w) {
    if (!w->s.in_heading) return 1;
    w->s.in_heading = false;
    if (!w->walk->collect) return 1;
    wt_buf *json = &w->walk->headings_json;
    // The id is attribute text; the anchor is the text it stands for ("A_&amp;_B" is "A_&_B").
    wt_buf *anchor = &w->s.raw;
    wt_buf_reset(anchor);
    return append_decoded_entities(anchor, w->s.id.data, w->s.id.length) &&
           (json->length == 0 || wt_buf_append_char(json, ',')) &&
           wt_buf_append_str(json, "{\"level\":") &&
           wt_buf_append_uint(json, static_cast<uint64_t>(w->s.heading_level)) &&
           wt_buf_append_str(json, ",\"text\":\"") &&
           wt_buf_append_json_escaped(json, w->s.heading_text.data, w->s.heading_text.length) &&
           wt_buf_append_str(json, "\",\"anchor\":\"") &&
           wt_buf_append_json_escaped(json, anchor->data, anchor->length) &&
           wt_buf_append_str(json, "\"}");
}

// A span the core let through with a construct's marker in an attribute value. The core judged
// the value with the marker standing in it; without it the halves join ("posi<ref/>tion" reads
// "position"), so the tag is judged again as it will be written, by the core's own rule. A span
// it refuses then is written without attributes.
bool allowed_without_markers(walker *w, const char *tag, uint64_t n) {
    wt_buf *raw = &w->s.raw;
    wt_buf_reset(raw);
    uint64_t matched = 0;
    return append_without_markers(raw, tag, n) &&
           match_allowed_tag(raw->data, raw->length, &matched) && matched == raw->length;
}

bool is_name_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_attribute_space(char c) { return c == ' ' || c == '\t'; }

bool is_unquoted_value_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// The first id attribute of a "<span …>" the core passed (names in any case, values quoted with
// either quote or bare): the whole `"value"` in *token, the value inside it in *value.
bool span_id(const char *tag, uint64_t n, page_slice *token, page_slice *value) {
    uint64_t i = 5;  // past "<span"
    for (;;) {
        while (i < n && is_attribute_space(tag[i])) ++i;
        uint64_t name = i;
        while (i < n && ((tag[i] | 0x20) >= 'a' && (tag[i] | 0x20) <= 'z')) ++i;
        bool is_id = i - name == 2 && (tag[name] | 0x20) == 'i' && (tag[name + 1] | 0x20) == 'd';
        while (i < n && is_attribute_space(tag[i])) ++i;
        if (i == name || i >= n || tag[i] != '=') return false;
        ++i;
        while (i < n && is_attribute_space(tag[i])) ++i;
        if (i >= n) return false;
        uint64_t start = i, value_start, value_end;
        if (tag[i] == '"' || tag[i] == '\'') {
            const void *close = std::memchr(tag + i + 1, tag[i], n - i - 1);
            if (close == nullptr) return false;
            value_start = i + 1;
            value_end = static_cast<uint64_t>(static_cast<const char *>(close) - tag);
            i = value_end + 1;
        } else {
            while (i < n && is_unquoted_value_byte(tag[i])) ++i;
            value_start = start;
            value_end = i;
        }
        if (is_id) {
            *token = {start, i - start};
            *value = {value_start, value_end - value_start};
            return true;
        }
    }
}

// A span as the core wrote it, unless its id is one a note holds: that id is made unique as a
// heading's would be.
int write_span(walker *w, const char *tag, uint64_t n) {
    wt_buf *out = w->walk->body;
    if (std::memchr(tag, k_placeholder_byte, n) != nullptr && !allowed_without_markers(w, tag, n))
        return w->s.raw.failed ? 0 : wt_buf_append_str(out, "<span>");
    page_slice token, value;
    bool taken = false;
    if (span_id(tag, n, &token, &value)) {
        if (!decode_value(w, tag, value)) return 0;
        taken = is_note_id(w->walk, w->s.decoded.data, w->s.decoded.length);
    }
    if (!taken) return append_without_markers(out, tag, n);
    wt_buf &id = w->s.span_id;
    wt_buf_reset(&id);
    return wt_buf_append(&id, w->s.decoded.data, w->s.decoded.length) && unique_id(w, &id) &&
           append_without_markers(out, tag, token.offset) && wt_buf_append_char(out, '"') &&
           wt_buf_append_html_escaped(out, id.data, id.length) && wt_buf_append_char(out, '"') &&
           append_without_markers(out, tag + token.offset + token.length,
                                  n - token.offset - token.length);
}

int write_tag(walker *w, const char *tag, uint64_t n, const char *name, uint64_t name_length,
              bool closing) {
    page_walk *walk = w->walk;
    if (walk->body == nullptr) return 1;
    if (walk->text) return text_tag(walk, name, name_length, closing);
    if (std::memchr(tag, k_placeholder_byte, n) == nullptr)
        return wt_buf_append(walk->body, tag, n);
    return append_without_markers(walk->body, tag, n);
}

int walk_tag(walker *w, const char *tag, uint64_t n) {
    page_walk *walk = w->walk;
    bool closing = n > 1 && tag[1] == '/';
    uint64_t name_start = closing ? 2 : 1, name_end = name_start;
    while (name_end < n && is_name_byte(tag[name_end])) ++name_end;
    const char *name = tag + name_start;
    uint64_t name_length = name_end - name_start;
    bool heading = name_length == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
    if (name_length == 1 && name[0] == 'a') {
        // A link inside a link (a URL in a link's text, a citation's title in a link) would
        // split the outer one: the inner shows its text only.
        if (!closing) {
            if (w->s.open_links++ != 0) return 1;
            w->s.markers_from = w->s.later_markers.size();
            return open_link(w, tag, n);
        }
        if (w->s.open_links > 1) {
            --w->s.open_links;
            return 1;
        }
        bool outermost = w->s.open_links == 1;
        w->s.open_links = 0;
        return close_link(w) && write_tag(w, tag, n, name, name_length, closing) &&
               (!outermost || emit_later_markers(w));
    }
    if (heading && !closing) return open_heading(w, tag, n, name[1] - '0');
    if (heading && !close_heading(w)) return 0;
    if (!closing && walk->body != nullptr && !walk->text && starts_with(tag, n, k_span_open))
        return write_span(w, tag, n);
    return write_tag(w, tag, n, name, name_length, closing);
}

// "<p>" + a block's marker + "</p>": the block replaces the whole paragraph.
uint64_t block_paragraph(walker *w, const char *html, uint64_t length, uint64_t i) {
    if (!starts_with(html + i, length - i, WT_LITERAL("<p>")) || i + 3 >= length ||
        html[i + 3] != k_placeholder_byte)
        return 0;
    uint64_t end;
    uint64_t index = read_marker(html, length, i + 3, &end);
    page_state *state = w->walk->state;
    if (index == k_no_placeholder || index >= state->placeholders.size() ||
        state->placeholder_roles[index] != placeholder_role::block ||
        !starts_with(html + end, length - end, WT_LITERAL("</p>")))
        return 0;
    if (!emit_placeholder(w, index)) return UINT64_MAX;
    return end + 4 - i;
}

// Whether the tag at p is one the walk rewrites or reads: a link or a heading, opening or closing,
// or a span with attributes (its id may be a note's).
bool is_walked_tag(const char *p, uint64_t n) {
    if (starts_with(p, n, k_span_open)) return true;
    if (n < 3) return false;
    uint64_t k = p[1] == '/' ? 2 : 1;
    if (k + 1 >= n) return false;
    char c = p[k], next = p[k + 1];
    return (c == 'a' && (next == ' ' || next == '>')) || (c == 'h' && next >= '1' && next <= '6');
}

// Whether the '<' at html[i] may start a tag the walk reads: a link, a heading, a span with
// attributes, or a paragraph that holds a block placeholder. Any other tag is copied as it is.
bool may_be_walked(const char *html, uint64_t length, uint64_t i) {
    char c = i + 1 < length ? html[i + 1] : '\0';
    if (c == '/') c = i + 2 < length ? html[i + 2] : '\0';
    if (c == 'p') return i + 3 < length && html[i + 3] == k_placeholder_byte;
    if (c == 's') return starts_with(html + i, length - i, k_span_open);
    return c == 'a' || c == 'h';
}

int walk_html_of(walker *w, const char *html, uint64_t length) {
    page_walk *walk = w->walk;
    // HTML out: bytes the walk leaves as they are are copied in one go, from `pending` on.
    const bool copying = walk->body != nullptr && !walk->text;
    uint64_t pending = 0;
    uint64_t skipped_from = 0;  // no marker was met before this
    auto flush = [&](uint64_t upto) {
        int ok = !copying || wt_buf_append(walk->body, html + pending, upto - pending);
        pending = upto;
        return ok;
    };
    for (uint64_t i = 0; i < length;) {
        bool collecting = walk->collect && (w->s.in_link || w->s.in_heading);
        uint64_t run = walk->text
                           ? find_first_of<'<', '&', k_placeholder_byte, '\n'>(html, i, length)
                       : collecting ? find_first_of<'<', '&', k_placeholder_byte>(html, i, length)
                                    : find_first_of<'<', k_placeholder_byte>(html, i, length);
        if (run > i &&
            !(copying ? collect_text(w, html + i, run - i) : emit_text(w, html + i, run - i)))
            return 0;
        i = run;
        if (i >= length) break;
        char c = html[i];
        if (c == '<' && copying && !collecting && !may_be_walked(html, length, i)) {
            ++i;  // left as it is: copied with what follows
            continue;
        }
        if (c == k_placeholder_byte && copying && !collecting) {
            // A marker inside a tag the walk skipped (an allow-listed span's attribute): the tag
            // is written without it.
            uint64_t from = pending > skipped_from ? pending : skipped_from;
            const void *lt = memrchr(html + from, '<', i - from);
            const void *gt = memrchr(html + from, '>', i - from);
            if (lt != nullptr && (gt == nullptr || gt < lt)) {
                uint64_t start = static_cast<uint64_t>(static_cast<const char *>(lt) - html);
                uint64_t end = tag_end(html, length, start);
                if (!flush(start) || !walk_tag(w, html + start, end - start)) return 0;
                i = pending = skipped_from = end;
                continue;
            }
        }
        if (c == '<') {
            if (i + 3 < length && html[i + 1] == 'p' && html[i + 3] == k_placeholder_byte) {
                if (!flush(i)) return 0;
                uint64_t block = block_paragraph(w, html, length, i);
                if (block == UINT64_MAX) return 0;
                if (block != 0) {
                    i += block;
                    pending = i;
                    continue;
                }
            }
            uint64_t end = tag_end(html, length, i);
            bool as_is = copying && !is_walked_tag(html + i, end - i) &&
                         std::memchr(html + i, k_placeholder_byte, end - i) == nullptr;
            if (!as_is && (!flush(i) || !walk_tag(w, html + i, end - i))) return 0;
            i = end;
            if (!as_is) pending = i;
        } else if (c == '&') {
            uint64_t n = entity_length(html + i, length - i);
            wt_buf *decoded = &w->s.decoded;
            wt_buf_reset(decoded);
            int ok = append_decoded_entities(decoded, html + i, n) &&
                     collect_text(w, decoded->data, decoded->length);
            if (ok && walk->body != nullptr && walk->text)
                ok = text_append(walk, decoded->data, decoded->length);
            if (!ok) return 0;
            i += n;
        } else if (c == '\n') {
            if (walk->body != nullptr && !text_newline(walk)) return 0;
            if (!collect_text(w, " ", 1)) return 0;
            ++i;
        } else {
            if (!flush(i)) return 0;
            uint64_t end;
            uint64_t index = read_marker(html, length, i, &end);
            if (index != k_no_placeholder && !emit_placeholder(w, index)) return 0;
            i = end;
            pending = skipped_from = i;
        }
    }
    return flush(length);
}

// A placeholder's HTML is walked inside the HTML around it: each keeps its own piece.
int walk_piece(walker *w, const char *html, uint64_t length) {
    const char *outer = w->s.piece;
    uint64_t outer_length = w->s.piece_length;
    closer_memo outer_end = w->s.heading_end, outer_start = w->s.heading_start;
    w->s.piece = html;
    w->s.piece_length = length;
    w->s.heading_end = {};
    w->s.heading_start = {};
    int ok = walk_html_of(w, html, length);
    w->s.piece = outer;
    w->s.piece_length = outer_length;
    w->s.heading_end = outer_end;
    w->s.heading_start = outer_start;
    return ok;
}

}  // namespace

void begin_walk(page_walk *walk, page_state *state, wt_buf *body, bool text, bool collect) {
    std::memset(static_cast<void *>(walk), 0, sizeof *walk);
    walk->state = state;
    walk->body = body;
    walk->text = text;
    walk->collect = collect;
    walk->at_start = true;
}

int walk_html(page_walk *walk, const char *html, uint64_t length) {
    walker w = {walk, {}};
    int ok = walk_piece(&w, html, length);
    if (ok && w.s.in_link) ok = close_link(&w);
    // Markers of a link the HTML never closed are not lost.
    w.s.open_links = 0;
    w.s.markers_from = 0;
    if (ok) ok = emit_later_markers(&w);
    w.s.later_markers.release();
    wt_buf_free(&w.s.span_id);
    wt_buf_free(&w.s.raw);
    wt_buf_free(&w.s.decoded);
    wt_buf_free(&w.s.base);
    wt_buf_free(&w.s.key);
    wt_buf_free(&w.s.id);
    wt_buf_free(&w.s.link_target);
    wt_buf_free(&w.s.canonical);
    wt_buf_free(&w.s.link_text);
    wt_buf_free(&w.s.heading_text);
    if (walk->bases.any_failed() || walk->next_suffix.failed || walk->ids.any_failed() ||
        walk->note_ids.any_failed())
        ok = 0;
    return ok;
}

void end_walk(page_walk *walk) {
    wt_buf_free(&walk->links_json);
    wt_buf_free(&walk->headings_json);
    walk->bases.release();
    walk->next_suffix.release();
    walk->ids.release();
    walk->note_ids.release();
}
