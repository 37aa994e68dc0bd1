// dump_convert.h - one page of a dump through the library, and the JSON Lines record around it.
#ifndef WTCORE_TOOL_DUMP_CONVERT_H
#define WTCORE_TOOL_DUMP_CONVERT_H

#include <string>
#include <string_view>
#include <vector>

#include <wtlua.h>

#include "dump_reader.h"

namespace wtcore_tool {

class TemplateLookup;

// What is made of each page: the core's HTML, the page library's HTML or text (with its
// metadata), the core's links or headings, or only the page's template calls.
enum class DumpMode { html, page, text, links, headings, templates };

// Which template calls go with each page (as its "templates" field): none, all, or the infoboxes.
enum class DumpCalls { none, all, infoboxes };

// Namespace names a wiki uses for categories and files, from its siteinfo, so the page library
// recognises them beside its built-in names.
struct WikiWords {
    std::vector<std::string> categories, files;
    static WikiWords from_site(const SiteInfo &site);
};

struct Converted {
    std::string body;       // HTML, text, or a JSON array
    std::string metadata;   // the page library's metadata object; empty in the core's modes
    std::string templates;  // the calls' JSON array; empty without DumpCalls
    std::string expansion;  // the metadata's "expansion" object; empty without expansion
};

// How templates expand: through `lookup` (null for none), missing ones shown as links or not.
struct Expansion {
    TemplateLookup *lookup = nullptr;
    wtlua_runtime *modules = nullptr;  // runs {{#invoke:}}; null without a template source
    bool mark_missing = false;
    long long now = 0;                // the pages' time; 0 for the default
    const char *site_name = nullptr;  // null for the default
};

// Converts the page's newest (or chosen) revision. False with `error` set when the library fails
// (only when memory runs out) or the template source does.
bool convert_page(const DumpPage &page, DumpMode mode, DumpCalls calls, const WikiWords &words,
                  const Expansion &expansion, Converted &out, std::string &error);

// The page as one line of JSON Lines, ending in a line feed: id, ns, title, redirect, revision,
// timestamp, deleted, then html / text (with metadata) / links / headings, then templates, then
// the expansion's report (counts and errors, as in the metadata) when templates expand. Bytes
// that are not UTF-8 become U+FFFD, as JSON text must be UTF-8 (the libraries' JSON already is).
std::string jsonl_record(const DumpPage &page, DumpMode mode, const Converted &converted);

// What --out-dir writes for the page: the converted bytes as they are (JSON arrays end in a line
// feed, as the tool prints them for files).
std::string file_content(DumpMode mode, Converted &&converted);
const char *file_extension(DumpMode mode);

}  // namespace wtcore_tool

#endif
