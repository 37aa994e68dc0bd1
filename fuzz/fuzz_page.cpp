// fuzz_page.cpp - libFuzzer target for wtpage_render: a result or an error (never for memory
// here), deterministic, no placeholder left, only the page vocabulary's tags (tables and notes
// rendered, or dropped), every style attribute one the core's check passes as written, internal
// links under the base, metadata an object; with templates expanded, an expansion report and the
// template calls' JSON: an array, UTF-8 for UTF-8 input.
//
// Each input is rendered in one configuration, picked by a hash of the input (HTML or text, files
// shown or not, tables and notes dropped or not, templates expanded or not, calls listed or not),
// so every mutation can land on any of them and an input always meets the same one. Template
// texts are small pieces of the input: calls, loops, bombs and deep nesting still come from it, at
// a cost near the input's own (fuzz builds also give expansion a small budget).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "wtpage.h"

using namespace wtfuzz;

namespace {

// The page's own elements, and the wiki's HTML tags the core keeps under the wiki's rules.
constexpr const char *k_tags[] = {
    "p",       "pre",  "hr",   "h1",   "h2",   "h3",    "h4",     "h5",     "h6",         "ul",
    "ol",      "li",   "dl",   "dt",   "dd",   "i",     "b",      "a",      "br",         "u",
    "s",       "del",  "code", "sub",  "sup",  "small", "span",   "figure", "figcaption", "table",
    "caption", "tr",   "th",   "td",   "abbr", "bdi",   "bdo",    "big",    "blockquote", "center",
    "cite",    "data", "dfn",  "div",  "em",   "font",  "ins",    "kbd",    "mark",       "q",
    "rb",      "rp",   "rt",   "rtc",  "ruby", "samp",  "strike", "strong", "time",       "tt",
    "var",     "wbr",  "img",  "meta", "link"};

// The image address pattern every other document renders with.
constexpr const char *k_image_url = "https://u.example/{path}/{name}?{md5}";

bool allowed_tag(std::string_view name) {
    for (const char *tag : k_tags)
        if (name == tag) return true;
    return false;
}

// The page library writes external links with the wiki's schemes (any case) or "//host"; none of
// them runs script.
constexpr std::string_view k_external_schemes[] = {
    "bitcoin:",  "ftp://",   "ftps://",      "geo:",    "git://",   "gopher://",
    "http://",   "https://", "irc://",       "ircs://", "magnet:",  "mailto:",
    "matrix:",   "mms://",   "news:",        "nntp://", "redis://", "sftp://",
    "sip:",      "sips:",    "sms:",         "ssh://",  "svn://",   "tel:",
    "telnet://", "urn:",     "worldwind://", "xmpp:",   "//"};

bool is_external_href(std::string_view href) {
    for (std::string_view scheme : k_external_schemes) {
        if (href.size() < scheme.size()) continue;
        bool same = true;
        for (size_t k = 0; k < scheme.size() && same; ++k) {
            char c = href[k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == scheme[k];
        }
        if (same) return true;
    }
    return false;
}

void check_body_html(std::string_view html) {
    for (size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
        size_t start = i + 1 + (i + 1 < html.size() && html[i + 1] == '/' ? 1 : 0);
        size_t end = start;
        while (end < html.size() &&
               ((html[end] >= 'a' && html[end] <= 'z') || (html[end] >= '0' && html[end] <= '9')))
            ++end;
        require(allowed_tag(html.substr(start, end - start)), "a tag outside the vocabulary",
                html.substr(i, 40));
        // <meta> and <link> only as microdata: nothing a browser acts on.
        if (html.compare(i, 6, "<meta ") == 0 || html.compare(i, 6, "<link ") == 0) {
            std::string_view tag = html.substr(i, html.find('>', i) - i);
            require(tag.find(" itemprop=\"") != std::string_view::npos &&
                        tag.find(" rel=") == std::string_view::npos &&
                        tag.find(" http-equiv=") == std::string_view::npos &&
                        tag.find(" charset=") == std::string_view::npos,
                    "a meta or link tag that is no microdata", tag);
        }
        // An image's address is the pattern's, whatever the page names.
        if (html.compare(i, 5, "<img ") == 0)
            require(html.compare(i, 28, "<img src=\"https://u.example/") == 0,
                    "an image address outside the pattern", html.substr(i, 40));
        if (html.compare(i, 9, "<a href=\"") == 0) {
            size_t close = html.find('"', i + 9);
            require(close != std::string_view::npos, "unterminated href", html.substr(i, 40));
            std::string_view href = html.substr(i + 9, close - i - 9);
            bool external = is_external_href(href);
            if (!external) {
                require(href.rfind("/wiki/", 0) == 0 || href.rfind("#", 0) == 0,
                        "an internal link outside the base", href);
                // A fragment stays on the page; a path must not climb or carry a query.
                std::string_view path = href.substr(0, href.find('#'));
                bool climbs = path.find("/../") != std::string_view::npos ||
                              path.find("/./") != std::string_view::npos ||
                              path.find('\\') != std::string_view::npos || path == "/wiki/.." ||
                              path.find('?') != std::string_view::npos;
                require(!climbs, "an internal link that can climb out of the base", href);
            }
        }
    }
}

// A template's text: a piece of the document picked by the name's hash, from the start of the
// line holding the byte the hash points at, at most k_template_bytes long.
constexpr size_t k_template_bytes = 256;

uint64_t fnv1a(const char *p, size_t n) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i)
        hash = (hash ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return hash;
}

int lookup(void *context, const char *name, size_t name_length, const char **wikitext,
           size_t *length) {
    const auto *doc = static_cast<const std::string *>(context);
    size_t start = doc->empty() ? 0 : static_cast<size_t>(fnv1a(name, name_length) % doc->size());
    size_t from = start > k_template_bytes ? start - k_template_bytes : 0;
    if (const void *feed = memrchr(doc->data() + from, '\n', start - from))
        start = static_cast<size_t>(static_cast<const char *>(feed) - doc->data()) + 1;
    // Cut between characters, so that a UTF-8 page has UTF-8 templates.
    auto inside_character = [doc](size_t at) {
        return at < doc->size() && (static_cast<unsigned char>((*doc)[at]) & 0xC0) == 0x80;
    };
    while (inside_character(start)) ++start;
    size_t end = std::min(start + k_template_bytes, doc->size());
    while (end > start && inside_character(end)) --end;
    *wikitext = doc->data() + start;
    *length = end - start;
    return 1;
}

std::string render(const std::string &doc, int format, unsigned flags, std::string *metadata,
                   bool expand = false, std::string *templates = nullptr) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.format = format;
    options.flags = flags;
    // Images' addresses on every other document: the hashed path, the name and the digest.
    if (doc.size() % 2 == 0) options.image_url = k_image_url;
    if (expand) {
        options.template_lookup = lookup;
        options.template_context = const_cast<std::string *>(&doc);
    }
    wtpage_error error;
    wtpage_result *r = wtpage_render(doc.data(), doc.size(), &options, &error);
    require(r != nullptr, "wtpage_render failed", error.message);
    require(std::strlen(r->body) == r->body_length, "the body holds a NUL or its length is off");
    std::string body(r->body, r->body_length);
    if (metadata != nullptr) metadata->assign(r->metadata, r->metadata_length);
    if (templates != nullptr) templates->assign(r->templates, r->templates_length);
    for (const std::string *json : {metadata, templates})
        if (json != nullptr) check_strict_json(*json, "a JSON output a strict decoder rejects");
    wtpage_free(r);
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string doc(reinterpret_cast<const char *>(data), size);  // NUL bytes included
    const uint64_t pick = fnv1a(doc.data(), doc.size());
    const bool text = (pick & 1) != 0, expand = (pick & 2) != 0;
    const int format = text ? WTPAGE_FORMAT_TEXT : WTPAGE_FORMAT_HTML;
    unsigned flags = 0;
    if ((pick & 4) != 0) flags |= WTPAGE_DROP_FILES;
    if ((pick & 8) != 0) flags |= WTPAGE_DROP_TABLES;
    if ((pick & 16) != 0) flags |= WTPAGE_DROP_REFERENCES;
    if ((pick & 32) != 0) flags |= WTPAGE_TEMPLATES_JSON;
    if (expand && (pick & 64) != 0) flags |= WTPAGE_MARK_MISSING_TEMPLATES;
    const bool listed = (flags & WTPAGE_TEMPLATES_JSON) != 0;

