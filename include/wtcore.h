/*
 * wtcore.h - public interface of libveltrane-wikitext-core.
 *
 * Turns wikitext (wiki markup) into a safe HTML fragment, and indexes a document's internal links
 * and headings as JSON. Five functions, plain C, no configuration.
 *
 * Input: a NUL-terminated byte string. Any byte string is a valid document; only ASCII bytes carry
 * markup, every other byte (UTF-8 included) passes through unchanged. A null pointer is accepted.
 *
 * Results: every function returns a pointer to a NUL-terminated string that the library owns; it is
 * never NULL. Do not free it or write to it. A result stays valid until the next call of the same
 * function, which rewrites it (copy it out if you need it longer). Results of different functions
 * live in different buffers and do not disturb one another.
 *
 * Threads: the library keeps its result buffers and last-error text in process-wide storage and
 * takes no locks. Calls must be serialised: call it from one thread at a time (or behind one
 * mutex), and read or copy a result before calling the same function again.
 */
#ifndef WTCORE_H
#define WTCORE_H

#if defined(WTCORE_BUILDING_LIBRARY)
#define WTCORE_API __attribute__((visibility("default")))
#else
#define WTCORE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, "1.0.0". Static text. */
WTCORE_API const char *wtcore_version(void);

/* The last error of a converting call; "" when the latest one succeeded or none has run. Always the
 * same pointer. Calling it does not change the text. */
WTCORE_API const char *wtcore_last_error(void);

/* Converts a wikitext document into an HTML fragment: paragraphs, preformatted blocks, rules,
 * headings with anchor ids, lists, bold and italic, internal and external links, a short list of
 * inline tags, character references, comments and nowiki sections. Every block element ends with a
 * line feed. `reserved` is for future use: pass NULL. A NULL document gives "". */
WTCORE_API const char *wtcore_to_html(const char *wikitext, void *reserved);

/* Lists the document's internal links, in document order, as a JSON array of
 * {"target":"...","text":"..."} objects. A NULL document gives "[]". */
WTCORE_API const char *wtcore_extract_links_json(const char *wikitext);

/* Lists the document's headings, in document order, as a JSON array of
 * {"level":N,"text":"...","anchor":"..."} objects; the anchor is the id the heading carries in the
 * HTML of wtcore_to_html. A NULL document gives "[]". */
WTCORE_API const char *wtcore_extract_headings_json(const char *wikitext);

#ifdef __cplusplus
}
#endif

#endif /* WTCORE_H */
