// page_api.cpp - the wtpage_* exports: version, the reentrant core forms, render and free.
//
// Nothing here is process-wide: every call builds its result in a block of its own.
#include <cstdlib>

#include "page_render.h"
#include "page_result.h"
#include "page_version.h"
#include "wt_page_contract.h"

namespace {

using core_worker = int (*)(const char *, wt_buf *);

// Turns a caller's wikitext into a result by one of two routes. The three core forms share
// run_core_form, which gives a terminated copy of the text to a worker that writes straight into
// the result being built. The render form reads its options first and then calls render_page. Both
// routes clear the error before anything else, so after a null return it tells why. The caller
// owns the result until it goes to wtpage_free.
int run_html_worker(const char *text, wt_buf *out) { return wt_parse_to_html(text, nullptr, out); }

// The core's workers read up to a NUL: the document is copied up to its first NUL (or its end)
// with a terminator, so a caller's buffer need not hold one.
wtpage_result *run_core_form(const char *wikitext, size_t length, wtpage_error *error,
                             core_worker worker, uint64_t size_hint) {
    set_error(error, WTPAGE_OK, "");
    if (wikitext == nullptr && length != 0) {
        set_error(error, WTPAGE_ERROR_ARGUMENT, "wikitext is NULL with a non-zero length");
        return nullptr;
    }
    uint64_t used = 0;
    // NULL with length 0 is an empty document: memchr is skipped and used stays 0. For the five
    // bytes a, b, NUL, c, d used becomes 2.
    if (wikitext != nullptr) {
        const void *nul = std::memchr(wikitext, '\0', length);
        used = nul != nullptr ? static_cast<uint64_t>(static_cast<const char *>(nul) - wikitext)
                              : length;
    }
    wt_buf copy;
    wt_buf_init(&copy, used + 1);
    result_builder builder;
    // begin_result comes last, so a failed copy leaves no builder to abandon; once it has
    // succeeded, exactly one of finish_result and abandon_result follows.
    bool ok = copy.data != nullptr && wt_buf_append(&copy, wikitext, used) &&
              begin_result(&builder, size_hint);
    wtpage_result *result = nullptr;
    if (ok) {
        if (worker(wt_buf_cstring(&copy), &builder.block))
            result = finish_result(&builder, "", 0, "", 0);
        else
            abandon_result(&builder);
    }
    wt_buf_free(&copy);
    if (result == nullptr) set_error(error, WTPAGE_ERROR_MEMORY, "out of memory");
    return result;
}

}  // namespace

extern "C" {

WTPAGE_API const char *wtpage_version(void) { return WTPAGE_VERSION_TEXT; }

WTPAGE_API wtpage_result *wtpage_core_html(const char *wikitext, size_t length,
                                           wtpage_error *error) {
    // 1000 bytes of wikitext give a size hint of 1250 here, 125 for the links and 15 for the
    // headings.
    return run_core_form(wikitext, length, error, run_html_worker, length + length / 4);
}

WTPAGE_API wtpage_result *wtpage_core_links_json(const char *wikitext, size_t length,
                                                 wtpage_error *error) {
    return run_core_form(wikitext, length, error, wt_extract_links_json, length / 8);
}

WTPAGE_API wtpage_result *wtpage_core_headings_json(const char *wikitext, size_t length,
                                                    wtpage_error *error) {
    return run_core_form(wikitext, length, error, wt_extract_headings_json, length / 64);
}

WTPAGE_API wtpage_result *wtpage_render(const char *wikitext, size_t length,
                                        const wtpage_options *options, wtpage_error *error) {
    set_error(error, WTPAGE_OK, "");
    if (wikitext == nullptr && length != 0) {
        set_error(error, WTPAGE_ERROR_ARGUMENT, "wikitext is NULL with a non-zero length");
        return nullptr;
    }
    page_config config;
    if (const char *why = read_options(options, &config)) {
        set_error(error, WTPAGE_ERROR_OPTIONS, why);
        return nullptr;
    }
    int status = WTPAGE_OK;
    // Unlike in the core forms, the full length is passed on, not cut at the first NUL.
    wtpage_result *result =
        render_page(wikitext != nullptr ? wikitext : "", length, &config, &status);
    // Tested before the null result, so that passing the limit is not reported as memory running
    // out.
    if (status == WTPAGE_ERROR_LIMIT)
        set_error(error, status, "the templates' JSON would pass WTPAGE_TEMPLATES_JSON_CAP");
    else if (result == nullptr)
        set_error(error, WTPAGE_ERROR_MEMORY, "out of memory");
    return result;
}

WTPAGE_API void wtpage_free(wtpage_result *result) { std::free(result); }

}  // extern "C"
