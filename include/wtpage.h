/*
 * wtpage.h - public interface of libveltrane-wikitext-page.
 *
 * Renders real wiki pages: on top of the core's markup it handles templates, references, tables,
 * files, categories, interlanguage links, redirects, multi-line comments and extension tags, and
 * reports a page's metadata as JSON. Plain C, no global state.
 *
 * Threads: every function is reentrant. The library keeps no process-wide mutable state, so any
 * number of threads may convert at once, each with its own input, options and results.
 *
 * Input: a pointer and a byte count; any byte string is a valid document (a NULL pointer with a
 * count of 0 is an empty one). The wtpage_core_* forms read the document as the core's exports do,
 * up to its first NUL byte, so they give exactly the core's bytes. wtpage_render treats a NUL byte
 * as U+FFFD, as HTML parsers do, so no text after it is lost; a DEL byte (0x7F) too, since the
 * library marks its own placeholders with it.
 *
 * Results: a successful call returns a wtpage_result that the caller owns and releases with one
 * wtpage_free. A failed call returns NULL and, when `error` is not NULL, fills it with a code and a
 * message; there is never a partial result.
 */
#ifndef WTPAGE_H
#define WTPAGE_H

#include <stddef.h>

#if defined(WTPAGE_BUILDING_LIBRARY)
#define WTPAGE_API __attribute__((visibility("default")))
#else
#define WTPAGE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of wtpage_error.code. */
enum {
    WTPAGE_OK = 0,
    WTPAGE_ERROR_ARGUMENT = 1, /* a required pointer was NULL */
    WTPAGE_ERROR_OPTIONS = 2,  /* options not valid: unknown size, format or flag, bad link base */
    WTPAGE_ERROR_MEMORY = 3,   /* memory ran out */
    WTPAGE_ERROR_LIMIT = 4     /* a result would pass its cap (see WTPAGE_TEMPLATES_JSON) */
};

typedef struct wtpage_error {
    int code;          /* WTPAGE_OK, or one of the codes above */
    char message[256]; /* NUL-terminated English text; "" with WTPAGE_OK */
} wtpage_error;

/* Output formats of wtpage_options.format. */
enum {
    WTPAGE_FORMAT_HTML = 0, /* a safe HTML fragment, in the core's vocabulary plus what pages add */
    WTPAGE_FORMAT_TEXT = 1  /* plain UTF-8 text: no markup, entities decoded */
};

/* Flags of wtpage_options.flags: what to render instead of dropping, and what to leave out. */
/* Files and images render by default (see image_url); this flag is still accepted and changes
 * nothing. WTPAGE_DROP_FILES removes them instead, captions and galleries too. */
#define WTPAGE_RENDER_FILES (1u << 0)
#define WTPAGE_NO_METADATA (1u << 1) /* skip the metadata JSON (result.metadata is "") */
/* Tables and references render by default (tables as <table>, <ref> as numbered notes listed at
 * <references/>, {{reflist}} or the page's end); these drop them instead, content and all. */
#define WTPAGE_DROP_TABLES (1u << 2)
#define WTPAGE_DROP_REFERENCES (1u << 3)
/* Every template call of the page as JSON in result.templates, in document order: an array of
 * the outermost calls, each
 *   {"name":…,"normalized":…,"kind":"template"|"function","infobox":true|false,
 *    "params":[{"name":…,"wikitext":…,"text":…,"links":[{"target":…,"text":…}],
 *               "templates":[…calls nested in this value, in the same shape…]}]}
 * Positional parameters are named "1", "2", ... (named ones do not count) and keep their value as
 * written; a named one's name and value are trimmed. A function ({{#if:…}}, {{formatnum:…}},
 * {{PAGENAME}}) has its colon's argument as parameter "1". "text" is the value as plain text
 * (WTPAGE_FORMAT_TEXT), "links" the internal links it shows. Calls in comments, <nowiki> and
 * other tags whose content is not wikitext are not listed; those in references, tables, links and
 * file captions are. Calls nested deeper than WTPAGE_TEMPLATES_DEPTH stay in their ancestor's
 * wikitext without entries of their own; a JSON longer than WTPAGE_TEMPLATES_JSON_CAP fails the
 * call with WTPAGE_ERROR_LIMIT. */
