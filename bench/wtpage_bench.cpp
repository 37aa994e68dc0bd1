// wtpage_bench.cpp - the page library against the core, through the shared objects.
//
//   core/corpus, core-form/corpus (wtpage_core_html), page/corpus, page-no-metadata/corpus,
//   page-dropping-tables-and-notes/corpus, page-text/corpus
//                                                every corpus article once per iteration
//   page/threads:N                                the corpus shared out among N threads
//   page/hostile/<family>/<bytes>                 inputs built to defeat matching, at n and 8n
//
// After the run a summary prints page rendering as a fraction of the core's throughput, the
// speed-up of eight threads over one, and each hostile family's time per byte at 8n over n.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_articles.h"
#include "hostile_names.h"
#include "wtcore.h"
#include "wtpage.h"

namespace {

std::vector<std::string> g_articles;
size_t g_corpus_bytes = 0;

bool load_corpus() {
    for (auto &article : load_bench_articles(bench_articles_dir())) {
        g_corpus_bytes += article.text.size();
        g_articles.push_back(std::move(article.text));
    }
    return !g_articles.empty();
}

size_t render_one(const std::string &text, const wtpage_options *options) {
    wtpage_result *r = wtpage_render(text.data(), text.size(), options, nullptr);
    size_t n = r != nullptr ? r->body_length : 0;
    wtpage_free(r);
    return n;
}

void BM_core(benchmark::State &state) {
    for (auto _ : state)
        for (const auto &a : g_articles)
            benchmark::DoNotOptimize(wtcore_to_html(a.c_str(), nullptr));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_corpus_bytes));
}

// The reentrant core form: the core's work plus a result block of its own per call.
void BM_core_form(benchmark::State &state) {
    for (auto _ : state)
        for (const auto &a : g_articles) {
            wtpage_result *r = wtpage_core_html(a.data(), a.size(), nullptr);
            benchmark::DoNotOptimize(r);
            wtpage_free(r);
        }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_corpus_bytes));
}

void BM_page(benchmark::State &state, int format, unsigned flags) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.format = format;
    options.flags = flags;
    for (auto _ : state)
        for (const auto &a : g_articles) benchmark::DoNotOptimize(render_one(a, &options));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_corpus_bytes));
}

// The corpus, eight times over, shared out among `threads` workers per iteration.
void BM_threads(benchmark::State &state) {
    const int threads = static_cast<int>(state.range(0));
    constexpr int k_rounds = 8;
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (size_t i; (i = next++) < g_articles.size() * k_rounds;)
                    benchmark::DoNotOptimize(
                        render_one(g_articles[i % g_articles.size()], nullptr));
            });
        for (auto &th : pool) th.join();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_corpus_bytes) * k_rounds);
}

std::string repeat(const std::string &unit, size_t n) {
    std::string s;
    s.reserve(n);
    while (s.size() + unit.size() <= n) s += unit;
    return s;
}

// prefix + 0 + suffix, prefix + 1 + suffix, ... up to n bytes: every unit distinct.
std::string numbered(const std::string &prefix, const std::string &suffix, size_t n) {
    std::string s;
    s.reserve(n);
    for (size_t i = 0;; ++i) {
        std::string unit = prefix + std::to_string(i) + suffix;
        if (s.size() + unit.size() > n) break;
        s += unit;
    }
    return s;
}

struct family {
    const char *name;
    std::function<std::string(size_t)> make;
};

