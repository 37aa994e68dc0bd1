// convert.cpp - see convert.h.
#include "convert.h"

#include <wtcore.h>
#include <wtpage.h>

#include "infobox_calls.h"
#include "io.h"
#include "json_string.h"
#include "template_render.h"
#include "template_store.h"

namespace wtcore_tool {
namespace {

// Small and readable on screen and in print; links to other articles stay distinguishable from
// external ones.
constexpr std::string_view k_stylesheet = R"(
body {
  max-width: 46rem;
  margin: 2rem auto;
  padding: 0 1rem;
  font: 1rem/1.6 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif;
  color: #202122;
  background: #fff;
}
h1, h2, h3, h4, h5, h6 { line-height: 1.25; margin: 1.6em 0 0.5em; }
h1, h2 { font-family: Georgia, "Times New Roman", serif; font-weight: normal; }
h2 { border-bottom: 1px solid #a2a9b1; padding-bottom: 0.15em; }
a { color: #0645ad; text-decoration: none; }
a:hover { text-decoration: underline; }
a.external::after { content: " \2197"; font-size: 0.8em; }
pre, code { font-family: ui-monospace, Menlo, Consolas, monospace; font-size: 0.9em; }
pre { background: #f8f9fa; border: 1px solid #eaecf0; padding: 0.8em 1em; overflow-x: auto; }
code { background: #f8f9fa; padding: 0.1em 0.25em; }
hr { border: 0; border-top: 1px solid #a2a9b1; }
dt { font-weight: bold; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #a2a9b1; padding: 0.2em 0.4em; vertical-align: top; }
th { background: #eaecf0; }
caption { font-weight: bold; padding: 0.3em; }
sup.reference { font-size: 0.75em; line-height: 1; }
ol.references { font-size: 0.9em; }
@media (prefers-color-scheme: dark) {
  body { color: #eaecf0; background: #101418; }
  a { color: #88a3e8; }
  pre, code { background: #1b2026; border-color: #2e343b; }
  th { background: #1b2026; }
}
)";

// The fragment goes in as it is, being HTML already, while the version, title and stylesheet
// address are plain text and are escaped. The extra 512 bytes reserved are for the fixed markup
// around them.
std::string page(const std::string &fragment, const std::string &title, const Settings &settings) {
    std::string out;
    out.reserve(fragment.size() + k_stylesheet.size() + 512);
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<meta name=\"generator\" content=\"wtcore ";
    out += html_escape(wtcore_version());
    out += "\">\n<title>";
    out += html_escape(title);
    out += "</title>\n";
    // Without a stylesheet of the user's own the rules are embedded, so the page needs no second
    // file for its looks.
    if (settings.css.empty()) {
        out += "<style>";
        out += k_stylesheet;
        out += "</style>\n";
    } else {
        out += "<link rel=\"stylesheet\" href=\"";
        out += html_escape(settings.css);
        out += "\">\n";
    }
    out += "</head>\n<body>\n<main>\n";
    out += fragment;
    out += "</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace

// Both kinds of quote are escaped, so the result fits in a quoted attribute as well as in text.
// Bytes from 0x80 up pass through unchanged, which keeps UTF-8 sequences whole.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            // The cast matters where char is signed: a UTF-8 byte would be negative there, compare
            // below 0x20 and turn into a space. Tab and line feed are kept, but a carriage return
            // becomes a space.
            default:
                // Control characters are not allowed in HTML text; a space keeps words apart.
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
                    out += ' ';
                else
                    out += c;
        }
    }
    return out;
}

// A title that was given wins even when it is empty, because the test is whether the option is
// set. Otherwise a file named New_York.wiki is titled "New York".
std::string document_title(const std::string &path, const Settings &settings) {
    if (settings.title) return *settings.title;
    if (path == "-") return "Untitled";
    std::string title = stem(path);
    for (char &c : title)
        if (c == '_') c = ' ';
    return title;
}

// The last four modes have no counterpart in the core, so they go to the page library whether or
// not page is set.
bool uses_page_library(const Settings &settings) {
    return settings.page || settings.mode == Mode::text || settings.mode == Mode::meta ||
           settings.mode == Mode::templates || settings.mode == Mode::expanded;
}

const char *output_extension(const Settings &settings) {
    // The default covers links, headings, meta and templates, which all produce JSON.
    switch (settings.mode) {
        case Mode::html: return ".html";
        case Mode::text: return ".txt";
        case Mode::expanded: return ".wiki";
        default: return ".json";
    }
}

// The core's conversions through their reentrant forms, so any thread may run them: the same bytes
// as the wtcore_* exports, and a failure an error rather than an empty result.
bool convert_with_core(const std::string &text, const std::string &path, const Settings &settings,
                       std::string &body, std::string &error) {
    wtpage_error failure{};
    // Any mode other than links or headings falls through to HTML, so callers must check
    // uses_page_library first, as convert_body does.
    wtpage_result *result = settings.mode == Mode::links
                                ? wtpage_core_links_json(text.data(), text.size(), &failure)
                            : settings.mode == Mode::headings
                                ? wtpage_core_headings_json(text.data(), text.size(), &failure)
                                : wtpage_core_html(text.data(), text.size(), &failure);
    if (result == nullptr) {
        error = "cannot convert " + (path == "-" ? display_name(path) : "'" + path + "'") + ": " +
                failure.message;
        return false;
    }
    // The text belongs to the result, so it is copied out before the free. Copying by length does
    // not depend on a terminator.
    body.assign(result->body, result->body_length);
    wtpage_free(result);
    return true;
}

// Picks the core or the page library, turns the settings into options for the latter, and copies
// out the one part of the result that the mode asks for. On failure body is left untouched and
// error holds the reason.
bool convert_body(const std::string &text, const std::string &path, const Settings &settings,
                  std::string &body, std::string &error) {
    if (!uses_page_library(settings)) return convert_with_core(text, path, settings, body, error);
    wtpage_options options;
    // Fills in the defaults first; the lines below override only what the settings ask for, so an
    // unset image pattern or time keeps the library's own.
    wtpage_options_init(&options, sizeof options);
    // Needs a name of its own because options keeps just a pointer into it, which has to stay
    // valid until rendering is over.
    const std::string title = document_title(path, settings);
    options.title = title.c_str();
    if (settings.image_url) options.image_url = settings.image_url->c_str();
    if (settings.now) options.now = *settings.now;
    if (settings.mode == Mode::text) options.format = WTPAGE_FORMAT_TEXT;
    // Metadata is read from the result in meta mode only, so the other modes switch it off.
    if (settings.mode != Mode::meta) options.flags |= WTPAGE_NO_METADATA;
    if (settings.mode == Mode::templates)
        options.flags |= WTPAGE_TEMPLATES_JSON | WTPAGE_TEMPLATES_ONLY;
    if (settings.mode == Mode::expanded) options.flags |= WTPAGE_EXPAND_ONLY;
    if (!settings.builtin_citations) options.flags |= WTPAGE_NO_BUILTIN_CITATIONS;
    wtpage_error failure{};
    wtpage_result *result = nullptr;
    if (settings.template_source) {
        // The lookup is obtained for the calling thread and serves both the rendering and the red
        // link check. A null return passes on the error set by the call.
        TemplateLookup *lookup = TemplateLookup::for_thread(settings.template_source, error);
        if (lookup == nullptr) return false;
        if (settings.mark_missing_templates) options.flags |= WTPAGE_MARK_MISSING_TEMPLATES;
        // The callback and its context are set together, since the lookup is what answers whether
        // a page exists. Without a template source there is nothing to ask, so red_links has no
        // effect.
        if (settings.red_links) {
            options.page_exists = TemplateLookup::page_exists_callback;
            options.page_exists_context = lookup;
        }
        std::string source_error;
        result = render_with_templates(*lookup, settings.modules.get(), text.data(), text.size(),
                                       options, failure, source_error);
        // Checked before the result, so trouble in the template source is reported in its own
        // words and not as a failed conversion of this document.
        if (!source_error.empty()) {
            error = std::move(source_error);
            return false;
        }
    } else {
        result = wtpage_render(text.data(), text.size(), &options, &failure);
    }
    if (result == nullptr) {
        error = "cannot convert " + (path == "-" ? display_name(path) : "'" + path + "'") + ": " +
                failure.message;
        return false;
    }
    // Metadata and template calls are separate fields of the result; HTML, plain text and expanded
    // wikitext all arrive in its body. With infoboxes_only the template JSON goes through
    // infobox_calls first.
    if (settings.mode == Mode::meta)
        body.assign(result->metadata, result->metadata_length);
    else if (settings.mode == Mode::templates && settings.infoboxes_only)
        body = infobox_calls({result->templates, result->templates_length});
    else if (settings.mode == Mode::templates)
        body.assign(result->templates, result->templates_length);
    else
        body.assign(result->body, result->body_length);
    wtpage_free(result);
    return true;
}

// Adds the framing for a document written on its own. Standalone matters for HTML alone, and the
// title is worked out again here for the page's head.
bool convert_document(const std::string &text, const std::string &path, const Settings &settings,
                      std::string &out, std::string &error) {
    std::string body;
    if (!convert_body(text, path, settings, body, error)) return false;
    switch (settings.mode) {
        case Mode::html:
            out = settings.standalone ? page(body, document_title(path, settings), settings) : body;
            break;
        case Mode::text: out = std::move(body); break;
        // Adds a line feed only where one is lacking: "abc" gains one, "abc" with a line feed is
        // unchanged, and an empty result stays empty.
        case Mode::expanded: out = body.empty() || body.back() == '\n' ? body : body + "\n"; break;
        default: out = body + "\n"; break;
    }
    return true;
}

// Builds on convert_body and not convert_document, so an HTML record carries the bare fragment
// even when standalone is set.
bool convert_record(const std::string &text, const std::string &path, const Settings &settings,
                    std::string &out, std::string &error) {
    // Indexed by the numeric value of Mode, so the order must follow the enum: Mode::meta is 4 and
    // selects "meta". A new mode needs its key at the same position.
    static constexpr const char *keys[] = {"html", "links",     "headings", "text",
                                           "meta", "templates", "expanded"};
    std::string body;
    if (!convert_body(text, path, settings, body, error)) return false;
    out = "{\"file\":";
    append_json_string(out, path);
    out += ",\"";
    out += keys[static_cast<int>(settings.mode)];
    out += "\":";
    // These three modes yield plain text or markup, which has to be quoted and escaped as a JSON
    // string. The others are JSON already, and quoting them would turn an array or object into a
    // string.
    if (settings.mode == Mode::html || settings.mode == Mode::text ||
        settings.mode == Mode::expanded)
        append_json_string(out, body);
    else
        out += body;
    out += "}\n";
    return true;
}

}  // namespace wtcore_tool
