// fuzz_links_json.cpp - libFuzzer target for wtcore_extract_links_json.
#include "fuzz_checks.h"
#include "wtcore.h"

using namespace wtfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool null_checked = [] {
        std::string r = call_links_json(std::string());
        require(r == "[]", "links of an empty document are not []", r);
        const char *n = wtcore_extract_links_json(nullptr);
        require(n != nullptr && std::string_view(n) == "[]", "links of NULL are not []");
        return true;
    }();
    (void)null_checked;

    const std::string document = document_of(data, size);
    const std::string json = call_links_json(document);
    const std::vector<link> links = parse_links_json(json);
    check_link_entries(links);
    if (document.find("[[") == std::string::npos)
        require(links.empty(), "a link listed without [[", json);
    require(is_valid_utf8(json), "links JSON is not UTF-8", json);  // whatever the document

    const char *slot = wtcore_extract_links_json(document.c_str());
    require(slot != nullptr && json == slot,
            "second call of wtcore_extract_links_json gave other bytes", slot ? slot : "");
    (void)call_to_html(document);
    (void)call_headings_json(document);
    require(json == slot, "links result changed by a call of another function", slot);
    return 0;
}
