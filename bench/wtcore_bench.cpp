// Benchmarks of the exported functions, called through the shared object as a host would.
//
// Three groups:
//   <export>/article:<name>, <export>/corpus   throughput on real articles, with memcpy of the
//                                               same bytes as the yardstick;
//   latency/to_html:<largest article>           one conversion of the largest article, in µs;
//   scale/<export>/<family>/<bytes>             hostile inputs at doubling sizes, with a fitted
//                                               O(N) line; big16m/links/<family> compares 16 MB
//                                               of hostile input with 16 MB of real text.
// After the run a summary prints the whole-corpus figures as fractions of memcpy and, for each
// hostile family, the time per byte at 8n against n.
//
// Articles come from $WT_CORPUS_DIR, or the folder compiled in from the CMake cache.
// A hostile input predicted to need more than $WT_BENCH_BUDGET seconds (default 10) for one call
// is skipped and reported as such, so a quadratic path cannot stall the run.

#include <benchmark/benchmark.h>

#include "bench_articles.h"
#include "wtcore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// Inputs

using Article = BenchArticle;

std::vector<Article> g_articles;
size_t g_corpus_bytes = 0;
size_t g_largest = 0;           // index into g_articles
std::vector<char> g_copy_sink;  // memcpy destination, as large as the largest input it receives

bool load_corpus(const std::string &dir) {
    g_articles = load_bench_articles(dir);
    for (size_t i = 0; i < g_articles.size(); ++i) {
        g_corpus_bytes += g_articles[i].text.size();
        if (g_articles[i].text.size() > g_articles[g_largest].text.size()) g_largest = i;
    }
    return !g_articles.empty();
}

// `unit` repeated and cut to exactly n bytes.
std::string repeat_to(const std::string &unit, size_t n) {
    std::string s;
    s.reserve(n);
    while (s.size() + unit.size() <= n) s += unit;
    s.append(unit, 0, n - s.size());
    return s;
}

std::string corpus_concatenated() {
    std::string s;
    s.reserve(g_corpus_bytes + g_articles.size());
    for (const auto &a : g_articles) {
        s += a.text;
        s += '\n';
    }
    return s;
}

// About 64 KiB that looks like the whole corpus: the first whole lines (some 900 bytes) of every
// article. Repeating it keeps the mix the same at every size, which a prefix of the corpus would
// not.
const std::string &corpus_sample() {
    static const std::string sample = [] {
        std::string s;
        for (const auto &a : g_articles) {
            size_t end = a.text.find('\n', std::min<size_t>(900, a.text.size()));
            end = end == std::string::npos ? a.text.size() : end + 1;
            s.append(a.text, 0, end);
            if (end == a.text.size()) s += '\n';
        }
        return s;
    }();
    return sample;
}

// ---------------------------------------------------------------------------------------------
// The measured operations

enum class Op { to_html, links, headings, copy };

const char *op_name(Op op) {
    switch (op) {
        case Op::to_html: return "to_html";
        case Op::links: return "links";
        case Op::headings: return "headings";
        case Op::copy: return "memcpy";
    }
    return "?";
}

inline void run_op(Op op, const std::string &text) {
    const char *out = nullptr;
    switch (op) {
        case Op::to_html: out = wtcore_to_html(text.c_str(), nullptr); break;
        case Op::links: out = wtcore_extract_links_json(text.c_str()); break;
        case Op::headings: out = wtcore_extract_headings_json(text.c_str()); break;
        case Op::copy:
            std::memcpy(g_copy_sink.data(), text.data(), text.size());
            out = g_copy_sink.data();
            break;
    }
    // The pointer escapes and memory is clobbered, so neither the call nor the copy can be dropped.
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
}

void ensure_sink(size_t n) {
    // Grown and touched outside the timed loop, so page faults are not measured.
    if (g_copy_sink.size() < n) g_copy_sink.assign(n, '\0');
}

