// fuzz_headings_json.cpp - libFuzzer target for wtcore_extract_headings_json.
#include "fuzz_checks.h"
#include "wtcore.h"

using namespace wtfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool null_checked = [] {
        std::string r = call_headings_json(std::string());
        require(r == "[]", "headings of an empty document are not []", r);
        const char *n = wtcore_extract_headings_json(nullptr);
        require(n != nullptr && std::string_view(n) == "[]", "headings of NULL are not []");
        return true;
    }();
    (void)null_checked;

    const std::string document = document_of(data, size);
    const std::string json = call_headings_json(document);
    const std::vector<heading> headings = parse_headings_json(json);
    check_heading_entries(headings);
    require(is_valid_utf8(json), "headings JSON is not UTF-8", json);  // whatever the document

    const char *slot = wtcore_extract_headings_json(document.c_str());
    require(slot != nullptr && json == slot,
            "second call of wtcore_extract_headings_json gave other bytes", slot ? slot : "");
    const std::vector<html_heading> html_headings = check_html(call_to_html(document));
    (void)call_links_json(document);
    require(json == slot, "headings result changed by a call of another function", slot);
    check_headings_agree(headings, html_headings);
    return 0;
}
