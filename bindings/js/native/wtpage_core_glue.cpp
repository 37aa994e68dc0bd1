// wtpage_core_glue.cpp - the reentrant core forms of wtpage.h over the core's workers, for the
// WebAssembly module only, until the page library itself is built into it.
//
// Each call owns its output buffer, so nothing is shared between calls; the input is copied once
// to give the workers the NUL they read up to.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wt_buffer.h"
#include "wt_parser.h"
#include "wtpage.h"

namespace {

constexpr uint64_t k_initial_capacity = 4096;

struct owned_result {
    wtpage_result view;  // first, so a wtpage_result pointer is the block's address
    wt_buf body;
};

void fail(wtpage_error *error, int code, const char *message) {
    if (error == nullptr) return;
    error->code = code;
    std::strncpy(error->message, message, sizeof error->message - 1);
    error->message[sizeof error->message - 1] = '\0';
}

using worker = int (*)(const char *, wt_buf *);

wtpage_result *run(const char *wikitext, size_t length, wtpage_error *error, worker convert) {
    if (wikitext == nullptr && length != 0) {
        fail(error, WTPAGE_ERROR_ARGUMENT, "wikitext is NULL but its length is not 0");
        return nullptr;
    }
    if (length == SIZE_MAX) {
        fail(error, WTPAGE_ERROR_MEMORY, "document too large");
        return nullptr;
    }
    auto *result = static_cast<owned_result *>(std::calloc(1, sizeof(owned_result)));
    char *text = static_cast<char *>(std::malloc(length + 1));
    if (result != nullptr) wt_buf_init(&result->body, k_initial_capacity);
    if (result == nullptr || text == nullptr || result->body.data == nullptr) {
        if (result != nullptr) wt_buf_free(&result->body);
        std::free(result);
        std::free(text);
        fail(error, WTPAGE_ERROR_MEMORY, "out of memory");
        return nullptr;
    }
    if (length != 0) std::memcpy(text, wikitext, length);
    text[length] = '\0';
    int ok = convert(text, &result->body);
    std::free(text);
    if (!ok) {
        wt_buf_free(&result->body);
        std::free(result);
        fail(error, WTPAGE_ERROR_MEMORY, "out of memory");
        return nullptr;
    }
    result->view.body = wt_buf_cstring(&result->body);
    result->view.body_length = static_cast<size_t>(result->body.length);
    result->view.metadata = "";
    result->view.metadata_length = 0;
    fail(error, WTPAGE_OK, "");
    return &result->view;
}

int html_worker(const char *text, wt_buf *out) { return wt_parse_to_html(text, nullptr, out); }

}  // namespace

extern "C" {

WTPAGE_API wtpage_result *wtpage_core_html(const char *wikitext, size_t length,
                                           wtpage_error *error) {
    return run(wikitext, length, error, html_worker);
}

WTPAGE_API wtpage_result *wtpage_core_links_json(const char *wikitext, size_t length,
                                                 wtpage_error *error) {
    return run(wikitext, length, error, wt_extract_links_json);
}

WTPAGE_API wtpage_result *wtpage_core_headings_json(const char *wikitext, size_t length,
                                                    wtpage_error *error) {
    return run(wikitext, length, error, wt_extract_headings_json);
}

WTPAGE_API void wtpage_free(wtpage_result *result) {
    if (result == nullptr) return;
    auto *owned = reinterpret_cast<owned_result *>(result);
    wt_buf_free(&owned->body);
    std::free(owned);
}

}  // extern "C"