void BM_article(benchmark::State &state, Op op, size_t index) {
    const std::string &text = g_articles[index].text;
    ensure_sink(text.size());
    for (auto _ : state) run_op(op, text);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_corpus(benchmark::State &state, Op op) {
    ensure_sink(g_articles[g_largest].text.size());
    for (auto _ : state)
        for (const auto &a : g_articles) run_op(op, a.text);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_corpus_bytes));
}

// Mean latency comes from the framework; the per-call spread is measured here.
void BM_latency(benchmark::State &state, size_t index) {
    const std::string &text = g_articles[index].text;
    std::vector<double> us;
    us.reserve(4096);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        run_op(Op::to_html, text);
        const auto t1 = Clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    auto pct = [&](double q) {
        return us[static_cast<size_t>(q * static_cast<double>(us.size() - 1))];
    };
    state.counters["min_us"] = us.front();
    state.counters["p50_us"] = pct(0.50);
    state.counters["p99_us"] = pct(0.99);
    state.counters["max_us"] = us.back();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// ---------------------------------------------------------------------------------------------
// Hostile inputs

struct Family {
    Op op;
    std::string name;
    std::string what;  // one line for the summary
    std::function<std::string(size_t)> make;
};

// a + b + c without operator+ on a temporary, which g++ 12 misreads as an overlapping copy.
std::string join(const std::string &a, const std::string &b, const std::string &c = std::string()) {
    std::string s;
    s.reserve(a.size() + b.size() + c.size());
    s.append(a).append(b).append(c);
    return s;
}

std::string markers(const char *cycle, size_t count) {
    std::string s;
    const size_t k = std::strlen(cycle);
    for (size_t i = 0; i < count; ++i) s += cycle[i % k];
    return s;
}

std::vector<Family> families() {
    auto rep = [](std::string unit) { return [unit](size_t n) { return repeat_to(unit, n); }; };
    std::vector<Family> f;
    const Op H = Op::to_html;
    f.push_back({H, "open_link", "one line of unclosed [[", rep("[[")});
    f.push_back({H, "open_link_lines", "lines of unclosed [[a", rep("[[a\n")});
    f.push_back({H, "open_ext_link", "one line of unclosed [http://x ", rep("[http://x ")});
    f.push_back({H, "open_comment", "one line of unclosed <!--", rep("<!--")});
    f.push_back({H, "open_nowiki", "one line of unclosed <nowiki>", rep("<nowiki>")});
    f.push_back({H, "span_far_gt", "<span onclick=x repeated, one > at the end",
                 [](size_t n) { return join(repeat_to("<span onclick=x ", n - 1), ">"); }});
    f.push_back({H, "tags_unmatched", "64 open <b>, then </i> matching nothing, repeated",
                 [](size_t n) { return join(repeat_to("<b>", 192), repeat_to("</i>", n - 192)); }});
    f.push_back(
        {H, "tags_paired", "one line of <b>x</b><span>y</span>", rep("<b>x</b><span>y</span>")});
    f.push_back({H, "apostrophes", "one line of apostrophes",
                 [](size_t n) { return std::string(n, '\''); }});
    f.push_back({H, "entity_long", "&# then one letter run",
                 [](size_t n) { return join("&#", std::string(n - 2, 'a')); }});
    f.push_back(
        {H, "entity_runs", "&# + 4096 letters, repeated", rep(join("&#", std::string(4094, 'a')))});
    f.push_back(
        {H, "list_deep", "lines of 64 * markers", rep(join(std::string(64, '*'), " item\n"))});
    f.push_back({H, "list_alternating", "64-deep *#*# lines alternating with #*#*",
                 rep(join(markers("*#", 64), " a\n", join(markers("#*", 64), " b\n")))});
    f.push_back({H, "list_marker_run", "one list line of markers",
                 [](size_t n) { return markers("*#:;", n); }});
    f.push_back({H, "headings_many", "lines == H ==", rep("== Heading text ==\n")});
    f.push_back({H, "heading_long", "one heading line",
                 [](size_t n) { return join("== ", repeat_to("word ", n - 6), " =="); }});
    f.push_back(
        {H, "equals_line", "one line of = signs", [](size_t n) { return std::string(n, '='); }});
    f.push_back({H, "split_colon_lines", "lines ;[[a:b]] [x:y] c:d", rep(";[[a:b]] [x:y] c:d\n")});
    f.push_back({H, "split_colon_long", "one ; line of [[a:b]] then :c",
                 [](size_t n) { return join(";", repeat_to("[[a:b]] [x:y] ", n - 3), ":c"); }});
    f.push_back({H, "bare_urls", "one line of bare URLs", rep("http://example.org/a?b=1&c=2 ")});
    f.push_back({H, "url_long", "one bare URL",
                 [](size_t n) { return join("http://", std::string(n - 7, 'a')); }});
    f.push_back({H, "mixed", "a corpus sample repeated",
                 [](size_t n) { return repeat_to(corpus_sample(), n); }});

    // Control: what the memory hierarchy alone does to the time per byte as inputs grow.
    f.push_back({Op::copy, "plain", "memcpy of a corpus sample", [](size_t n) {
                     ensure_sink(n);
                     return repeat_to(corpus_sample(), n);
                 }});

    const Op L = Op::links;
    f.push_back({L, "open_link_lines", "lines of unclosed [[a", rep("[[a\n")});
    f.push_back({L, "open_comment_lines", "lines of unclosed <!--a", rep("<!--a\n")});
    f.push_back({L, "open_nowiki_lines", "lines of unclosed <nowiki>a", rep("<nowiki>a\n")});
    f.push_back({L, "open_comment_then_lt", "one unclosed <!-- then a< repeated",
                 [](size_t n) { return join("<!--", repeat_to("a<", n - 4)); }});
    f.push_back({L, "links_many", "lines of [[a|b]]", rep("[[a|b]] [[c]]\n")});
    f.push_back({L, "mixed", "a corpus sample repeated",
                 [](size_t n) { return repeat_to(corpus_sample(), n); }});

    const Op G = Op::headings;
    f.push_back({G, "headings_many", "lines == H ==", rep("== Heading text ==\n")});
    f.push_back({G, "heading_long", "one heading line",
                 [](size_t n) { return join("== ", repeat_to("word ", n - 6), " =="); }});
    f.push_back(
        {G, "equals_line", "one line of = signs", [](size_t n) { return std::string(n, '='); }});
    f.push_back({G, "mixed", "a corpus sample repeated",
                 [](size_t n) { return repeat_to(corpus_sample(), n); }});
    return f;
}

const std::vector<Family> &all_families() {
    static const std::vector<Family> f = families();
    return f;
}

// The framework calls a benchmark several times while it settles the iteration count: keep the
// last input instead of building it again.
const std::string &cached_input(const std::string &key, size_t n,
                                const std::function<std::string(size_t)> &make) {
    static std::string k;
    static size_t kn = 0;
    static std::string text;
    if (k != key || kn != n) {
        text.clear();
        text.shrink_to_fit();
        text = make(n);
        k = key;
        kn = n;
    }
    return text;
}

double budget_seconds() {
    const char *env = std::getenv("WT_BENCH_BUDGET");
    const double b = env != nullptr ? std::atof(env) : 0.0;
    return b > 0.0 ? b : 10.0;
}

double time_one_call(Op op, const std::string &text) {
    const auto t0 = Clock::now();
    run_op(op, text);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Seconds per call measured so far, by family and size.
std::map<std::string, std::map<size_t, double>> g_seconds;

// Predicts one call at n from the two largest smaller sizes measured, assuming the growth seen
// between them goes on (and at least linear growth).
double predict(const std::map<size_t, double> &seen, size_t n) {
    auto it = seen.lower_bound(n);
    if (it == seen.begin()) return 0.0;
    --it;
    const double n1 = static_cast<double>(it->first), t1 = it->second;
    double exponent = 1.0;
    if (it != seen.begin()) {
        auto prev = std::prev(it);
        const double n0 = static_cast<double>(prev->first), t0 = prev->second;
        if (t0 > 0.0 && t1 > 0.0) exponent = std::max(1.0, std::log(t1 / t0) / std::log(n1 / n0));
    }
    return t1 * std::pow(static_cast<double>(n) / n1, exponent);
}

bool over_budget(benchmark::State &state, double predicted) {
    if (predicted <= budget_seconds()) return false;
    char msg[160];
    std::snprintf(msg, sizeof msg, "skipped: one call predicted at %.3g s, over the %.3g s budget",
                  predicted, budget_seconds());
    state.SkipWithError(msg);
    return true;
}

void BM_scale(benchmark::State &state, const Family *fam) {
    const size_t n = static_cast<size_t>(state.range(0));
    const std::string key = std::string(op_name(fam->op)) + "/" + fam->name;
    auto &seen = g_seconds[key];
    if (over_budget(state, predict(seen, n))) {
        for (auto _ : state) {
        }
        return;
    }
    const std::string &text = cached_input(key, n, fam->make);
    const auto t0 = Clock::now();
    for (auto _ : state) run_op(fam->op, text);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    if (state.iterations() > 0) seen[n] = secs / static_cast<double>(state.iterations());
    state.SetComplexityN(static_cast<int64_t>(n));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

// 16 MB of hostile input for the link index, against 16 MB of real text.
constexpr size_t kBig = size_t{16} << 20;

struct BigCase {
    std::string name;
    std::string what;
    std::function<std::string(size_t)> make;
};

const std::vector<BigCase> &big_cases() {
    static const std::vector<BigCase> c = {
        {"open_link", "16 MiB of [[", [](size_t n) { return repeat_to("[[", n); }},
        {"open_comment", "16 MiB of <!--", [](size_t n) { return repeat_to("<!--", n); }},
        {"ordinary", "16 MiB of the corpus",
         [](size_t n) { return repeat_to(corpus_concatenated(), n); }},
    };
    return c;
}

// One call each at 1 and 2 MiB, by case: the guard's probe, shown in the summary as well.
std::map<std::string, std::map<size_t, double>> g_probes;

void BM_big(benchmark::State &state, const BigCase *c) {
    // Nothing measured at smaller sizes for these inputs: probe at 1 and 2 MB first.
    auto &probe = g_probes[c->name];
    for (size_t n : {kBig / 16, kBig / 8}) {
        const std::string text = c->make(n);
        run_op(Op::links, text);  // the slot grows on the first call
        probe[n] = time_one_call(Op::links, text);
    }
    if (over_budget(state, predict(probe, kBig))) {
        for (auto _ : state) {
        }
        return;
    }
    const std::string &text = cached_input("big/" + c->name, kBig, c->make);
    for (auto _ : state) run_op(Op::links, text);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBig));
}

// ---------------------------------------------------------------------------------------------
// Registration

const Op kExports[] = {Op::to_html, Op::links, Op::headings, Op::copy};

void register_all() {
    for (Op op : kExports) {
        benchmark::RegisterBenchmark((std::string(op_name(op)) + "/corpus").c_str(), BM_corpus, op);
        for (size_t i = 0; i < g_articles.size(); ++i)
            benchmark::RegisterBenchmark(
                (std::string(op_name(op)) + "/article:" + g_articles[i].name).c_str(), BM_article,
                op, i);
    }
    benchmark::RegisterBenchmark(("latency/to_html:" + g_articles[g_largest].name).c_str(),
                                 BM_latency, g_largest)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    for (const Family &fam : all_families())
        benchmark::RegisterBenchmark(
            ("scale/" + std::string(op_name(fam.op)) + "/" + fam.name).c_str(), BM_scale, &fam)
            ->RangeMultiplier(2)
            ->Range(1 << 16, 1 << 23)
            ->Complexity(benchmark::oN)
            ->Unit(benchmark::kMillisecond);
    for (const BigCase &c : big_cases())
        benchmark::RegisterBenchmark(("big16m/links/" + c.name).c_str(), BM_big, &c)
            ->Unit(benchmark::kMillisecond);
}

// ---------------------------------------------------------------------------------------------
// Summary

struct Measured {
    double seconds = 0.0;  // real time per iteration
    std::string error;
};

struct Collected {
    std::map<std::string, Measured> plain;                      // by benchmark name
    std::map<std::string, std::map<int64_t, Measured>> scaled;  // by family, then bytes
    std::map<std::string, std::map<std::string, double>> counters;
};

Collected g_collected;

double to_seconds(double v, benchmark::TimeUnit u) {
    switch (u) {
        case benchmark::kNanosecond: return v * 1e-9;
        case benchmark::kMicrosecond: return v * 1e-6;
        case benchmark::kMillisecond: return v * 1e-3;
        case benchmark::kSecond: return v;
    }
    return v;
}

void collect(const std::vector<benchmark::BenchmarkReporter::Run> &runs) {
    for (const auto &r : runs) {
        const std::string family = r.run_name.function_name;
        // The framework's own O(N) fit is printed with the runs; the summary refits from the
        // points.
        if (r.report_big_o || r.report_rms) continue;
        // With --benchmark_repetitions the median, reported after the repetitions, has the last
        // word.
        const bool median = r.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate &&
                            r.aggregate_name == "median";
        if (r.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration && !median) continue;
        Measured m;
        m.seconds = r.error_occurred ? 0.0 : to_seconds(r.GetAdjustedRealTime(), r.time_unit);
        m.error = r.error_occurred ? r.error_message : std::string();
        if (family.rfind("scale/", 0) == 0) {
            g_collected.scaled[family][std::stoll(r.run_name.args)] = m;
        } else {
            // Keyed without suffixes such as "/real_time".
            g_collected.plain[family] = m;
            for (const auto &c : r.counters) g_collected.counters[family][c.first] = c.second.value;
        }
    }
}

template <class Base>
class CollectingReporter : public Base {
  public:
    using Base::Base;
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run> &runs) override {
        collect(runs);
        Base::ReportRuns(runs);
    }
};