const std::vector<family> &families() {
    static const std::vector<family> f = {
        {"nested-templates", [](size_t n) { return repeat("{{a|", n / 2) + repeat("}}", n / 2); }},
        {"unclosed-templates", [](size_t n) { return repeat("{{x|", n); }},
        {"closing-braces", [](size_t n) { return repeat("}}", n); }},
        {"nested-tables", [](size_t n) { return repeat("{|\n", n); }},
        {"unclosed-refs", [](size_t n) { return repeat("<ref>a", n); }},
        {"unclosed-files", [](size_t n) { return repeat("[[File:a|", n); }},
        {"unclosed-categories", [](size_t n) { return repeat("[[Category:a ", n); }},
        {"open-tags", [](size_t n) { return repeat("<math <div x", n); }},
        {"headings", [](size_t n) { return repeat("==A==\n", n); }},
        {"table-rows", [](size_t n) { return "{|\n" + repeat("|-\n| a || b\n! c !! d\n", n); }},
        {"cell-separators", [](size_t n) { return "{|\n|" + repeat("||", n); }},
        {"cell-attributes",
         [](size_t n) { return "{|\n" + repeat("| colspan=2 class=x title=y | a |\n", n); }},
        {"links-in-cells", [](size_t n) { return "{|\n|" + repeat("[[a|b||c ", n); }},
        {"closed-nested-tables",
         [](size_t n) { return repeat("{|\n| a\n", n / 2) + repeat("|}\n", n / 2); }},
        {"named-refs-reused",
         [](size_t n) { return repeat("<ref name=a/>", n) + "<ref name=a>x</ref>"; }},
        {"distinct-named-refs", [](size_t n) { return numbered("<ref name=n", ">x</ref>", n); }},
        {"refs-and-lists", [](size_t n) { return repeat("<ref>a</ref><references/>", n); }},
        {"distinct-groups", [](size_t n) { return numbered("<ref group=g", ">x</ref>", n); }},
        {"refs-opened-then-one-close", [](size_t n) { return repeat("<ref>a", n) + "</ref>"; }},
        {"citations",
         [](size_t n) {
             return repeat(
                 "<ref>{{cite web|last=l|first=f|title=[[t|u]]|url=http://a|date=d}}</ref>", n);
         }},
        {"taken-heading-suffixes", wt_hostile::make_taken_heading_suffixes},
        // Names whose unkeyed hashes share their low bits: one per name table.
        {"colliding-headings", wt_hostile::make_colliding_headings},
        {"colliding-templates", wt_hostile::make_colliding_templates},
        {"colliding-ref-names", wt_hostile::make_colliding_ref_names},
        {"colliding-groups", wt_hostile::make_colliding_groups},
        {"colliding-categories", wt_hostile::make_colliding_categories},
    };
    return f;
}

void BM_hostile(benchmark::State &state, const family *f) {
    const std::string input = f->make(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(render_one(input, nullptr));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

// Seconds per iteration of every finished run, by name.
class Collector : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    if (!load_corpus()) {
        std::fprintf(stderr, "wtpage_bench: no corpus (set WT_CORPUS_DIR)\n");
        return 1;
    }
    constexpr size_t k_small = 1 << 17;
    // As the huge-input checks allow: cache and allocator effects, never a rescan.
    constexpr double k_linear_target = 3;
    // The page library against the core's to_html on the same text.
    constexpr double k_page_to_core_target = 0.5;
    benchmark::RegisterBenchmark("core/corpus", BM_core)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("core-form/corpus", BM_core_form)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("page/corpus", BM_page, WTPAGE_FORMAT_HTML, 0u)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("page-no-metadata/corpus", BM_page, WTPAGE_FORMAT_HTML,
                                 static_cast<unsigned>(WTPAGE_NO_METADATA))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("page-dropping-tables-and-notes/corpus", BM_page,
                                 WTPAGE_FORMAT_HTML,
                                 static_cast<unsigned>(WTPAGE_DROP_TABLES | WTPAGE_DROP_REFERENCES))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("page-text/corpus", BM_page, WTPAGE_FORMAT_TEXT, 0u)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("page/threads", BM_threads)
        ->Arg(1)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const family &f : families())
        benchmark::RegisterBenchmark((std::string("page/hostile/") + f.name).c_str(), BM_hostile,
                                     &f)
            ->Arg(static_cast<int64_t>(k_small))
            ->Arg(static_cast<int64_t>(8 * k_small))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto &s = collector.seconds;
    std::printf("\n== Summary: %zu articles, %zu bytes ==\n", g_articles.size(), g_corpus_bytes);
    if (s.count("core/corpus/real_time") && s.count("page/corpus/real_time"))
        std::printf(
            "page rendering: %.1f MB/s, %.2f of the core's to_html (%.1f MB/s; target at "
            "least %.1f)\n",
            static_cast<double>(g_corpus_bytes) / s["page/corpus/real_time"] / 1e6,
            s["core/corpus/real_time"] / s["page/corpus/real_time"],
            static_cast<double>(g_corpus_bytes) / s["core/corpus/real_time"] / 1e6,
            k_page_to_core_target);
    if (s.count("page/threads/1/real_time") && s.count("page/threads/8/real_time"))
        std::printf("eight threads: %.2fx one thread (%u hardware threads)\n",
                    s["page/threads/1/real_time"] / s["page/threads/8/real_time"],
                    std::thread::hardware_concurrency());
    for (const family &f : families()) {
        std::string base = std::string("page/hostile/") + f.name + "/";
        std::string n = base + std::to_string(k_small) + "/real_time";
        std::string n8 = base + std::to_string(8 * k_small) + "/real_time";
        if (s.count(n) && s.count(n8))
            std::printf("%-22s time per byte at 8n / n: %.2f (target at most %.0f)\n", f.name,
                        s[n8] / s[n] / 8.0, k_linear_target);
    }
    benchmark::Shutdown();
    return 0;
}
