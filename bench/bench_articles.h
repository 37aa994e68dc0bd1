// bench_articles.h - the articles the benchmarks run on: $WT_CORPUS_DIR, else the folder
// scripts/articles.sh picked when CMake ran (WT_ARTICLES_DIR).
#ifndef WT_BENCH_ARTICLES_H
#define WT_BENCH_ARTICLES_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct BenchArticle {
    std::string name;  // the file name without .wiki
    std::string text;
};

inline std::string bench_articles_dir() {
    const char *env = std::getenv("WT_CORPUS_DIR");
    return env != nullptr && *env != '\0' ? std::string(env) : std::string(WT_ARTICLES_DIR);
}

// The .wiki files of `dir`, by name; empty when there are none. NUL bytes are removed, as the
// core's exports take NUL-terminated text and would silently read less.
inline std::vector<BenchArticle> load_bench_articles(const std::string &dir) {
    namespace fs = std::filesystem;
    std::vector<BenchArticle> articles;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return articles;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".wiki") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        articles.push_back({entry.path().stem().string(), std::move(text)});
    }
    std::sort(articles.begin(), articles.end(),
              [](const BenchArticle &a, const BenchArticle &b) { return a.name < b.name; });
    return articles;
}

#endif