// Least-squares slope of log time against log size: 1 for linear, 2 for quadratic.
double fitted_exponent(const std::map<int64_t, Measured> &points) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int k = 0;
    for (const auto &p : points) {
        if (!p.second.error.empty() || p.second.seconds <= 0.0) continue;
        const double x = std::log(static_cast<double>(p.first)), y = std::log(p.second.seconds);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++k;
    }
    if (k < 2) return std::nan("");
    const double kd = static_cast<double>(k);
    return (kd * sxy - sx * sy) / (kd * sxx - sx * sx);
}

// The framework's O(N) fit: t = c * N by least squares; rms relative to the mean time.
std::pair<double, double> linear_fit(const std::map<int64_t, Measured> &points) {
    double stn = 0, snn = 0, st = 0;
    int k = 0;
    for (const auto &p : points) {
        if (!p.second.error.empty()) continue;
        const double nd = static_cast<double>(p.first);
        stn += p.second.seconds * nd;
        snn += nd * nd;
        st += p.second.seconds;
        ++k;
    }
    if (k == 0 || snn <= 0.0 || st <= 0.0) return {std::nan(""), std::nan("")};
    const double c = stn / snn;
    double sq = 0;
    for (const auto &p : points) {
        if (!p.second.error.empty()) continue;
        const double d = p.second.seconds - c * static_cast<double>(p.first);
        sq += d * d;
    }
    const double kd = static_cast<double>(k);
    return {c, std::sqrt(sq / kd) / (st / kd)};
}

