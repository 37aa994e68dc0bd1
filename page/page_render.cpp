// page_render.cpp - the page pipeline, pass by pass.
#include "page_render.h"

#include "page_result.h"
#include "wt_parser.h"

namespace {

constexpr char k_replacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The input as the later passes want it: no byte-order mark, and no NUL (the core would stop
// there) or DEL (the placeholders' byte, so no input can forge one): both become U+FFFD.
int clean_input(const char *text, uint64_t length, wt_buf *out) {
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    uint64_t done = 0;
    for (uint64_t i = 0; i < length; ++i) {
        if (text[i] != '\0' && text[i] != '\x7F') continue;
        if (!wt_buf_append(out, text + done, i - done) ||
            !wt_buf_append(out, k_replacement, sizeof k_replacement - 1))
            return 0;
        done = i + 1;
    }
    return wt_buf_append(out, text + done, length - done) && wt_buf_ensure(out, 0);
}

}  // namespace

wtpage_result *render_page(const char *text, uint64_t length, const page_config *config) {
    (void)config;
    wt_buf source, metadata;
    wt_buf_init(&source, length + 16);
    wt_buf_init(&metadata, 256);
    result_builder builder;
    wtpage_result *result = nullptr;
    bool ok = source.data != nullptr && metadata.data != nullptr &&
              clean_input(text, length, &source) && begin_result(&builder, length + length / 4);
    if (ok) {
        const char *doc = wt_buf_cstring(&source);
        ok = wt_parse_to_html(doc, nullptr, &builder.block) &&
             wt_buf_append_str(&metadata, "{\"links\":") && wt_extract_links_json(doc, &metadata) &&
             wt_buf_append_str(&metadata, ",\"headings\":") &&
             wt_extract_headings_json(doc, &metadata) && wt_buf_append_char(&metadata, '}');
        if (ok)
            result = finish_result(&builder, metadata.data, metadata.length);
        else
            abandon_result(&builder);
    }
    wt_buf_free(&source);
    wt_buf_free(&metadata);
    return result;
}
