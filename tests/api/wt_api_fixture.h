// Loads the built shared object with dlopen and resolves the five exports by name, the way a host
// does, so these tests see exactly what the dynamic symbol table offers.
#ifndef WT_API_FIXTURE_H
#define WT_API_FIXTURE_H

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_case.h"
#include "wtcore.h"

namespace wt_test {

// Only decltype is taken from the header, so the pointer types follow its declarations and any
// drift between header and library shows up as a compile error here, not as a crash.
struct WtApi {
    void *handle = nullptr;
    std::string error;
    decltype(&wtcore_version) version = nullptr;
    decltype(&wtcore_last_error) last_error = nullptr;
    decltype(&wtcore_to_html) to_html = nullptr;
    decltype(&wtcore_extract_links_json) links_json = nullptr;
    decltype(&wtcore_extract_headings_json) headings_json = nullptr;
};

template <typename Fn>
inline bool wt_resolve(WtApi &api, const char *name, Fn &out) {
    dlerror();
    void *sym = dlsym(api.handle, name);
    if (sym == nullptr) {
        const char *why = dlerror();
        api.error += std::string("missing ") + name + (why ? std::string(": ") + why : "") + "\n";
        return false;
    }
    out = reinterpret_cast<Fn>(sym);
    return true;
}

// Never unloaded: the library's result slots stay allocated until unload, and unloading would
// turn them into leaks under LeakSanitizer.
inline WtApi wt_load(const char *path) {
    WtApi api;
    api.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (api.handle == nullptr) {
        const char *why = dlerror();
        api.error = std::string("dlopen(") + path + ") failed: " + (why ? why : "?");
        return api;
    }
    bool ok = wt_resolve(api, "wtcore_version", api.version);
    ok = wt_resolve(api, "wtcore_last_error", api.last_error) && ok;
    ok = wt_resolve(api, "wtcore_to_html", api.to_html) && ok;
    ok = wt_resolve(api, "wtcore_extract_links_json", api.links_json) && ok;
    ok = wt_resolve(api, "wtcore_extract_headings_json", api.headings_json) && ok;
    if (!ok) api.handle = nullptr;
    return api;
}

inline const WtApi &wt_api() {
    static const WtApi api = wt_load(WT_LIBRARY_PATH);
    return api;
}

// Every test asserts the library loaded, and every call through the helpers checks the promise
// that a converting call leaves the last error empty.
class WtApiTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(wt_api().handle, nullptr) << wt_api().error; }

    static const WtApi &api() { return wt_api(); }

    static std::string html(const std::string &doc) {
        const char *out = api().to_html(doc.c_str(), nullptr);
        EXPECT_NE(out, nullptr);
        EXPECT_STREQ(api().last_error(), "") << "after wtcore_to_html";
        return out ? std::string(out) : std::string("<null>");
    }

    static std::string links(const std::string &doc) {
        const char *out = api().links_json(doc.c_str());
        EXPECT_NE(out, nullptr);
        EXPECT_STREQ(api().last_error(), "") << "after wtcore_extract_links_json";
        return out ? std::string(out) : std::string("<null>");
    }

    static std::string headings(const std::string &doc) {
        const char *out = api().headings_json(doc.c_str());
        EXPECT_NE(out, nullptr);
        EXPECT_STREQ(api().last_error(), "") << "after wtcore_extract_headings_json";
        return out ? std::string(out) : std::string("<null>");
    }
};

struct WtArticle {
    std::string name;
    std::string text;
};

// The corpus articles, sorted by file name; empty when the folder is not there.
inline std::vector<WtArticle> wt_corpus() {
    std::vector<WtArticle> articles;
    std::error_code ec;
    const std::filesystem::path dir(WT_ARTICLES_DIR);
    if (!std::filesystem::is_directory(dir, ec)) return articles;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".wiki") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        articles.push_back(
            {entry.path().filename().string(),
             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    std::sort(articles.begin(), articles.end(),
              [](const WtArticle &a, const WtArticle &b) { return a.name < b.name; });
    return articles;
}

}  // namespace wt_test

#endif  // WT_API_FIXTURE_H