std::string ns_per_byte(const std::map<int64_t, Measured> &points, int64_t n) {
    auto it = points.find(n);
    if (it == points.end()) return "-";
    if (!it->second.error.empty()) return "skipped";
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", it->second.seconds * 1e9 / static_cast<double>(n));
    return b;
}

std::string ratio_of(const std::map<int64_t, Measured> &points, int64_t hi, int64_t lo) {
    auto a = points.find(hi), b = points.find(lo);
    if (a == points.end() || b == points.end()) return "-";
    if (!a->second.error.empty() || !b->second.error.empty()) return "skipped";
    char s[32];
    std::snprintf(s, sizeof s, "%.2f",
                  (a->second.seconds / static_cast<double>(hi)) /
                      (b->second.seconds / static_cast<double>(lo)));
    return s;
}

void print_corpus_table(std::FILE *out);
void print_rest(std::FILE *out);

void print_summary(std::FILE *out) {
    const auto &P = g_collected.plain;
    bool any_corpus = false;
    for (Op op : kExports)
        any_corpus = any_corpus || P.count(std::string(op_name(op)) + "/corpus") != 0;
    if (any_corpus) print_corpus_table(out);
    print_rest(out);
}

void print_corpus_table(std::FILE *out) {
    const auto &P = g_collected.plain;
    std::fprintf(out, "\n== Whole corpus: %zu articles, %zu bytes, one after another ==\n",
                 g_articles.size(), g_corpus_bytes);
    auto corpus_mbps = [&](Op op) -> double {
        auto it = P.find(std::string(op_name(op)) + "/corpus");
        if (it == P.end() || !it->second.error.empty() || it->second.seconds <= 0) return 0.0;
        return static_cast<double>(g_corpus_bytes) / it->second.seconds / 1e6;
    };
    const double copy = corpus_mbps(Op::copy);
    std::fprintf(out, "%-10s | %10s | %s\n", "export", "MB/s", "fraction of memcpy");
    for (Op op : kExports) {
        const double v = corpus_mbps(op);
        if (v <= 0.0) {
            std::fprintf(out, "%-10s | %10s | -\n", op_name(op), "-");
        } else if (copy > 0.0) {
            std::fprintf(out, "%-10s | %10.1f | %.3f\n", op_name(op), v, v / copy);
        } else {
            std::fprintf(out, "%-10s | %10.1f | -\n", op_name(op), v);
        }
    }
    std::fprintf(out, "(MB = 10^6 bytes)\n");
}

