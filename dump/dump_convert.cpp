// dump_convert.cpp - see dump_convert.h.
#include "dump_convert.h"

#include <wtpage.h>

#include <memory>

#include "infobox_calls.h"
#include "json_string.h"
#include "template_render.h"
#include "template_store.h"

namespace wtcore_tool {
namespace {

struct ResultDeleter {
    void operator()(wtpage_result *result) const { wtpage_free(result); }
};
using Result = std::unique_ptr<wtpage_result, ResultDeleter>;

std::vector<const char *> pointers(const std::vector<std::string> &words) {
    std::vector<const char *> out;
    out.reserve(words.size());
    for (const auto &word : words) out.push_back(word.c_str());
    return out;
}

// A page or revision id as a JSON number when it is one, else a string, or null when absent.
void append_id(std::string &out, const std::string &id) {
    if (id.empty()) {
        out += "null";
        return;
    }
    bool digits = id.size() <= 18;
    for (char c : id) digits = digits && c >= '0' && c <= '9';
    if (digits && (id.size() == 1 || id[0] != '0'))
        out += id;
    else
        append_json_string(out, id);
}

// The value of `key` among the members of the JSON object `object` (not of the objects inside
// it), as written; empty when it has none.
std::string_view top_level_member(std::string_view object, std::string_view key) {
    int depth = 0;
    bool in_string = false, escaped = false, expect_key = false;
    size_t string_start = 0;
    for (size_t i = 0; i < object.size(); ++i) {
        char c = object[i];
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"') {
                in_string = false;
                if (!expect_key) continue;
                expect_key = false;
                std::string_view name = object.substr(string_start, i - string_start);
                if (name != key || i + 1 >= object.size() || object[i + 1] != ':') continue;
                // The value runs to the ',' or '}' that closes it at this depth.
                size_t start = i + 2, at = start;
                int inner = 0;
                bool quoted = false, escape = false;
                for (; at < object.size(); ++at) {
                    char v = object[at];
                    if (quoted) {
                        if (escape)
                            escape = false;
                        else if (v == '\\')
                            escape = true;
                        else if (v == '"')
                            quoted = false;
                    } else if (v == '"') {
                        quoted = true;
                    } else if (v == '{' || v == '[') {
                        ++inner;
                    } else if (v == '}' || v == ']') {
                        if (inner == 0) break;
                        --inner;
                    } else if (v == ',' && inner == 0) {
                        break;
                    }
                }
                return object.substr(start, at - start);
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
            string_start = i + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
            expect_key = c == '{' && depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expect_key = true;
        }
    }
    return {};
}

// The page library's report {"expanded":N,"errors":[...]} with the lookup's own errors added to
// its list.
std::string with_lookup_errors(std::string_view report, const std::vector<std::string> &errors) {
    std::string out(report);
    if (errors.empty() || out.size() < 3 || out.compare(out.size() - 2, 2, "]}") != 0) return out;
    std::string added;
    for (const auto &message : errors) {
        if (!added.empty() || out[out.size() - 3] != '[') added += ',';
        append_json_string(added, message);
    }
    out.insert(out.size() - 2, added);
    return out;
}

}  // namespace

WikiWords WikiWords::from_site(const SiteInfo &site) {
    WikiWords words;
    for (const auto &[key, name] : site.namespaces) {
        if (name.empty()) continue;
        if (key == 14) words.categories.push_back(name);
        if (key == 6) words.files.push_back(name);
    }
    return words;
}

