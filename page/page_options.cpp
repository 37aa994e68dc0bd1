// page_options.cpp - defaults and validation of wtpage_options.
#include "page_options.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr unsigned k_known_flags =
    WTPAGE_RENDER_FILES | WTPAGE_NO_METADATA | WTPAGE_TEMPLATES_JSON | WTPAGE_TEMPLATES_ONLY |
    WTPAGE_MARK_MISSING_TEMPLATES | WTPAGE_DROP_TABLES | WTPAGE_DROP_REFERENCES;

// The layouts hosts may have been built with: the first release's, and today's.
constexpr size_t k_layout_1_1 = offsetof(wtpage_options, infobox_names);

bool words_are_valid(const wtpage_words &list) {
    if (list.count == 0) return true;
    if (list.words == nullptr) return false;
    for (size_t i = 0; i < list.count; ++i)
        if (list.words[i] == nullptr || list.words[i][0] == '\0') return false;
    return true;
}

}  // namespace

extern "C" WTPAGE_API void wtpage_options_init(wtpage_options *options) {
    if (options == nullptr) return;
    std::memset(options, 0, sizeof *options);
    options->size = sizeof *options;
    options->format = WTPAGE_FORMAT_HTML;
}

const char *read_options(const wtpage_options *options, page_config *config) {
    wtpage_options defaults;
    if (options == nullptr) {
        wtpage_options_init(&defaults);
        options = &defaults;
    }
    // A host built against a layout this library does not know is told so, not misread; fields
    // past an older host's size keep their defaults.
    if (options->size != sizeof(wtpage_options) && options->size != k_layout_1_1)
        return "options.size is not sizeof(wtpage_options) of this library or an earlier one "
               "(call wtpage_options_init)";
    wtpage_options full;
    wtpage_options_init(&full);
    std::memcpy(&full, options, options->size);
    full.size = sizeof full;
    options = &full;
    if (options->format != WTPAGE_FORMAT_HTML && options->format != WTPAGE_FORMAT_TEXT)
        return "options.format is neither WTPAGE_FORMAT_HTML nor WTPAGE_FORMAT_TEXT";
    if ((options->flags & ~k_known_flags) != 0) return "options.flags holds an unknown flag";
    if ((options->flags & WTPAGE_TEMPLATES_ONLY) != 0 &&
        (options->flags & WTPAGE_TEMPLATES_JSON) == 0)
        return "WTPAGE_TEMPLATES_ONLY needs WTPAGE_TEMPLATES_JSON";
    if (!words_are_valid(options->redirect_words) || !words_are_valid(options->category_names) ||
        !words_are_valid(options->file_names) || !words_are_valid(options->language_codes) ||
        !words_are_valid(options->infobox_names) || !words_are_valid(options->note_list_names))
        return "a word list of the options holds a null or empty word, or a null array";
    config->format = options->format;
    config->flags = options->flags;
    config->title = options->title != nullptr ? options->title : "";
    config->title_length = std::strlen(config->title);
    config->link_base = options->link_base != nullptr ? options->link_base : "/wiki/";
    config->link_base_length = std::strlen(config->link_base);
    config->redirect_words = options->redirect_words;
    config->category_names = options->category_names;
    config->file_names = options->file_names;
    config->language_codes = options->language_codes;
    config->infobox_names = options->infobox_names;
    config->template_lookup = options->template_lookup;
    config->template_context = options->template_context;
    config->note_list_names = options->note_list_names;
    return nullptr;
}