void print_rest(std::FILE *out) {
    const auto &P = g_collected.plain;

    const std::string lat = "latency/to_html:" + g_articles[g_largest].name;
    auto li = P.find(lat);
    if (li != P.end() && li->second.error.empty()) {
        const auto &c = g_collected.counters[lat];
        std::fprintf(out, "\n== Latency of one to_html of %s (%zu bytes) ==\n",
                     g_articles[g_largest].name.c_str(), g_articles[g_largest].text.size());
        std::fprintf(
            out, "average %.1f us, min %.1f us, median %.1f us, p99 %.1f us, max %.1f us\n",
            li->second.seconds * 1e6, c.count("min_us") ? c.at("min_us") : 0.0,
            c.count("p50_us") ? c.at("p50_us") : 0.0, c.count("p99_us") ? c.at("p99_us") : 0.0,
            c.count("max_us") ? c.at("max_us") : 0.0);
    }

    if (!g_collected.scaled.empty()) {
        const int64_t n1 = 1 << 20, n8 = 1 << 23, s1 = 1 << 16, s8 = 1 << 19;
        std::fprintf(out, "\n== Scaling: ns per byte; ratio = per-byte time at 8n over n ==\n");
        std::fprintf(out, "%-30s | %7s | %7s | %7s | %7s | %8s | %8s | %12s\n", "family", "64K",
                     "1M", "8M", "8M/1M", "512K/64K", "exponent", "O(N) ns, rms");
        for (const auto &f : g_collected.scaled) {
            const auto fit = linear_fit(f.second);
            std::fprintf(out, "%-30s | %7s | %7s | %7s | %7s | %8s | %8.2f | %6.2f, %2.0f%%\n",
                         f.first.c_str() + 6, ns_per_byte(f.second, s1).c_str(),
                         ns_per_byte(f.second, n1).c_str(), ns_per_byte(f.second, n8).c_str(),
                         ratio_of(f.second, n8, n1).c_str(), ratio_of(f.second, s8, s1).c_str(),
                         fitted_exponent(f.second), fit.first * 1e9, fit.second * 100.0);
        }
        std::fprintf(out,
                     "(exponent: least-squares slope of log time over log size, 1.00 is linear; "
                     "O(N): t = c*N\n"
                     " fitted over every size, c in ns per byte, rms relative to the mean time)\n");
    }

    const std::string ord = "big16m/links/ordinary";
    bool any_big = false;
    for (const BigCase &c : big_cases())
        any_big = any_big || P.count("big16m/links/" + c.name) != 0;
    if (any_big) {
        std::fprintf(out, "\n== Link index on 16 MiB (ns per byte; 1M and 2M: one call each) ==\n");
        std::fprintf(out, "%-22s | %7s | %7s | %7s | %7s | %s\n", "input", "1M", "2M", "16M",
                     "16M/1M", "vs ordinary at 16M");
        auto oi = P.find(ord);
        for (const BigCase &c : big_cases()) {
            auto it = P.find("big16m/links/" + c.name);
            if (it == P.end()) continue;
            const auto &pr = g_probes[c.name];
            auto probe_ns = [&](size_t n) {
                return pr.count(n) ? pr.at(n) * 1e9 / static_cast<double>(n) : std::nan("");
            };
            const double p1 = probe_ns(kBig / 16), p2 = probe_ns(kBig / 8);
            if (!it->second.error.empty()) {
                std::fprintf(out, "%-22s | %7.3f | %7.3f | %7s | %7s | %s\n", c.what.c_str(), p1,
                             p2, "skipped", "-", it->second.error.c_str());
                continue;
            }
            const double nspb = it->second.seconds * 1e9 / static_cast<double>(kBig);
            char vs[32] = "-";
            if (oi != P.end() && oi->second.error.empty() && oi->second.seconds > 0)
                std::snprintf(vs, sizeof vs, "%.2f", it->second.seconds / oi->second.seconds);
            std::fprintf(out, "%-22s | %7.3f | %7.3f | %7.3f | %7.2f | %s\n", c.what.c_str(), p1,
                         p2, nspb, nspb / p1, vs);
        }
    }
    std::fflush(out);
}

}  // namespace