#define WTPAGE_TEMPLATES_JSON (1u << 6)
/* With WTPAGE_TEMPLATES_JSON: the calls only, the page is not rendered (body and metadata are
 * ""). What a dump's infobox extraction wants. */
#define WTPAGE_TEMPLATES_ONLY (1u << 7)
/* With a template_lookup: a call of a template the lookup does not know shows as a link to
 * "Template:Name" (as a wiki shows a missing one) instead of nothing. */
#define WTPAGE_MARK_MISSING_TEMPLATES (1u << 8)
/* The page's wikitext after expansion instead of its rendering, as a wiki's "expand templates"
 * page gives it: templates, arguments, parser functions and magic words replaced, comments
 * dropped, <nowiki> and other tags kept as written, a template the lookup does not know as
 * "[[:Template:Name]]". Works with or without a lookup; the format is ignored and the metadata is
 * {"expansion":{…}} with "defaultsort" and "displaytitle" when the page sets them. */
#define WTPAGE_EXPAND_ONLY (1u << 9)
#define WTPAGE_DROP_FILES (1u << 10)
/* Citations ({{cite …}}, {{citation}}, {{Internetquelle}}, {{Literatur}}) and the templates that
 * list notes ({{reflist}}, note_list_names) are templates like any other: the page's own
 * renderings of them, which stand in when the lookup does not know one (or there is no lookup),
 * are not used. What the page shows then comes from the wiki's own templates only: a missing one
 * is removed, or with WTPAGE_MARK_MISSING_TEMPLATES a link as the wiki shows it, and the notes
 * are listed at <references/> or the page's end. */
#define WTPAGE_NO_BUILTIN_CITATIONS (1u << 11)

/* Template expansion. The lookup gets a template's name as wikis compare them ("Infobox person":
 * '_' as a space, first letter upper-case, no "Template:" prefix) and returns 1 with the
 * template's wikitext in *wikitext and *length (read during the call only), or 0 when it does not
 * know it. It is called from the thread that called wtpage_render only (from wtpage_render_batch,
 * see there). */
typedef int (*wtpage_template_lookup)(void *context, const char *name, size_t name_length,
                                      const char **wikitext, size_t *length);

/* Limits of expansion: calls nested deeper than this are not expanded (and reported); a template
 * that calls itself, directly or not, is cut at the first repeat (and reported); expansion stops
 * (and says so) once the text it made passes 4 times the page plus WTPAGE_EXPANSION_BASE bytes. */
#define WTPAGE_EXPANSION_DEPTH 40
#define WTPAGE_EXPANSION_BASE ((size_t)2 << 20)
#define WTPAGE_TEMPLATES_DEPTH 10
#define WTPAGE_TEMPLATES_JSON_CAP ((size_t)256 << 20) /* bytes */

/* Lua modules: {{#invoke:Module|function|args}} is handed to the options' invoke hook (for
 * example wtlua_invoke of libveltrane-wikitext-lua). Without one, #invoke shows nothing. */
typedef struct wtpage_invoke_argument {
    const char *name; /* "1", "2", ... for numbered arguments */
    size_t name_length;
    const char *value; /* expanded: a named one trimmed, a numbered one as written */
    size_t value_length;
} wtpage_invoke_argument;

/* Appends text to a sink the library owns; 0 when memory ran out. */
typedef int (*wtpage_invoke_write)(void *sink, const char *text, size_t length);

