// page_stand_in.cpp - the page library's core forms over the core's reentrant workers, for builds
// that do not have the page library; page rendering itself reports that it is missing.
#include <wtpage.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "wt_parser.h"

namespace {

using worker = int (*)(const char *, wt_buf *);

// Fits the three-argument HTML call to the `worker` signature, passing null for its middle
// argument, so `run` can treat it like the JSON extractors.
int html_worker(const char *text, wt_buf *out) { return wt_parse_to_html(text, nullptr, out); }

void fail(wtpage_error *error, int code, const char *message) {
    if (error == nullptr) return;
    error->code = code;
    // Cuts a message that is too long to fit and still ends it with a NUL.
    std::snprintf(error->message, sizeof error->message, "%s", message);
}

// The core reads up to the first NUL, and `text` need not end in one.
wtpage_result *run(const char *text, size_t length, worker work, wtpage_error *error) {
    // Null text is refused only with a nonzero length; null with length 0 goes on as an empty
    // document.
    if (text == nullptr && length != 0) {
        fail(error, WTPAGE_ERROR_ARGUMENT, "no document");
        return nullptr;
    }
    wt_buf input{}, output{};
    wt_buf_init(&input, length + 1);
    wt_buf_init(&output, length + 64);
    // Stops at the first step that fails. The last test requires the C string to be the buffer's
    // own storage, because `body` takes `output.data` and `wtpage_free` later frees it.
    bool ok = wt_buf_append(&input, text, length) && wt_buf_cstring(&input) != nullptr &&
              work(wt_buf_cstring(&input), &output) && wt_buf_cstring(&output) == output.data;
    wt_buf_free(&input);
    auto *result = ok ? new (std::nothrow) wtpage_result{} : nullptr;
    // Buffer, worker and allocation failures all arrive here and report the same memory error.
    if (result == nullptr) {
        wt_buf_free(&output);
        fail(error, WTPAGE_ERROR_MEMORY, "out of memory");
        return nullptr;
    }
    // The result now owns the output storage, so `output` must not be freed on this path.
    result->body = output.data;
    result->body_length = output.length;
    // A string literal, which `wtpage_free` must leave alone.
    result->metadata = "";
    result->metadata_length = 0;
    // Clears whatever an earlier call left in the caller's error.
    if (error != nullptr) *error = wtpage_error{};
    return result;
}

}  // namespace

extern "C" {

void wtpage_options_init(wtpage_options *options) {
    if (options != nullptr)
        *options = wtpage_options{sizeof(wtpage_options), 0, 0, nullptr, nullptr, {}, {}, {}, {}};
}

wtpage_result *wtpage_render(const char *, size_t, const wtpage_options *, wtpage_error *error) {
    fail(error, WTPAGE_ERROR_OPTIONS, "page rendering needs the page library");
    return nullptr;
}

wtpage_result *wtpage_core_html(const char *text, size_t length, wtpage_error *error) {
    return run(text, length, html_worker, error);
}
wtpage_result *wtpage_core_links_json(const char *text, size_t length, wtpage_error *error) {
    return run(text, length, wt_extract_links_json, error);
}
wtpage_result *wtpage_core_headings_json(const char *text, size_t length, wtpage_error *error) {
    return run(text, length, wt_extract_headings_json, error);
}

void wtpage_free(wtpage_result *result) {
    if (result == nullptr) return;
    // Casts away const to release the storage taken over from `output` in `run`.
    std::free(const_cast<char *>(result->body));
    delete result;
}

}  // extern "C"