    std::string metadata, calls;
    const std::string body =
        render(doc, format, flags, &metadata, expand, listed ? &calls : nullptr);
    require(body.find('\x7F') == std::string::npos, "a placeholder left in the body", body);
    require(body.find('\0') == std::string::npos, "a NUL in the body", body);
    require(metadata.size() >= 2 && metadata.front() == '{' && metadata.back() == '}',
            "metadata is not an object", metadata);
    if (!expand) require(body.size() <= output_limit(size) * 2, "body too long for its input");
    if (!text) {
        check_body_html(body);
        check_style_attributes(body);
    }
    if (expand)
        require(metadata.find("\"expansion\":{\"expanded\":") != std::string::npos,
                "no expansion report", metadata);
    if (listed)
        require(calls.size() >= 2 && calls.front() == '[' && calls.back() == ']',
                "the calls are not an array", calls);
    if (is_valid_utf8(doc)) {
        require(is_valid_utf8(body), "the body is not UTF-8 for a UTF-8 document", body);
        require(is_valid_utf8(metadata), "metadata is not UTF-8", metadata);
        require(is_valid_utf8(calls), "the calls are not UTF-8", calls);
    }
    require(render(doc, format, flags, nullptr, expand) == body,
            "a second rendering gave other bytes");
    // With templates, some inputs also give the expanded wikitext: complete, UTF-8 for UTF-8,
    // its metadata the expansion's report.
    if (expand && (pick & 128) != 0) {
        std::string expansion;
        const std::string wikitext = render(doc, format, WTPAGE_EXPAND_ONLY, &expansion, true);
        require(expansion.rfind("{\"expansion\":{\"expanded\":", 0) == 0, "no expansion report",
                expansion);
        if (is_valid_utf8(doc))
            require(is_valid_utf8(wikitext), "expanded wikitext is not UTF-8", wikitext);
    }
    return 0;
}