typedef struct wtpage_invoke_call wtpage_invoke_call;
struct wtpage_invoke_call {
    const char *module; /* normalised, without "Module:" ("Citation/CS1") */
    size_t module_length;
    const char *function; /* trimmed */
    size_t function_length;
    const wtpage_invoke_argument *arguments; /* the #invoke's, after the function */
    size_t argument_count;
    const char *parent_title; /* "Template:Name" of the template holding the #invoke, else the
                                 page's title */
    size_t parent_title_length;
    const wtpage_invoke_argument *parent_arguments; /* that template's arguments (none on the
                                                       page itself) */
    size_t parent_argument_count;
    const char *page_title; /* the page's title, "" when none */
    size_t page_title_length;
    /* Expands wikitext as the page would inside a frame titled `title` whose arguments are
     * `arguments` ({{{1}}} and {{{name}}} read them), writing the result to write(sink, …).
     * What frame:preprocess, frame:expandTemplate and frame:callParserFunction use. Returns 1,
     * or 0 when memory ran out. Only during the hook's call, on its thread. */
    int (*preprocess)(const wtpage_invoke_call *call, const char *title, size_t title_length,
                      const wtpage_invoke_argument *arguments, size_t argument_count,
                      const char *text, size_t length, wtpage_invoke_write write, void *sink);
    void *internal; /* the library's, for preprocess */
    /* A counter of the page's, 0 when its rendering starts and kept across its #invokes: where
     * a hook keeps work it limits per page (the Lua runner's instructions). */
    unsigned long long *page_work;
    /* The wikitext of the page `title` names ("Template:X", "Module:X", "Some page"), as the
     * options' template lookup gives it to #ifexist: returns 1 with it in *text and *length
     * (read during the hook's call only), or 0 when the lookup does not know the page. What
     * mw.title's exists and getContent ask. */
    int (*page_text)(const wtpage_invoke_call *call, const char *title, size_t title_length,
                     const char **text, size_t *length);
    /* The options' `now` and `site_name` as the host gave them (0 and NULL when it did not):
     * what the page's own time words and SITENAME use, for a hook to use as well. */
    long long now;
    const char *site_name;
};

/* Runs the call, writing the module's output (wikitext, inserted as it is: templates in it are
 * not expanded) to write(sink, …), and returns 1; or returns 0 with the error's message written
 * instead (plain text), which the page shows as the wiki's "Script error" and lists among the
 * expansion's errors. Called on the rendering thread; from wtpage_render_batch on several at
 * once. */
typedef int (*wtpage_invoke_hook)(void *context, const wtpage_invoke_call *call,
                                  wtpage_invoke_write write, void *sink);

/* A list of NUL-terminated words (namespace names, redirect words), extending a built-in table. */
typedef struct wtpage_words {
    const char *const *words;
    size_t count;
} wtpage_words;

/* Whether the page `title` (length bytes, see wtpage_options.page_exists) exists: nonzero if so. */
typedef int (*wtpage_page_exists)(void *context, const char *title, size_t length);

/* Options. Start from wtpage_options_init(&options, sizeof options), then set what you need.
 *
 * The struct only ever grows at its end. `size` is the sizeof(wtpage_options) the host was built
 * with: the library reads the fields that lie wholly inside it and uses the defaults for the rest,
 * so a host built with an older, shorter header keeps working with a newer library. A size larger
 * than the library's own struct (a host built with a newer header) fails the call with
 * WTPAGE_ERROR_OPTIONS. */
