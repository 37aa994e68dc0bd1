// fuzz_to_html.cpp - libFuzzer target for wtcore_to_html.
#include "fuzz_checks.h"
#include "wtcore.h"

using namespace wtfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool null_checked = [] {
        const char *r = wtcore_to_html(nullptr, nullptr);
        require(r != nullptr && r[0] == '\0', "wtcore_to_html(NULL) is not empty");
        return true;
    }();
    (void)null_checked;

    const std::string document = document_of(data, size);
    const std::string html = call_to_html(document);
    const std::vector<html_heading> html_headings = check_html(html);

    bool blank = true;  // only bytes up to 0x20: every line is blank
    for (char c : document) blank = blank && static_cast<unsigned char>(c) <= 0x20;
    if (blank) require(html.empty(), "a document of blank lines gives output", html);
    if (is_valid_utf8(document))
        require(is_valid_utf8(html), "HTML is not UTF-8 for a UTF-8 document", html);

    // Same bytes again; the other slots must not disturb this one; the heading index must list
    // what the HTML shows.
    const char *slot = wtcore_to_html(document.c_str(), nullptr);
    require(slot != nullptr && html == slot, "second call of wtcore_to_html gave other bytes",
            slot ? slot : "");
    const std::vector<heading> index = parse_headings_json(call_headings_json(document));
    (void)call_links_json(document);
    require(html == slot, "wtcore_to_html result changed by a call of another function", slot);
    check_headings_agree(index, html_headings);
    return 0;
}
