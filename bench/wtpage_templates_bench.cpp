// wtpage_templates_bench.cpp - template calls as JSON against the core's to_html, through the
// shared objects.
//
//   core/corpus             wtcore_to_html over every corpus article
//   templates/corpus        wtpage_render with WTPAGE_TEMPLATES_JSON (the page and its calls)
//   templates/calls:N       a page of N infobox-like calls, at n and 8n
//   expansion/bomb          ten templates each calling the one before ten times (stops at the cap)
//   expansion/deep          a chain of templates past the depth limit, each nested in #if
//
// After the run a summary prints the templates' throughput as a fraction of the core's and the
// time per call at 8n over n.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_articles.h"
#include "wtcore.h"
#include "wtpage.h"

namespace {

std::vector<std::string> g_articles;
size_t g_corpus_bytes = 0;
std::map<std::string, double> g_bytes_per_second;

bool load_corpus() {
    for (auto &article : load_bench_articles(bench_articles_dir())) {
        g_corpus_bytes += article.text.size();
        g_articles.push_back(std::move(article.text));
    }
    return !g_articles.empty();
}

size_t templates_of(const std::string &text) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.flags = WTPAGE_TEMPLATES_JSON | WTPAGE_TEMPLATES_ONLY;
    wtpage_result *r = wtpage_render(text.data(), text.size(), &options, nullptr);
    size_t n = r != nullptr ? r->templates_length : 0;
    wtpage_free(r);
    return n;
}

void BM_core(benchmark::State &state) {
    for (auto _ : state)
        for (const auto &a : g_articles)
            benchmark::DoNotOptimize(wtcore_to_html(a.c_str(), nullptr));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_corpus_bytes));
}

void BM_templates(benchmark::State &state) {
    for (auto _ : state)
        for (const auto &a : g_articles) benchmark::DoNotOptimize(templates_of(a));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_corpus_bytes));
}

std::string infobox_calls(int64_t count) {
    std::string page;
    for (int64_t i = 0; i < count; ++i)
        page += "{{Infobox settlement|name=Place " + std::to_string(i) +
                "|population={{formatnum:9569}}|country=[[France]]|founded={{Start date|1850|3|"
                "1}}}}\n";
    return page;
}

void BM_calls(benchmark::State &state) {
    std::string page = infobox_calls(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(templates_of(page));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

using template_map = std::map<std::string, std::string>;

int lookup(void *context, const char *name, size_t length, const char **wikitext, size_t *size) {
    const auto *templates = static_cast<const template_map *>(context);
    auto it = templates->find(std::string(name, length));
    if (it == templates->end()) return 0;
    *wikitext = it->second.data();
    *size = it->second.size();
    return 1;
}

template_map bomb_templates() {
    template_map bomb = {{"B0", "boom"}};
    for (int i = 1; i <= 10; ++i) {
        std::string body;
        for (int k = 0; k < 10; ++k) body.append("{{B").append(std::to_string(i - 1)).append("}}");
        bomb[std::string("B").append(std::to_string(i))] = body;
    }
    return bomb;
}

template_map deep_templates() {
    template_map chain;
    for (int i = 0; i < 100; ++i) {
        std::string n = std::to_string(i), next = std::to_string(i + 1);
        std::string body = "{{#if:{{{1|x}}}|[[L";
        body.append(n).append("]] {{C").append(next).append("|x}}}}");
        chain[std::string("C").append(n)] = body;
    }
    return chain;
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_expansion(benchmark::State &state, template_map (*make)(), const char *page) {
    template_map templates = make();
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.template_lookup = lookup;
    options.template_context = &templates;
    std::string text = page;
    for (auto _ : state) {
        wtpage_result *r = wtpage_render(text.data(), text.size(), &options, nullptr);
        benchmark::DoNotOptimize(r);
        wtpage_free(r);
    }
    // The whole process's peak (the corpus included, when it was loaded): the budget keeps a bomb
    // to a few MiB.
    state.counters["process_peak_MiB"] = static_cast<double>(peak_kib()) / 1024.0;
}

// Keeps each run's rate for the summary.
class summary_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) g_bytes_per_second[run.benchmark_name()] = it->second;
            if (run.benchmark_name().rfind("templates/calls", 0) == 0)
                g_bytes_per_second[run.benchmark_name() + "#items"] =
                    run.counters.at("items_per_second");
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (load_corpus()) {
        benchmark::RegisterBenchmark("core/corpus", BM_core)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("templates/corpus", BM_templates)
            ->Unit(benchmark::kMillisecond);
    } else {
        std::fprintf(stderr, "corpus not found: only the generated pages run\n");
    }
    benchmark::RegisterBenchmark("expansion/bomb", BM_expansion, bomb_templates, "{{B10}}")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("expansion/deep", BM_expansion, deep_templates, "{{C0}}")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("templates/calls", BM_calls)
        ->Arg(12500)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    summary_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto rate = [](const std::string &name) {
        auto it = g_bytes_per_second.find(name);
        return it != g_bytes_per_second.end() ? it->second : 0.0;
    };
    if (rate("core/corpus") > 0)
        std::printf("templates JSON on the corpus: %.2f of the core's to_html throughput\n",
                    rate("templates/corpus") / rate("core/corpus"));
    double small = rate("templates/calls/12500#items"),
           large = rate("templates/calls/100000#items");
    if (small > 0 && large > 0)
        std::printf("time per call at 100,000 calls over 12,500: %.2fx\n", small / large);
    benchmark::Shutdown();
    return 0;
}