typedef struct wtpage_options {
    size_t size;                 /* the host's sizeof(wtpage_options), set by wtpage_options_init */
    int format;                  /* WTPAGE_FORMAT_HTML (default) or WTPAGE_FORMAT_TEXT */
    unsigned flags;              /* WTPAGE_* flags above; 0 by default */
    const char *title;           /* the page's title (UTF-8, NUL-terminated), or NULL */
    const char *link_base;       /* prefix of internal links; NULL means "/wiki/". A path ("/w/",
                                    not "//...") or an http:// or https:// URL with a host, with
                                    no space, control byte, quote, '<', '>', '\\' or '`': anything
                                    else fails the call with WTPAGE_ERROR_OPTIONS */
    wtpage_words redirect_words; /* beside "#REDIRECT" and "#WEITERLEITUNG" (any case) */
    wtpage_words category_names; /* beside "Category" and "Kategorie" */
    wtpage_words file_names;     /* beside "File", "Image", "Datei" and "Bild" */
    wtpage_words language_codes; /* interlanguage prefixes beside the built-in codes */
    wtpage_words infobox_names;  /* name prefixes flagged "infobox" beside "Infobox", "Taxobox",
                                    "Ficha" and "Info/" (any case) */
    /* Template expansion, before any other page rule: NULL (the default) removes templates.
     * With a lookup, {{Name|a|k=v}} becomes the template's text with {{{1}}}, {{{k}}} and
     * defaults {{{1|d}}} replaced; <noinclude>, <includeonly> and <onlyinclude> count as on a
     * wiki; evaluated are #if, #ifeq, #switch, #expr, #ifexpr, #iferror, #ifexist (the lookup
     * knows the page), #time, #timel, #dateformat, #tag, #rel2abs, #titleparts, #language, the
     * formatting words (formatnum, lc, uc, lcfirst, ucfirst), int (a message: the lookup's
     * "MediaWiki:Key" page, else a built-in English text), msgnw, #special, #speciale, padleft,
     * padright, plural, urlencode, anchorencode, ns, nse, fullurl, localurl, PAGENAME,
     * FULLPAGENAME, BASEPAGENAME, ROOTPAGENAME, SUBPAGENAME, NAMESPACE, TALKPAGENAME and their E
     * forms, the CURRENT* and LOCAL* date and time words (from `now`), SITENAME, SERVER and
     * SERVERNAME (link_base's host when it is a URL), {{!}}, {{=}}, and DEFAULTSORT and
     * DISPLAYTITLE (into the metadata as "defaultsort" and "displaytitle"); an error is the
     * wiki's text in <span class="error">; a {{#name:…}} no wiki knows shows as written. Other
     * functions and unknown templates are removed, but for citation and note-list templates the
     * lookup does not know: those stay (arguments expanded) and render as without a lookup. The
     * metadata then holds "expansion":{"expanded":N,"errors":[…]}. */
    wtpage_template_lookup template_lookup;
    void *template_context;
    /* Templates that list the notes where they stand, beside "reflist", "references" and
     * "Einzelnachweise". */
    wtpage_words note_list_names;
    /* {{#invoke:…}} through this hook (with template expansion only); NULL shows nothing. */
    wtpage_invoke_hook invoke;
    void *invoke_context;
    /* {{SITENAME}} and the name of namespace 4 (UTF-8); NULL means "Wikipedia". */
    const char *site_name;
    /* The page's time for #time, #timel, {{CURRENTYEAR}} and the other date and time words, in
     * seconds since 1970-01-01 UTC (local time is UTC). 0, the default, stands for 2000-01-01
     * 00:00:00 UTC: output never depends on the clock unless the host passes it. */
    long long now;
    /* Interwiki prefixes beside the built-in map (wikipedia/w, wiktionary/wikt, commons,
     * meta/m, mediawikiwiki/mw, wikibooks/b, wikiquote/q, wikisource/s, wikinews/n,
     * wikiversity/v, wikivoyage/voy, wikidata/d, species, foundation/wmf, phabricator/phab, and
     * each language code to its Wikipedia), each "prefix=URL" with "$1" where the title goes (at
     * the end without one). The URL is a path of the site or an http:// or https:// URL with a
     * host, as for link_base; anything else fails the call with WTPAGE_ERROR_OPTIONS. A link
     * [[prefix:Title]] then leads there, with class "extiw". */
    wtpage_words interwiki;
    /* Where images are: the src of each file's <img>, from a pattern that holds {name} (the
     * file's name, percent-encoded: "Big_cat.jpg"), {path} (the wiki's hashed upload path,
     * "a/ab/Big_cat.jpg") or {md5} (the 32 hex digits that path is made from), e.g.
     * "https://upload.example.org/images/{path}". A path ("/images/{name}") or an http:// or
     * https:// URL with a host, with no space, control byte, quote, '<', '>', '\\' or '`' and no
     * other '{' or '}'; anything else fails the call with WTPAGE_ERROR_OPTIONS. NULL (the
     * default) writes no <img>: a figure shows its caption, an image its alt text. */
    const char *image_url;
    /* Which pages exist, for links to missing pages ("red links"). NULL (the default) takes every
     * page as existing and writes links as before. Given, it is asked once per internal link with
     * the linked page's title as the wiki shows it ("User talk:Foo bar": spaces, first letters
     * upper-cased, no fragment; UTF-8, not NUL-terminated) and returns nonzero when the page
     * exists. A link to a missing page then leads to edit_url, with class "new" and the title
     * "Name (page does not exist)"; one to a missing special page keeps its address, less the
     * fragment; a "Media:Name" link, asked about "File:Name", leads to the upload page
     * "/index.php?title=Special:Upload&wpDestFile=Name" (on link_base's host) when it is
     * missing. A link to the page itself (options.title, no fragment, not a special page) shows
     * as <a class="mw-selflink selflink"> without an address. Called on the rendering thread;
     * from wtpage_render_batch on several at once, so it must be safe to call that way. */
    wtpage_page_exists page_exists;
    void *page_exists_context;
    /* With page_exists: where a missing page's link leads, a pattern holding {title} (the page's
     * title percent-encoded, spaces as '_': "User_talk:Foo_bar"), held to image_url's rules
     * otherwise (a path or an http:// or https:// URL with a host, no other '{' or '}'); anything
     * else fails the call with WTPAGE_ERROR_OPTIONS. NULL means
     * "/index.php?title={title}&action=edit&redlink=1", on link_base's host when link_base is a
     * URL. */
    const char *edit_url;
} wtpage_options;

