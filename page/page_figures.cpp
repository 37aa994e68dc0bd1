// page_figures.cpp - files, galleries and image maps as the wiki shows them: a thumbnail or frame
// as <figure> with its caption in <figcaption>, an image aligned left, right, center or none as a
// <figure> without one, any other inline as <span>; a gallery as a <ul> of figures. The caption
// renders through the page's own emission, so its links, emphasis and references count where
// they stand; alt and title texts are the plain text of their wikitext. Classes and typeof follow
// the wiki's media markup (mw-halign-right, mw:File/Thumb), so its style sheets apply.
#include "page_figures.h"

#include "page_limits.h"
#include "page_links.h"
#include "page_md5.h"
#include "page_tags.h"
#include "page_titles.h"
#include "page_url.h"
#include "wt_page_contract.h"

namespace {

// The width a thumbnail has when "upright" scales it without a size of its own (Wikipedia's).
constexpr uint64_t k_default_thumb_width = 220;

struct option_word {
    const char *word;
    file_option_kind kind;
    const char *canonical;
};

// The wiki's option words, English and German.
constexpr option_word k_option_words[] = {
    {"thumb", file_option_kind::thumb, nullptr},
    {"thumbnail", file_option_kind::thumb, nullptr},
    {"mini", file_option_kind::thumb, nullptr},
    {"miniatur", file_option_kind::thumb, nullptr},
    {"frame", file_option_kind::frame, nullptr},
    {"framed", file_option_kind::frame, nullptr},
    {"enframed", file_option_kind::frame, nullptr},
    {"gerahmt", file_option_kind::frame, nullptr},
    {"rahmen", file_option_kind::frame, nullptr},
    {"frameless", file_option_kind::frameless, nullptr},
    {"rahmenlos", file_option_kind::frameless, nullptr},
    {"border", file_option_kind::border, nullptr},
    {"left", file_option_kind::halign, "left"},
    {"links", file_option_kind::halign, "left"},
    {"right", file_option_kind::halign, "right"},
    {"rechts", file_option_kind::halign, "right"},
    {"center", file_option_kind::halign, "center"},
    {"centre", file_option_kind::halign, "center"},
    {"zentriert", file_option_kind::halign, "center"},
    {"none", file_option_kind::halign, "none"},
    {"ohne", file_option_kind::halign, "none"},
    {"baseline", file_option_kind::valign, "baseline"},
    {"middle", file_option_kind::valign, "middle"},
    {"sub", file_option_kind::valign, "sub"},
    {"super", file_option_kind::valign, "super"},
    {"top", file_option_kind::valign, "top"},
    {"text-top", file_option_kind::valign, "text-top"},
    {"bottom", file_option_kind::valign, "bottom"},
    {"text-bottom", file_option_kind::valign, "text-bottom"},
    {"upright", file_option_kind::upright, nullptr},
    {"hochkant", file_option_kind::upright, nullptr},
};

// Options with a value, "name=value".
constexpr option_word k_option_prefixes[] = {
    {"upright=", file_option_kind::upright, nullptr},
    {"hochkant=", file_option_kind::upright, nullptr},
    {"link=", file_option_kind::link, nullptr},
    {"verweis=", file_option_kind::link, nullptr},
    {"alt=", file_option_kind::alt, nullptr},
    {"alternativtext=", file_option_kind::alt, nullptr},
    {"class=", file_option_kind::css_class, nullptr},
    {"thumb=", file_option_kind::thumb, nullptr},
    {"thumbnail=", file_option_kind::thumb, nullptr},
    {"mini=", file_option_kind::thumb, nullptr},
    {"page=", file_option_kind::ignored, nullptr},
    {"seite=", file_option_kind::ignored, nullptr},
    {"lang=", file_option_kind::ignored, nullptr},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of digits as a number, or 0 when it is empty, holds anything else or is too large.
uint64_t dimension(const char *p, uint64_t n) {
    uint64_t value = 0;
    for (uint64_t i = 0; i < n; ++i) {
        if (!is_digit(p[i])) return 0;
        value = value * 10 + static_cast<uint64_t>(p[i] - '0');
        if (value > k_largest_image_dimension) return 0;
    }
    return value;
}

// "200px", "x100px", "200x100px" (spaces before "px" allowed): width and height, 0 when absent.
bool read_size(const char *p, uint64_t n, uint64_t *width, uint64_t *height) {
    if (n < 3 || !equals_word(p + n - 2, 2, "px")) return false;
    n -= 2;
    while (n != 0 && p[n - 1] == ' ') --n;
    const void *x = std::memchr(p, 'x', n);
    uint64_t w_length = x != nullptr ? static_cast<uint64_t>(static_cast<const char *>(x) - p) : n;
    *width = dimension(p, w_length);
    *height = x != nullptr ? dimension(p + w_length + 1, n - w_length - 1) : 0;
    bool width_ok = w_length == 0 || *width != 0;
    bool height_ok = x == nullptr || *height != 0;
    return width_ok && height_ok && (*width != 0 || *height != 0);
}

// "0.75", "1", ".5": thousandths, 0 when it is no positive number.
uint64_t read_factor(const char *p, uint64_t n) {
    uint64_t whole = 0, thousandths = 0, scale = 100;
    uint64_t i = 0;
    for (; i < n && is_digit(p[i]) && whole < 1000; ++i)
        whole = whole * 10 + static_cast<uint64_t>(p[i] - '0');
    if (i < n && p[i] == '.') ++i;
    for (; i < n && is_digit(p[i]); ++i, scale /= 10)
        thousandths += scale * static_cast<uint64_t>(p[i] - '0');
    if (i != n || whole >= 1000) return 0;
    return whole * 1000 + thousandths;
}

// What a file's parts say, the last of each kind winning as on the wiki.
struct file_spec {
    page_slice name;                                      // source range of the first part
    file_option_kind format = file_option_kind::caption;  // caption: no frame format given
    const char *halign = nullptr;
    const char *valign = nullptr;
    bool border = false;
    uint64_t width = 0, height = 0;
    uint64_t upright = 0;  // thousandths; 0: none
    bool has_alt = false, has_link = false;
    wt_buf alt = {}, link = {}, classes = {};  // visible text of the values
    bool has_caption = false;
    page_slice caption = {0, 0};  // source range
    void release() {
        wt_buf_free(&alt);
        wt_buf_free(&link);
        wt_buf_free(&classes);
    }
};

struct media_writer {
    page_state *state;
    emit_cursors *at;
    uint8_t base;
    wt_buf *out;
    wt_buf visible;  // scratch: a part's visible text
};

bool visible(const media_writer *w, uint64_t i) { return w->state->removed[i] == w->base; }

// The visible bytes of src[from, to), trimmed, into w->visible.
int read_visible(media_writer *w, uint64_t from, uint64_t to) {
    wt_buf_reset(&w->visible);
    const char *src = w->state->src;
    for (uint64_t i = from; i < to;) {
        uint64_t run = i;
        while (run < to && visible(w, run)) ++run;
        if (!wt_buf_append(&w->visible, src + i, run - i)) return 0;
        while (run < to && !visible(w, run)) ++run;
        i = run;
    }
    const char *p = w->visible.data;
    uint64_t n = w->visible.length;
    trim_both(&p, &n);
    uint64_t skip = n != 0 ? static_cast<uint64_t>(p - w->visible.data) : 0;
    if (skip != 0) std::memmove(w->visible.data, p, n);
    w->visible.length = n;
    return wt_buf_ensure(&w->visible, 0);
}

int set_value(wt_buf *value, const wt_buf &part, uint64_t from) {
    wt_buf_reset(value);
    return wt_buf_append(value, part.data + from, part.length - from) && wt_buf_ensure(value, 0);
}

int apply_option(media_writer *w, file_spec *f, page_slice part) {
    if (!read_visible(w, part.offset, part.offset + part.length)) return 0;
    const wt_buf &text = w->visible;
    file_option option = read_file_option(text.data, text.length);
    switch (option.kind) {
        case file_option_kind::caption:
            if (text.length == 0) return 1;  // an empty part is no caption
            f->has_caption = true;
            f->caption = part;
            return 1;
        case file_option_kind::thumb:
        case file_option_kind::frame:
        case file_option_kind::frameless: f->format = option.kind; return 1;
        case file_option_kind::border: f->border = true; return 1;
        case file_option_kind::halign: f->halign = option.word; return 1;
        case file_option_kind::valign: f->valign = option.word; return 1;
        case file_option_kind::size:
            read_size(text.data, text.length, &f->width, &f->height);
            return 1;
        case file_option_kind::upright: {
            uint64_t factor = option.value == 0 ? 750
                                                : read_factor(text.data + option.value,
                                                              text.length - option.value);
            if (factor != 0) f->upright = factor;
            return 1;
        }
        case file_option_kind::alt:
            f->has_alt = true;
            return set_value(&f->alt, text, option.value);
        case file_option_kind::link:
            f->has_link = true;
            return set_value(&f->link, text, option.value);
        case file_option_kind::css_class: return set_value(&f->classes, text, option.value);
        case file_option_kind::ignored: return 1;
    }
    return 1;
}

// Splits src[from, to) at the bars outside nested links and templates (visible bytes only): the
// first part is the name, the others options or captions.
int read_file_spec(media_writer *w, uint64_t from, uint64_t to, file_spec *f) {
    const char *src = w->state->src;
    int links = 0, braces = 0;
    uint64_t part_start = from;
    bool first = true;
    for (uint64_t i = from; i <= to; ++i) {
        if (i < to && !visible(w, i)) continue;
        char c = i < to ? src[i] : '|';
        bool pair = i + 1 < to && src[i + 1] == c;
        if (c == '[' && pair)
            ++links, ++i;
        else if (c == ']' && pair && links > 0)
            --links, ++i;
        else if (c == '{' && pair)
            ++braces, ++i;
        else if (c == '}' && pair && braces > 0)
            --braces, ++i;
        else if (c == '|' && ((links == 0 && braces == 0) || i == to)) {
            page_slice part = {part_start, i - part_start};
            if (first)
                f->name = part;
            else if (!apply_option(w, f, part))
                return 0;
            first = false;
            part_start = i + 1;
        }
    }
    return 1;
}

// The file's name as the wiki stores it: trimmed, '_' for spaces, runs of them as one, the first
// letter upper-case (ASCII).
int stored_name(const char *p, uint64_t n, wt_buf *out) {
    wt_buf_reset(out);
    bool space = false;
    for (uint64_t i = 0; i < n; ++i) {
        char c = p[i] == ' ' ? '_' : p[i];
        if (c == '_' && (space || out->length == 0)) continue;
        space = c == '_';
        if (!wt_buf_append_char(out, c)) return 0;
    }
    while (out->length != 0 && out->data[out->length - 1] == '_') --out->length;
    if (out->length != 0 && out->data[0] >= 'a' && out->data[0] <= 'z')
        out->data[0] = static_cast<char>(out->data[0] - 'a' + 'A');
    return wt_buf_ensure(out, 0);
}

// The image's address from the options' pattern.
int append_image_src(const page_config *config, const wt_buf &name, wt_buf *out) {
    const char *pattern = config->image_url;
    for (uint64_t i = 0; i < config->image_url_length;) {
        uint64_t field = pattern[i] == '{' ? image_url_field(pattern + i) : 0;
        if (field == 0) {
            uint64_t run = i + 1;
            while (run < config->image_url_length && pattern[run] != '{') ++run;
            if (!wt_buf_append_html_escaped(out, pattern + i, run - i)) return 0;
            i = run;
            continue;
        }
        char hex[32];
        md5_hex(name.data, name.length, hex);
        int ok = 1;
        if (pattern[i + 1] == 'm') {
            ok = wt_buf_append(out, hex, 32);
        } else {
            if (pattern[i + 1] == 'p')
                ok = wt_buf_append(out, hex, 1) && wt_buf_append_char(out, '/') &&
                     wt_buf_append(out, hex, 2) && wt_buf_append_char(out, '/');
            ok = ok && append_url_path(out, name.data, name.length);
        }
        if (!ok) return 0;
        i += field;
    }
    return 1;
}

// Wikitext rendered as the page's inline text, into an empty `html`.
int render_inline(const char *wikitext, uint64_t length, wt_buf *html) {
    render_run run = {rule_set::wiki, false, 0};
    if (length != 0) parse_inline_internal(wikitext, length, html, &run);
    return !html->failed;
}

// The text of inline HTML for an attribute: its tags left out (the text stays escaped, and the
// quotes text may hold raw are escaped too), line breaks as spaces.
int append_attribute_text(const wt_buf &html, wt_buf *out) {
    char quote = 0;
    bool in_tag = false;
    for (uint64_t i = 0; i < html.length; ++i) {
        char c = html.data[i];
        if (in_tag) {
            if (quote != 0 && c == quote)
                quote = 0;
            else if (quote == 0 && (c == '"' || c == '\''))
                quote = c;
            else if (quote == 0 && c == '>')
                in_tag = false;
            continue;
        }
        if (c == '<') {
            in_tag = true;
            continue;
        }
        if (c == k_placeholder_byte) continue;
        int ok = c == '"' ? wt_buf_append_str(out, "&quot;")
                          : wt_buf_append_char(out, c == '\n' || c == '\t' ? ' ' : c);
        if (!ok) return 0;
    }
    return 1;
}

// Plain text of wikitext for an attribute.
int append_plain_text(const char *wikitext, uint64_t length, wt_buf *out) {
    wt_buf html = {};
    int ok = render_inline(wikitext, length, &html) && append_attribute_text(html, out);
    wt_buf_free(&html);
    return ok;
}

bool is_class_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ' ';
}

// The classes of the figure or span: alignment, size, border and the link's own (plain words only).
int append_classes(const file_spec &f, bool block, bool sized, wt_buf *out) {
    wt_buf classes = {};
    auto add = [&classes](const char *a, const char *b) {
        return (classes.length == 0 || wt_buf_append_char(&classes, ' ')) &&
               wt_buf_append_str(&classes, a) && (b == nullptr || wt_buf_append_str(&classes, b));
    };
    int ok = 1;
    if (f.halign != nullptr) ok = add("mw-halign-", f.halign);
    if (ok && f.valign != nullptr && !block) ok = add("mw-valign-", f.valign);
    if (ok && !sized) ok = add("mw-default-size", nullptr);
    if (ok && f.border) ok = add("mw-image-border", nullptr);
    bool plain = f.classes.length <= k_longest_image_class;
    for (uint64_t i = 0; plain && i < f.classes.length; ++i)
        plain = is_class_byte(f.classes.data[i]);
    if (ok && plain && f.classes.length != 0)
        ok = (classes.length == 0 || wt_buf_append_char(&classes, ' ')) &&
             wt_buf_append(&classes, f.classes.data, f.classes.length);
    if (ok && classes.length != 0)
        ok = wt_buf_append_str(out, " class=\"") &&
             wt_buf_append_html_escaped(out, classes.data, classes.length) &&
             wt_buf_append_char(out, '"');
    wt_buf_free(&classes);
    return ok && !classes.failed;
}

bool is_external(const char *p, uint64_t n) {
    static constexpr literal k_schemes[] = {WT_LITERAL("http://"), WT_LITERAL("https://"),
                                            WT_LITERAL("ftp://"), WT_LITERAL("mailto:")};
    for (literal scheme : k_schemes)
        if (n > scheme.length && equals_word(p, scheme.length, scheme.text)) return true;
    return false;
}

// The link around the image: the file's description page by default, link= a page or an
// external URL, an empty link= none. The description link is written as its final href (it is no
// link of the page's); a page link in the core's form, which the last pass rewrites and lists
// (and so the image carries the title, the link none).
int open_image_link(const media_writer *w, const file_spec &f, literal ns, const wt_buf &name,
                    wt_buf *out, bool *linked) {
    *linked = false;
    const wt_buf &link = f.link;
    const char *p = link.data;
    uint64_t n = link.length;
    int ok;
    if (!f.has_link) {
        wt_buf target = {};
        ok = wt_buf_append(&target, ns.text, ns.length) && wt_buf_append_char(&target, ':') &&
             wt_buf_append(&target, name.data, name.length) &&
             wt_buf_append_str(out, "<a href=\"") &&
             append_internal_href(out, w->state->config, target.data, target.length) &&
             wt_buf_append_str(out, "\" class=\"mw-file-description\"");
        ok = ok && !target.failed;
        wt_buf_free(&target);
    } else if (n == 0) {
        return 1;
    } else if (is_external(p, n)) {
        for (uint64_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(p[i]) <= ' ' || p[i] == 0x7F || p[i] == '"' ||
                p[i] == '\'' || p[i] == '<' || p[i] == '>' || p[i] == '`' || p[i] == '\\')
                return 1;  // no URL the core would link either: no link
        ok = wt_buf_append_str(out, "<a href=\"") && wt_buf_append_html_escaped(out, p, n) &&
             wt_buf_append_str(out, "\" class=\"external\" rel=\"nofollow\"");
    } else {
        ok = wt_buf_append_str(out, "<a href=\"/wiki/") && wt_buf_append_wiki_url(out, p, n) &&
             wt_buf_append_char(out, '"');
    }
    *linked = true;
    return ok && wt_buf_append_char(out, '>');
}

// Appends one file's HTML. `ns` names its namespace in the description link; a gallery item is a
// thumbnail of the gallery's size inside its list item.
int append_file(media_writer *w, file_spec &f, literal ns, bool gallery_item, uint64_t item_width,
                uint64_t item_height, bool *block) {
    page_state *state = w->state;
    const page_config *config = state->config;
    wt_buf *out = w->out;
    bool text = config->format == WTPAGE_FORMAT_TEXT;
    wt_buf name = {}, alt = {}, title = {};
    int ok = read_visible(w, f.name.offset, f.name.offset + f.name.length) &&
             stored_name(w->visible.data, w->visible.length, &name);
    bool framed =
        gallery_item || f.format == file_option_kind::thumb || f.format == file_option_kind::frame;
    *block = framed || f.halign != nullptr;
    // Sizes: a frame shows the image as it is; "upright" scales the default thumbnail width.
    uint64_t width = gallery_item ? item_width : f.width,
             height = gallery_item ? item_height : f.height;
    if (f.format == file_option_kind::frame) width = height = 0;
    if (!gallery_item && f.upright != 0 && width == 0 && f.format != file_option_kind::frame)
        width = (k_default_thumb_width * f.upright / 1000 + 5) / 10 * 10;
    // The caption shows under a frame; any other image gives it as its title and default alt,
    // its links still the page's (the metadata lists them with those of captions not shown).
    if (ok && f.has_caption && !framed) {
        wt_buf html = {};
        ok = read_visible(w, f.caption.offset, f.caption.offset + f.caption.length) &&
             render_inline(w->visible.data, w->visible.length, &html) &&
             append_attribute_text(html, &title) &&
             wt_buf_append(&state->unshown_captions, html.data, html.length) &&
             wt_buf_append_char(&state->unshown_captions, '\n');
        wt_buf_free(&html);
    }
    if (ok && f.has_alt)
        ok = append_plain_text(f.alt.data, f.alt.length, &alt);
    else if (ok && !framed)
        ok = wt_buf_append(&alt, title.data, title.length);
    ok = ok && !name.failed && !alt.failed && !title.failed;
    bool image = config->image_url != nullptr;
    // Without an image, the alt text stands in for it (not in plain text, which has the captions).
    bool stand_in = !image && !text && alt.length != 0;
    bool caption = framed && f.has_caption;
    if (!*block && !image && !stand_in) {
        name.length = 0;  // nothing to show
    } else if (ok) {
        const char *type = f.format == file_option_kind::thumb || gallery_item ? "mw:File/Thumb"
                           : f.format == file_option_kind::frame               ? "mw:File/Frame"
                           : f.format == file_option_kind::frameless           ? "mw:File/Frameless"
                                                                               : "mw:File";
        const char *element = *block ? "figure" : "span";
        if (gallery_item) ok = wt_buf_append_str(out, "<li class=\"gallerybox\">");
        ok = ok && wt_buf_append_char(out, '<') && wt_buf_append_str(out, element) &&
             append_classes(f, *block, width != 0 || height != 0, out) &&
             wt_buf_append_str(out, " typeof=\"") && wt_buf_append_str(out, type) &&
             wt_buf_append_str(out, "\">");
        bool linked = false;
        if (ok && (image || stand_in)) ok = open_image_link(w, f, ns, name, out, &linked);
        if (ok && image) {
            ok = wt_buf_append_str(out, "<img src=\"") && append_image_src(config, name, out) &&
                 wt_buf_append_str(out, "\" alt=\"") && wt_buf_append(out, alt.data, alt.length) &&
                 wt_buf_append_char(out, '"');
            if (ok && width != 0 && height != 0)  // a box the image fits in, as on the wiki
                ok = wt_buf_append_str(out, " style=\"max-width:") &&
                     wt_buf_append_uint(out, width) && wt_buf_append_str(out, "px;max-height:") &&
                     wt_buf_append_uint(out, height) && wt_buf_append_str(out, "px\"");
            else if (ok && width != 0)
                ok = wt_buf_append_str(out, " width=\"") && wt_buf_append_uint(out, width) &&
                     wt_buf_append_char(out, '"');
            else if (ok && height != 0)
                ok = wt_buf_append_str(out, " height=\"") && wt_buf_append_uint(out, height) &&
                     wt_buf_append_char(out, '"');
            if (ok && title.length != 0)
                ok = wt_buf_append_str(out, " title=\"") &&
                     wt_buf_append(out, title.data, title.length) && wt_buf_append_char(out, '"');
            ok = ok && wt_buf_append_str(out, " class=\"mw-file-element\">");
        } else if (ok && stand_in) {
            ok = wt_buf_append_str(out, "<span class=\"mw-file-element mw-broken-media\">") &&
                 wt_buf_append(out, alt.data, alt.length) && wt_buf_append_str(out, "</span>");
        }
        if (ok && linked) ok = wt_buf_append_str(out, "</a>");
        if (ok && caption) {
            ok = wt_buf_append_str(out, "<figcaption>") &&
                 render_range_html(state, w->at, f.caption.offset,
                                   f.caption.offset + f.caption.length, w->base, out) &&
                 wt_buf_append_str(out, "</figcaption>");
        }
        ok = ok && wt_buf_append_str(out, "</") && wt_buf_append_str(out, element) &&
             wt_buf_append_char(out, '>') && (!gallery_item || wt_buf_append_str(out, "</li>"));
    }
    wt_buf_free(&name);
    wt_buf_free(&alt);
    wt_buf_free(&title);
    return ok;
}

// The namespace word a link was written with, as its description page is named: "File" for the
// English ones, the others as written.
literal namespace_of(const char *word, uint64_t n) {
    if (equals_word(word, n, "file") || equals_word(word, n, "image")) return WT_LITERAL("File");
    return {word, n};
}

// A line of a gallery or image map: "File:Name.jpg|options|caption"; the namespace may be left
// out. Lines naming another namespace are skipped.
int append_media_line(media_writer *w, uint64_t from, uint64_t to, bool gallery, uint64_t width,
                      uint64_t height, bool *block) {
    const char *src = w->state->src;
    while (from < to && (is_wiki_space(src[from]) || !visible(w, from))) ++from;
    if (from == to) return 1;
    literal ns = WT_LITERAL("File");
    uint64_t p = from;
    while (p < to && p - from < 32 && src[p] != ':' && src[p] != '|' && visible(w, p)) ++p;
    if (p < to && src[p] == ':') {
        uint64_t word_end = p;
        while (word_end > from && (src[word_end - 1] == ' ' || src[word_end - 1] == '_'))
            --word_end;
        if (!is_file_namespace(w->state->config, src + from, word_end - from)) return 1;
        ns = namespace_of(src + from, word_end - from);
        from = p + 1;
    }
    file_spec f;
    int ok = read_file_spec(w, from, to, &f);
    if (ok) ok = append_file(w, f, ns, gallery, width, height, block);
    f.release();
    return ok;
}

// The number of a gallery's "widths=120px" or "heights=120", else 0.
uint64_t gallery_dimension(const char *src, uint64_t from, uint64_t to, const char *name) {
    page_slice value = tag_attribute(src, from, to, name);
    uint64_t n = value.length;
    if (n >= 2 && equals_word(src + value.offset + n - 2, 2, "px")) n -= 2;
    return dimension(src + value.offset, n);
}

int append_gallery(media_writer *w, const replacement &gallery) {
    page_state *state = w->state;
    const char *src = state->src;
    wt_buf *out = w->out;
    uint64_t attributes = gallery.start + 8, attributes_end = gallery.content.offset - 1;
    page_slice mode = tag_attribute(src, attributes, attributes_end, "mode");
    page_slice classes = tag_attribute(src, attributes, attributes_end, "class");
    page_slice caption = tag_attribute(src, attributes, attributes_end, "caption");
    uint64_t width = gallery_dimension(src, attributes, attributes_end, "widths");
    uint64_t height = gallery_dimension(src, attributes, attributes_end, "heights");
    bool plain_mode = mode.length != 0 && mode.length < 32;
    for (uint64_t i = 0; plain_mode && i < mode.length; ++i) {
        char c = src[mode.offset + i];
        plain_mode = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    }
    bool plain_classes = classes.length <= k_longest_image_class;
    for (uint64_t i = 0; plain_classes && i < classes.length; ++i)
        plain_classes = is_class_byte(src[classes.offset + i]) && src[classes.offset + i] != '\n';
    int ok = wt_buf_append_str(out, "<ul class=\"gallery mw-gallery-");
    if (ok && plain_mode) {
        for (uint64_t i = 0; ok && i < mode.length; ++i) {
            char c = src[mode.offset + i];
            ok = wt_buf_append_char(out,
                                    c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
    } else if (ok) {
        ok = wt_buf_append_str(out, "traditional");
    }
    if (ok && plain_classes && classes.length != 0)
        ok = wt_buf_append_char(out, ' ') &&
             wt_buf_append_html_escaped(out, src + classes.offset, classes.length);
    ok = ok && wt_buf_append_str(out, "\">");
    if (ok && caption.length != 0) {
        wt_buf html = {};
        render_run run = {rule_set::wiki, false, 0};
        parse_inline_internal(src + caption.offset, caption.length, &html, &run);
        ok = !html.failed && wt_buf_append_str(out, "<li class=\"gallerycaption\">") &&
             wt_buf_append(out, html.data, html.length) && wt_buf_append_str(out, "</li>");
        wt_buf_free(&html);
    }
    uint64_t end = gallery.content.offset + gallery.content.length;
    for (uint64_t line = gallery.content.offset; ok && line < end;) {
        uint64_t line_end = line;
        while (line_end < end && !(src[line_end] == '\n' && visible(w, line_end))) ++line_end;
        bool block;
        ok = append_media_line(w, line, line_end, true, width, height, &block);
        line = line_end + 1;
    }
    return ok && wt_buf_append_str(out, "</ul>");
}

}  // namespace

file_option read_file_option(const char *p, uint64_t length) {
    for (const option_word &o : k_option_words)
        if (equals_word(p, length, o.word)) return {o.kind, 0, o.canonical};
    for (const option_word &o : k_option_prefixes) {
        uint64_t n = std::strlen(o.word);
        if (length >= n && equals_word(p, n, o.word)) return {o.kind, n, nullptr};
    }
    uint64_t width, height;
    if (read_size(p, length, &width, &height)) return {file_option_kind::size, 0, nullptr};
    return {file_option_kind::caption, 0, nullptr};
}

int append_media_html(page_state *state, emit_cursors *at, const replacement &media, uint8_t base,
                      wt_buf *out, bool *block) {
    media_writer w = {state, at, base, out, {}};
    int ok = 1;
    *block = true;
    if (media.kind == replacement_kind::gallery) {
        ok = append_gallery(&w, media);
    } else if (media.kind == replacement_kind::image_map) {
        uint64_t end = media.content.offset + media.content.length;
        ok = append_media_line(&w, media.content.offset, end, false, 0, 0, block);
    } else {
        // The namespace word: from after "[[" (and any blanks) to the colon content follows.
        uint64_t word = media.start + 2, colon = media.content.offset - 1;
        while (word < colon && (state->src[word] == ' ' || state->src[word] == '_')) ++word;
        uint64_t word_end = colon;
        while (word_end > word &&
               (state->src[word_end - 1] == ' ' || state->src[word_end - 1] == '_'))
            --word_end;
        file_spec f;
        ok = read_file_spec(&w, media.content.offset, media.content.offset + media.content.length,
                            &f) &&
             append_file(&w, f, namespace_of(state->src + word, word_end - word), false, 0, 0,
                         block);
        f.release();
    }
    wt_buf_free(&w.visible);
    return ok;
}
