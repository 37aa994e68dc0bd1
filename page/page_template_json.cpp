// page_template_json.cpp - the calls of a page, split by the template tree, as JSON: each
// parameter's value with its plain text, its links and the calls nested in it.
#include "page_template_json.h"

#include <array>

#include "page_limits.h"
#include "page_magic.h"
#include "page_state.h"
#include "page_templates.h"
#include "wt_page_contract.h"

namespace {

constexpr const char *k_infobox_prefixes[] = {"infobox", "taxobox", "ficha", "info/"};

bool has_prefix(const char *p, uint64_t n, const char *prefix) {
    uint64_t k = std::strlen(prefix);
    if (n < k) return false;
    return equal_folded(p, prefix, k);
}

bool is_infobox(const char *normal, uint64_t n, const page_config *config) {
    for (const char *prefix : k_infobox_prefixes)
        if (has_prefix(normal, n, prefix)) return true;
    for (size_t i = 0; i < config->infobox_names.count; ++i)
        if (has_prefix(normal, n, config->infobox_names.words[i])) return true;
    return false;
}

// Bytes the text output copies as they are, wherever they stand, with the exceptions
// is_plain_text checks.
constexpr std::array<bool, 256> make_plain_bytes() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
    for (char c : {' ', ',', '.', '(',  ')', '-', '/', '%', '+', ':', '?', '=',
                   '!', '@', '"', '\'', '_', '~', ';', '#', '*', '$', '^'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr auto k_plain_bytes = make_plain_bytes();

// Bytes that mean something at a line's start.
bool starts_markup(char c) {
    return c == ' ' || c == '-' || c == '+' || c == ':' || c == ';' || c == '*' || c == '#' ||
           c == '=' || c == '!';
}

}  // namespace

bool is_plain_text(const char *p, uint64_t n) {
    if (n == 0) return true;
    if (starts_markup(p[0]) || p[n - 1] == ' ') return false;
    for (uint64_t i = 0; i < n; ++i) {
        char c = p[i];
        if (!k_plain_bytes[static_cast<unsigned char>(c)]) return false;
        // Runs that are markup: spaces collapse, '' and ''' are emphasis, __X__ a switch, ~~~ a
        // signature.
        if (i + 1 < n && p[i + 1] == c && (c == ' ' || c == '\'' || c == '_' || c == '~'))
            return false;
    }
    return true;
}

namespace {

struct json_writer {
    const char *src;
    const page_config *config;
    value_renderer render_value;
    const template_tree *tree;
    wt_buf *out;
    wt_buf text;
    wt_buf links;
    page_array<uint64_t> children;  // scratch: a node's direct children, as a stack of runs
    bool too_big;
};

int write_call(json_writer *w, uint64_t node, uint64_t depth);

// Whether the value is one call, white space aside, that the page does not show (any but the
// formatting words): its text is empty and it shows no links.
bool is_one_hidden_call(const json_writer *w, page_slice value, uint64_t from, uint64_t to) {
    if (to != from + 1) return false;
    const template_node &child = w->tree->nodes[w->children[from]];
    uint64_t start = value.offset, end = value.offset + value.length;
    while (start < child.open && is_wiki_space(w->src[start])) ++start;
    while (end > child.end && is_wiki_space(w->src[end - 1])) --end;
    if (start != child.open || end != child.end) return false;
    const template_part &name = w->tree->parts[child.first_part];
    const char *p = w->src + name.start;
    const void *colon = std::memchr(p, ':', name.end - name.start);
    if (colon == nullptr) return true;
    uint64_t n = static_cast<uint64_t>(static_cast<const char *>(colon) - p);
    while (n != 0 && is_wiki_space(p[n - 1])) --n;
    while (n != 0 && is_wiki_space(*p)) ++p, --n;
    return formatting_word(p, n) < 0;
}

// The value's plain text and links, then its nested calls (children[from, to), in order).
int write_value(json_writer *w, page_slice value, uint64_t from, uint64_t to, uint64_t depth) {
    const char *p = w->src + value.offset;
    wt_buf_reset(&w->text);
    wt_buf_reset(&w->links);
    int ok = 1;
    if (is_plain_text(p, value.length))
        ok = wt_buf_append(&w->text, p, value.length);
    else if (!is_one_hidden_call(w, value, from, to) && value.length != 0)
        ok = w->render_value(p, value.length, w->config, &w->text, &w->links);
    uint64_t n = w->text.length;
    while (n != 0 && (w->text.data[n - 1] == '\n' || w->text.data[n - 1] == ' ')) --n;
    ok = ok && wt_buf_append_str(w->out, ",\"wikitext\":") &&
         wt_buf_append_json_string(w->out, p, value.length) &&
         wt_buf_append_str(w->out, ",\"text\":") &&
         wt_buf_append_json_string(w->out, w->text.data, n) &&
         wt_buf_append_str(w->out, ",\"links\":[") &&
         wt_buf_append(w->out, w->links.data, w->links.length) &&
         wt_buf_append_str(w->out, "],\"templates\":[");
    for (uint64_t i = from; ok && i < to; ++i)
        ok = (i == from || wt_buf_append_char(w->out, ',')) &&
             write_call(w, w->children[i], depth + 1);
    return ok && wt_buf_append_char(w->out, ']');
}

int write_call(json_writer *w, uint64_t node, uint64_t depth) {
    if (w->out->length > WTPAGE_TEMPLATES_JSON_CAP) {
        w->too_big = true;
        return 0;
    }
    const template_tree &tree = *w->tree;
    template_call call;
    if (!read_template_call(w->src, tree, node, &call)) {
        call.release();
        return 0;
    }
    const char *name = w->src + call.name.offset;
    char normal[k_longest_title];
    uint64_t n = 0;
    bool function = call.kind == template_kind::function;
    if (function) {
        for (; n < call.name.length && n < sizeof normal; ++n) normal[n] = ascii_lower(name[n]);
    } else {
        n = normalise_template_name(name, call.name.length, normal, sizeof normal);
    }
    const char *normalized = n != 0 ? normal : name;
    if (n == 0) n = call.name.length;
    int ok =
        wt_buf_append_str(w->out, "{\"name\":") &&
        wt_buf_append_json_string(w->out, name, call.name.length) &&
        wt_buf_append_str(w->out, ",\"normalized\":") &&
        wt_buf_append_json_string(w->out, normalized, n) &&
        wt_buf_append_str(w->out, function ? ",\"kind\":\"function\"" : ",\"kind\":\"template\"") &&
        wt_buf_append_str(w->out, !function && is_infobox(normalized, n, w->config)
                                      ? ",\"infobox\":true"
                                      : ",\"infobox\":false") &&
        wt_buf_append_str(w->out, ",\"params\":[");
    // The direct children that are calls, in document order, pushed on the scratch stack.
    uint64_t base = w->children.size();
    if (depth + 1 < WTPAGE_TEMPLATES_DEPTH) {
        for (uint64_t i = node; i > tree.nodes[node].descendants; i = tree.before(i - 1))
            if (tree.nodes[i - 1].width == 2) ok = ok && w->children.push(i - 1);
        for (uint64_t a = base, b = w->children.size(); a + 1 < b; ++a, --b) {
            uint64_t t = w->children[a];
            w->children[a] = w->children[b - 1];
            w->children[b - 1] = t;
        }
    }
    uint64_t next = base, end = w->children.size();
    for (uint64_t a = 0; ok && a < call.args.size(); ++a) {
        const template_arg &arg = call.args[a];
        uint64_t value_end = arg.value.offset + arg.value.length;
        // Children before this value sit in a name: they belong to no value.
        while (next < end && tree.nodes[w->children[next]].open < arg.value.offset) ++next;
        uint64_t from = next;
        while (next < end && tree.nodes[w->children[next]].end <= value_end) ++next;
        ok = (a == 0 || wt_buf_append_char(w->out, ',')) && wt_buf_append_str(w->out, "{\"name\":");
        if (ok && arg.number != 0) {
            ok = wt_buf_append_char(w->out, '"') && wt_buf_append_uint(w->out, arg.number) &&
                 wt_buf_append_char(w->out, '"');
        } else if (ok) {
            ok = wt_buf_append_json_string(w->out, w->src + arg.name.offset, arg.name.length);
        }
        ok = ok && write_value(w, arg.value, from, next, depth) && wt_buf_append_char(w->out, '}');
    }
    w->children.bytes.length = base * sizeof(uint64_t);
    call.release();
    return ok && wt_buf_append_str(w->out, "]}");
}

}  // namespace

int append_templates_json(const char *src, uint64_t length, const page_config *config,
                          value_renderer render_value, wt_buf *out) {
    template_tree tree;
    json_writer w = {src, config, render_value, &tree, out, {}, {}, {}, false};
    // About the page's size at once: growing a big block by doubling costs copies and faults.
    int ok = wt_buf_ensure(out, length + 64) && split_templates(src, 0, length, &tree) &&
             wt_buf_append_char(out, '[');
    // The outermost calls, found last to first, written first to last.
    uint64_t roots = 0;
    for (uint64_t i = tree.nodes.size(); ok && i != 0; i = tree.before(i - 1))
        if (tree.nodes[i - 1].width == 2) ok = w.children.push(i - 1), ++roots;
    for (uint64_t k = 0; ok && k < roots; ++k)
        ok = (k == 0 || wt_buf_append_char(out, ',')) &&
             write_call(&w, w.children[roots - 1 - k], 0);
    ok = ok && wt_buf_append_char(out, ']') && out->length <= WTPAGE_TEMPLATES_JSON_CAP;
    if (out->length > WTPAGE_TEMPLATES_JSON_CAP) w.too_big = true;
    tree.release();
    wt_buf_free(&w.text);
    wt_buf_free(&w.links);
    w.children.release();
    if (ok) return WTPAGE_OK;
    return w.too_big ? WTPAGE_ERROR_LIMIT : WTPAGE_ERROR_MEMORY;
}