/* A result. `body` is the HTML or text; `metadata` the page's metadata as one JSON object (""
 * from the wtpage_core_* forms and with WTPAGE_NO_METADATA); `templates` the calls' JSON with
 * WTPAGE_TEMPLATES_JSON, else "". All are NUL-terminated and owned by the result. */
typedef struct wtpage_result {
    const char *body;
    size_t body_length;
    const char *metadata;
    size_t metadata_length;
    const char *templates;
    size_t templates_length;
} wtpage_result;

/* The library's version, e.g. "1.1.0". Static text. */
WTPAGE_API const char *wtpage_version(void);

/* Fills `options` with the defaults (HTML, no flags, no title, "/wiki/", built-in tables only,
 * no template lookup). `size` is sizeof(wtpage_options) as the host knows it: the library writes
 * min(size, its own sizeof) bytes, never more, and sets options->size to that. Nothing is written
 * when options is NULL or size is smaller than the `size` field. */
WTPAGE_API void wtpage_options_init(wtpage_options *options, size_t size);

/* Renders a page. `options` may be NULL for the defaults. The metadata object holds:
 * {"title":…,"redirect":…|null,"categories":[…],"languages":[{"code":…,"title":…}],
 *  "templates":[{"name":…,"count":N}],"links":[{"target":…,"text":…}],
 *  "headings":[{"level":N,"text":…,"anchor":…}]}
 * where links are exactly the internal links the body shows (file captions included) and each
 * heading's anchor is the id it carries in the body; templates are listed in the order they first
 * appear. */
WTPAGE_API wtpage_result *wtpage_render(const char *wikitext, size_t length,
                                        const wtpage_options *options, wtpage_error *error);

/* Reentrant forms of the core's three conversions: the same bytes as wtcore_to_html,
 * wtcore_extract_links_json and wtcore_extract_headings_json, in `body`. */
WTPAGE_API wtpage_result *wtpage_core_html(const char *wikitext, size_t length,
                                           wtpage_error *error);
WTPAGE_API wtpage_result *wtpage_core_links_json(const char *wikitext, size_t length,
                                                 wtpage_error *error);
WTPAGE_API wtpage_result *wtpage_core_headings_json(const char *wikitext, size_t length,
                                                    wtpage_error *error);

/* What wtpage_render_batch makes of each document: the call of the same name. */
enum {
    WTPAGE_BATCH_RENDER = 0,            /* wtpage_render, with the batch's options */
    WTPAGE_BATCH_CORE_HTML = 1,         /* wtpage_core_html */
    WTPAGE_BATCH_CORE_LINKS_JSON = 2,   /* wtpage_core_links_json */
    WTPAGE_BATCH_CORE_HEADINGS_JSON = 3 /* wtpage_core_headings_json */
};

/* Renders `count` documents (texts[i], lengths[i] bytes each) on up to `threads` threads, the
 * calling one included (0: one per online CPU), and returns when all are done. Each document is
 * rendered exactly as its own call of the form `what` would render it: results[i] is its result
 * (the caller releases each with wtpage_free) or NULL, and, when `errors` is not NULL, errors[i]
 * says why. Returns the number of documents that failed; with `results` NULL nothing is done and
 * that is `count`. Threads that cannot be started leave their share to the others. `options` is
 * read by every thread and must not change during the call; a template lookup (and page_exists) in
 * it is called from several threads at once, so it must be safe to call that way. */
WTPAGE_API size_t wtpage_render_batch(int what, const char *const *texts, const size_t *lengths,
                                      size_t count, const wtpage_options *options, unsigned threads,
                                      wtpage_result **results, wtpage_error *errors);

/* Releases a result and everything it holds. NULL is allowed. */
WTPAGE_API void wtpage_free(wtpage_result *result);

#ifdef __cplusplus
}
#endif

#endif /* WTPAGE_H */