int main(int argc, char **argv) {
    const std::string dir = bench_articles_dir();
    if (!load_corpus(dir)) {
        std::fprintf(stderr, "wtcore_bench: no *.wiki articles in %s (set WT_CORPUS_DIR)\n",
                     dir.c_str());
        return 2;
    }
    // A reporter of our own replaces the one the flags would pick, so read those flags here.
    std::string format = "console", color = "auto", tabular = "false";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--benchmark_format=", 0) == 0) format = a.substr(19);
        if (a.rfind("--benchmark_color=", 0) == 0) color = a.substr(18);
        if (a.rfind("--benchmark_counters_tabular=", 0) == 0) tabular = a.substr(29);
    }
    const bool use_color =
        color == "true" || color == "yes" || color == "1" || (color == "auto" && isatty(1) != 0);
    const bool use_tabular = tabular == "true" || tabular == "yes" || tabular == "1";
    const auto opts = static_cast<benchmark::ConsoleReporter::OutputOptions>(
        (use_color ? benchmark::ConsoleReporter::OO_Color : 0) |
        (use_tabular ? benchmark::ConsoleReporter::OO_Tabular : 0));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_all();

    // The summary goes to stdout after the console table, or to stderr when stdout carries JSON.
    if (format == "json") {
        CollectingReporter<benchmark::JSONReporter> rep;
        benchmark::RunSpecifiedBenchmarks(&rep);
        print_summary(stderr);
    } else {
        CollectingReporter<benchmark::ConsoleReporter> rep(opts);
        benchmark::RunSpecifiedBenchmarks(&rep);
        print_summary(stdout);
    }
    benchmark::Shutdown();
    return 0;
}