bool convert_page(const DumpPage &page, DumpMode mode, DumpCalls calls, const WikiWords &words,
                  const Expansion &expansion, Converted &out, std::string &error) {
    const std::string &text = page.revision.text;
    wtpage_error failure{};
    Result result, calls_only;
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.title = page.title.c_str();
    options.now = expansion.now;
    options.site_name = expansion.site_name;
    auto categories = pointers(words.categories), files = pointers(words.files);
    options.category_names = {categories.data(), categories.size()};
    options.file_names = {files.data(), files.size()};
    const bool rendered = mode == DumpMode::page || mode == DumpMode::text;
    if (mode == DumpMode::templates) calls = calls == DumpCalls::none ? DumpCalls::all : calls;
    if (calls != DumpCalls::none && !rendered) {
        // The core's modes render nothing of the page library's: the calls alone, in a call of
        // their own.
        options.flags = WTPAGE_TEMPLATES_JSON | WTPAGE_TEMPLATES_ONLY;
        calls_only.reset(wtpage_render(text.data(), text.size(), &options, &failure));
        if (!calls_only) {
            error = failure.message[0] ? failure.message : "the library failed";
            return false;
        }
    }
    if (rendered) {
        options.format = mode == DumpMode::text ? WTPAGE_FORMAT_TEXT : WTPAGE_FORMAT_HTML;
        options.flags = calls == DumpCalls::none ? 0 : WTPAGE_TEMPLATES_JSON;
        if (expansion.lookup != nullptr) {
            if (expansion.mark_missing) options.flags |= WTPAGE_MARK_MISSING_TEMPLATES;
            std::string source_error;
            result.reset(render_with_templates(*expansion.lookup, expansion.modules, text.data(),
                                               text.size(), options, failure, source_error));
            if (!source_error.empty()) {
                error = std::move(source_error);
                return false;
            }
        } else {
            result.reset(wtpage_render(text.data(), text.size(), &options, &failure));
        }
    } else if (mode == DumpMode::templates) {
        result = std::move(calls_only);
    } else if (mode == DumpMode::html) {
        result.reset(wtpage_core_html(text.data(), text.size(), &failure));
    } else if (mode == DumpMode::links) {
        result.reset(wtpage_core_links_json(text.data(), text.size(), &failure));
    } else {
        result.reset(wtpage_core_headings_json(text.data(), text.size(), &failure));
    }
    if (!result) {
        error = failure.message[0] ? failure.message : "the library failed";
        return false;
    }
    out.body.assign(result->body, result->body_length);
    out.metadata.assign(result->metadata, result->metadata_length);
    const wtpage_result *with_calls = calls_only ? calls_only.get() : result.get();
    out.templates.assign(with_calls->templates, with_calls->templates_length);
    if (calls == DumpCalls::infoboxes) out.templates = infobox_calls(out.templates);
    if (expansion.lookup != nullptr)
        out.expansion = with_lookup_errors(top_level_member(out.metadata, "expansion"),
                                           expansion.lookup->errors());
    return true;
}

std::string jsonl_record(const DumpPage &page, DumpMode mode, const Converted &converted) {
    std::string out;
    out.reserve(converted.body.size() + converted.metadata.size() + page.title.size() + 160);
    out += "{\"id\":";
    append_id(out, page.id);
    out += ",\"ns\":" + std::to_string(page.ns) + ",\"title\":";
    append_json_string(out, page.title);
    out += ",\"redirect\":";
    if (page.is_redirect)
        append_json_string(out, page.redirect);
    else
        out += "null";
    out += ",\"revision\":";
    append_id(out, page.revision.id);
    out += ",\"timestamp\":";
    if (page.revision.timestamp.empty())
        out += "null";
    else
        append_json_string(out, page.revision.timestamp);
    out += page.revision.deleted ? ",\"deleted\":true" : ",\"deleted\":false";
    switch (mode) {
        case DumpMode::html:
        case DumpMode::page:
            out += ",\"html\":";
            append_json_string(out, converted.body);
            break;
        case DumpMode::text:
            out += ",\"text\":";
            append_json_string(out, converted.body);
            break;
        case DumpMode::links: out += ",\"links\":" + converted.body; break;
        case DumpMode::headings: out += ",\"headings\":" + converted.body; break;
        case DumpMode::templates: break;
    }
    if (!converted.metadata.empty()) out += ",\"metadata\":" + converted.metadata;
    if (!converted.templates.empty()) out += ",\"templates\":" + converted.templates;
    if (!converted.expansion.empty()) out += ",\"expansion\":" + converted.expansion;
    out += "}\n";
    return out;
}

std::string file_content(DumpMode mode, Converted &&converted) {
    if (mode == DumpMode::templates) return std::move(converted.templates) + '\n';
    if (mode == DumpMode::links || mode == DumpMode::headings) converted.body += '\n';
    return std::move(converted.body);
}

const char *file_extension(DumpMode mode) {
    switch (mode) {
        case DumpMode::text: return ".txt";
        case DumpMode::links:
        case DumpMode::headings:
        case DumpMode::templates: return ".json";
        default: return ".html";
    }
}

}  // namespace wtcore_tool
