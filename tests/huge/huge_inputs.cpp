// huge_inputs.cpp - huge and odd documents through the shared object: exact or shape checks of the
// output, time per byte at n and 8n, and peak memory.
//
// A standalone program, not a CTest: it needs a release build and a few hundred megabytes, and its
// timings mean nothing under a sanitizer. Each case runs in a forked child, so ru_maxrss is that
// case's own peak. Exit status 1 when any output is wrong, when time per byte at 8n exceeds three
// times that at n (beyond what a plain copy of the same bytes loses to the cache), or when the 100
// MB document needs more than three times input + output.
//
// Usage: wtcore_huge_inputs [folder of .wiki documents]   (default: the build's WT_ARTICLES_DIR)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "wtcore.h"

namespace {

const char *g_corpus_dir = WT_ARTICLES_DIR;

constexpr double k_linearity_bound = 3.0;     // time per byte at 8n over that at n, beyond a copy's
constexpr double k_memory_bound = 3.0;        // peak RSS over input + output, 100 MB document
constexpr size_t k_large_bytes = 100u << 20;  // the big document's size, about

// --- what one case reports -------------------------------------------------------------------

struct outcome {
    int failures = 0;

    void fail(const std::string &what) {
        ++failures;
        std::printf("    FAIL %s\n", what.c_str());
    }
    void check(bool ok, const std::string &what) {
        if (!ok) fail(what);
    }
};

std::string show(std::string_view text, size_t from) {
    std::string out;
    for (char c : text.substr(from, 48)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return "\"" + out + "\"";
}

// Exact comparison, reporting where the texts part.
void expect_equal(outcome &result, const std::string &what, std::string_view got,
                  std::string_view want) {
    if (got == want) return;
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    result.fail(what + ": length " + std::to_string(got.size()) + ", want " +
                std::to_string(want.size()) + "; from byte " + std::to_string(i) + " got " +
                show(got, i) + ", want " + show(want, i));
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Seconds per call: calls are batched until a batch lasts 20 ms, and the best of three batches
// counts, so small inputs are timed as well as big ones.
double seconds_per_call(const std::function<void()> &call) {
    uint64_t batch = 1;
    for (;;) {
        double start = now_seconds();
        for (uint64_t i = 0; i < batch; ++i) call();
        if (now_seconds() - start >= 0.02) break;
        batch *= 2;
    }
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        double start = now_seconds();
        for (uint64_t i = 0; i < batch; ++i) call();
        best = std::min(best, (now_seconds() - start) / static_cast<double>(batch));
    }
    return best;
}

using converter = std::function<const char *(const char *)>;

const converter k_html = [](const char *text) { return wtcore_to_html(text, nullptr); };
const converter k_links = [](const char *text) { return wtcore_extract_links_json(text); };
const converter k_headings = [](const char *text) { return wtcore_extract_headings_json(text); };

// Seconds to copy `bytes` once: any pass over memory gets dearer per byte once the input no longer
// fits in the cache, and this measures by how much on the machine at hand.
double copy_seconds(const std::string &bytes) {
    std::string copy(bytes.size(), '\0');
    return seconds_per_call([&] {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        asm volatile("" : : "r"(copy.data()) : "memory");
    });
}

// Time per byte of `convert` on documents of n and 8n bytes; prints one row. The bound applies to
// the growth left once the cost of a plain copy of the same bytes has been divided out.
void linearity(outcome &result, const char *label, const converter &convert,
               const std::string &small, const std::string &large) {
    double t_small = seconds_per_call([&] { convert(small.c_str()); });
    double t_large = seconds_per_call([&] { convert(large.c_str()); });
    double per_byte_small = t_small / static_cast<double>(small.size()) * 1e9;
    double per_byte_large = t_large / static_cast<double>(large.size()) * 1e9;
    double ratio = per_byte_large / per_byte_small;
    double copy_ratio = copy_seconds(large) / copy_seconds(small) *
                        static_cast<double>(small.size()) / static_cast<double>(large.size());
    double growth = ratio / std::max(1.0, copy_ratio);
    std::printf(
        "    %-9s n=%10zu %7.3f ns/B  8n=%10zu %7.3f ns/B  ratio %.2f (copy %.2f)  %7.1f MB/s at "
        "8n\n",
        label, small.size(), per_byte_small, large.size(), per_byte_large, ratio, copy_ratio,
        static_cast<double>(large.size()) / t_large / 1e6);
    result.check(growth <= k_linearity_bound, std::string(label) + ": time per byte grows " +
                                                  std::to_string(growth) +
                                                  "x from n to 8n, beyond a copy's");
}

void memory_row(const char *label, uint64_t input, uint64_t output, long peak_kb) {
    double peak = static_cast<double>(peak_kb) * 1024.0;
    std::printf(
        "    %-9s input %.1f MB, output %.1f MB, peak RSS %.1f MB = %.2f x (input + output)\n",
        label, static_cast<double>(input) / 1e6, static_cast<double>(output) / 1e6, peak / 1e6,
        peak / static_cast<double>(input + output));
}

// --- expected outputs -------------------------------------------------------------------------

// Inline text with no markup but '&', '<' and '>': how the inline renderer writes it.
std::string inline_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// JSON string form of text whose bytes 0x80 and up stand alone between ASCII bytes: each is one
// ill-formed sequence, written as U+FFFD.
std::string json_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                    out += escape;
                } else if (byte >= 0x80) {
                    out += "\xEF\xBF\xBD";
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string repeated(std::string_view piece, size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    out.resize(bytes);
    return out;
}

// Plain words: no byte that any inline rule looks at (no 'h', so no bare URL either).
const std::string k_words =
    "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";

std::string plain_text(size_t bytes) {
    std::string text = repeated(k_words, bytes);
    text.back() = 'x';  // no trailing space: the heading and list texts are trimmed
    return text;
}

// --- the cases --------------------------------------------------------------------------------

// The articles joined by blank lines, with no line feed at the end: one unit. The big document is
// that unit repeated to about 100 MB (64 units of the real corpus), joined by blank lines; nothing
// is open across a blank line, so its HTML is the unit's repeated, except that unlabelled external
// links are numbered on across the whole document.
bool links_repeat(const std::string &text) {
    std::string once = wtcore_extract_links_json(text.c_str());
    std::string twice = wtcore_extract_links_json((text + "\n\n" + text).c_str());
    std::string entries = once.substr(1, once.size() - 2);
    return twice == (entries.empty() ? once : "[" + entries + "," + entries + "]");
}

std::string corpus_unit() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(g_corpus_dir, error))
        if (entry.path().extension() == ".wiki") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string unit;
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // The checks below rely on each document's link index repeating with the document; one
        // that leaves a comment or a nowiki open to the end (a fuzz seed does) would not.
        if (!links_repeat(text)) {
            std::printf("    (left out: %s, its link index spans what follows it)\n",
                        file.filename().c_str());
            continue;
        }
        if (!unit.empty()) unit += "\n\n";
        unit += text;
    }
    return unit;
}

std::string join_units(const std::string &unit, int count) {
    std::string doc;
    doc.reserve((unit.size() + 2) * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (i != 0) doc += "\n\n";
        doc += unit;
    }
    return doc;
}

// The unit's HTML cut at every link number: pieces[0] number[0] pieces[1] ... pieces[last].
struct numbered_html {
    std::vector<std::string_view> pieces;
    std::vector<uint64_t> numbers;
};

constexpr std::string_view k_number_open = "rel=\"nofollow\">[";

numbered_html cut_at_numbers(std::string_view html) {
    numbered_html cut;
    size_t from = 0;
    for (size_t at = html.find(k_number_open); at != std::string_view::npos;
         at = html.find(k_number_open, at)) {
        size_t digits = at + k_number_open.size();
        size_t end = digits;
        while (end < html.size() && html[end] >= '0' && html[end] <= '9') ++end;
        if (end == digits || html.compare(end, 5, "]</a>") != 0) {
            at = digits;
            continue;
        }
        cut.pieces.push_back(html.substr(from, digits - from));
        cut.numbers.push_back(std::stoull(std::string(html.substr(digits, end - digits))));
        from = end;
        at = end;
    }
    cut.pieces.push_back(html.substr(from));
    return cut;
}

// The HTML of `count` units joined: each unit's numbers shifted by the links before it.
void expect_units_html(outcome &result, std::string_view got, std::string_view unit_html,
                       int count) {
    numbered_html cut = cut_at_numbers(unit_html);
    for (size_t i = 0; i < cut.numbers.size(); ++i)
        if (cut.numbers[i] != i + 1) {
            result.fail("unit: link number " + std::to_string(i + 1) + " reads " +
                        std::to_string(cut.numbers[i]));
            return;
        }
    uint64_t per_unit = cut.numbers.size();
    size_t at = 0;
    for (int unit = 0; unit < count; ++unit) {
        for (size_t i = 0; i < cut.pieces.size(); ++i) {
            std::string_view piece = cut.pieces[i];
            if (got.compare(at, piece.size(), piece) != 0) {
                size_t off = 0;
                while (at + off < got.size() && off < piece.size() && got[at + off] == piece[off])
                    ++off;
                result.fail("unit " + std::to_string(unit) + " differs at output byte " +
                            std::to_string(at + off) + ": got " + show(got, at + off) + ", want " +
                            show(piece, off));
                return;
            }
            at += piece.size();
            if (i + 1 == cut.pieces.size()) break;
            std::string number = std::to_string(static_cast<uint64_t>(unit) * per_unit + i + 1);
            if (got.compare(at, number.size(), number) != 0) {
                result.fail("unit " + std::to_string(unit) + ": link number at byte " +
                            std::to_string(at) + " is " + show(got, at) + ", want " + number);
                return;
            }
            at += number.size();
        }
    }
    if (at != got.size())
        result.fail("output has " + std::to_string(got.size() - at) + " bytes too many");
}

// The JSON array of `count` units joined: the unit's entries, `count` times, in one array.
void expect_units_json(outcome &result, const char *what, std::string_view got,
                       std::string_view unit_json, int count) {
    std::string_view entries = unit_json.substr(1, unit_json.size() - 2);
    size_t want_size = entries.empty() ? 2
                                       : 2 + entries.size() * static_cast<size_t>(count) +
                                             static_cast<size_t>(count - 1);
    if (got.size() != want_size || got.front() != '[' || got.back() != ']') {
        result.fail(std::string(what) + ": length " + std::to_string(got.size()) + ", want " +
                    std::to_string(want_size));
        return;
    }
    size_t at = 1;
    for (int unit = 0; unit < count && !entries.empty(); ++unit) {
        if (unit != 0 && got[at++] != ',') {
            result.fail(std::string(what) + ": no comma before unit " + std::to_string(unit));
            return;
        }
        if (got.compare(at, entries.size(), entries) != 0) {
            result.fail(std::string(what) + ": unit " + std::to_string(unit) + " differs");
            return;
        }
        at += entries.size();
    }
}

void case_corpus(outcome &result) {
    std::string unit = corpus_unit();
    if (unit.empty()) {
        result.fail(std::string("no articles in ") + g_corpus_dir);
        return;
    }
    // About 100 MB whatever the folder holds: the corpus 64 times, or the small documents of a bare
    // clone many more times.
    const int large_units = static_cast<int>(std::max<size_t>(64, k_large_bytes / unit.size()));
    const int small_units = large_units / 8;
    std::string unit_html = wtcore_to_html(unit.c_str(), nullptr);
    std::string unit_links = wtcore_extract_links_json(unit.c_str());
    std::string unit_headings = wtcore_extract_headings_json(unit.c_str());
    std::string large = join_units(unit, large_units);

    // Peak memory of the first conversion of the big document: input + output is what any host
    // holds at that moment, the rest is the library's (and this program's small change).
    const char *html = wtcore_to_html(large.c_str(), nullptr);
    uint64_t html_size = std::strlen(html);
    long peak_kb = peak_rss_kb();
    memory_row("html", large.size(), html_size, peak_kb);
    double multiple =
        static_cast<double>(peak_kb) * 1024.0 / static_cast<double>(large.size() + html_size);
    result.check(multiple <= k_memory_bound,
                 "peak RSS is " + std::to_string(multiple) + "x input + output");
    expect_units_html(result, html, unit_html, large_units);

    const char *links = wtcore_extract_links_json(large.c_str());
    expect_units_json(result, "links", links, unit_links, large_units);
    const char *headings = wtcore_extract_headings_json(large.c_str());
    expect_units_json(result, "headings", headings, unit_headings, large_units);
    std::printf(
        "    outputs: html %.1f MB, links %.1f MB, headings %.1f MB; peak RSS after all %.1f MB\n",
        static_cast<double>(html_size) / 1e6, static_cast<double>(std::strlen(links)) / 1e6,
        static_cast<double>(std::strlen(headings)) / 1e6,
        static_cast<double>(peak_rss_kb()) * 1024.0 / 1e6);

    std::string small = join_units(unit, small_units);
    linearity(result, "html", k_html, small, large);
    linearity(result, "links", k_links, small, large);
    linearity(result, "headings", k_headings, small, large);
}

void case_long_line(outcome &result) {
    std::string large = plain_text(16u << 20);
    std::string small = plain_text(2u << 20);
    const char *html = wtcore_to_html(large.c_str(), nullptr);
    uint64_t html_size = std::strlen(html);
    memory_row("html", large.size(), html_size, peak_rss_kb());
    expect_equal(result, "html", html, "<p>" + large + "</p>\n");
    expect_equal(result, "links", wtcore_extract_links_json(large.c_str()), "[]");
    expect_equal(result, "headings", wtcore_extract_headings_json(large.c_str()), "[]");
    linearity(result, "html", k_html, small, large);
    linearity(result, "links", k_links, small, large);
}

std::string heading_anchor(const std::string &text) {
    std::string anchor = text;
    std::replace(anchor.begin(), anchor.end(), ' ', '_');
    return anchor;
}

void case_heading_line(outcome &result) {
    std::string text = plain_text(1u << 20);
    std::string large = "== " + text + " ==";
    std::string small = "== " + plain_text(128u << 10) + " ==";
    std::string anchor = heading_anchor(text);
    expect_equal(result, "html", wtcore_to_html(large.c_str(), nullptr),
                 "<h2 id=\"" + anchor + "\">" + text + "</h2>\n");
    expect_equal(result, "headings", wtcore_extract_headings_json(large.c_str()),
                 "[{\"level\":2,\"text\":\"" + text + "\",\"anchor\":\"" + anchor + "\"}]");
    linearity(result, "html", k_html, small, large);
    linearity(result, "headings", k_headings, small, large);
}

std::string nested_list_html(size_t markers) {
    std::string out;
    for (int i = 0; i < 64; ++i) out += "<ul>\n";
    out += "<li>" + std::string(markers - 64, '*') + "</li>\n";
    for (int i = 0; i < 64; ++i) out += "</ul>\n";
    return out;
}

void case_nested_markers(outcome &result) {
    std::string small(10000, '*');
    std::string large(80000, '*');
    expect_equal(result, "10,000 markers", wtcore_to_html(small.c_str(), nullptr),
                 nested_list_html(10000));
    expect_equal(result, "80,000 markers", wtcore_to_html(large.c_str(), nullptr),
                 nested_list_html(80000));
    linearity(result, "html", k_html, small, large);

    // 10,000 lines whose paths climb to 70 markers and back, mixing the four kinds: every list and
    // item element opened is closed.
    std::string lines;
    const char kinds[] = "*#:;";
    for (int line = 0; line < 10000; ++line) {
        int depth = 1 + (line % 140 < 70 ? line % 70 : 69 - line % 70);
        for (int k = 0; k < depth; ++k) lines += kinds[(k + line / 140) % 4];
        lines += " item\n";
    }
    std::string html = wtcore_to_html(lines.c_str(), nullptr);
    for (const char *tag : {"ul", "ol", "dl", "li", "dt", "dd"}) {
        auto count = [&](const std::string &needle) {
            size_t n = 0;
            for (size_t at = html.find(needle); at != std::string::npos;
                 at = html.find(needle, at + 1))
                ++n;
            return n;
        };
        size_t opened = count(std::string("<") + tag + ">"),
               closed = count(std::string("</") + tag + ">");
        result.check(opened == closed, std::string("mixed lists: ") + std::to_string(opened) +
                                           " <" + tag + "> but " + std::to_string(closed) +
                                           " closed");
    }
}

void case_every_byte(outcome &result) {
    std::string all;
    for (int byte = 1; byte <= 0xFF; ++byte) all += static_cast<char>(byte);
    // 0x01-0x09 is a blank line; the rest, 0x0B-0xFF, one paragraph line of no markup but & < >.
    std::string rest = all.substr(10);
    expect_equal(result, "bytes 0x01-0xFF", wtcore_to_html(all.c_str(), nullptr),
                 "<p>" + inline_escaped(rest) + "</p>\n");
    expect_equal(result, "bytes 0x01-0xFF, links", wtcore_extract_links_json(all.c_str()), "[]");

    // Each byte alone between two letters, in a paragraph and in a heading.
    for (int value = 1; value <= 0xFF; ++value) {
        std::string byte(1, static_cast<char>(value));
        std::string doc = "a" + byte + "b";
        std::string want = "<p>" + inline_escaped(doc) + "</p>\n";
        expect_equal(result, "a, byte " + std::to_string(value) + ", b",
                     wtcore_to_html(doc.c_str(), nullptr), want);

        std::string heading = "== a" + byte + "b ==";
        std::string anchor = "a" + byte + "b";
        if (value == ' ' || value == '\t' || value == '_') anchor = "a_b";
        if (value == '"' || value == '&' || value == '\'' || value == '<' || value == '>')
            anchor = "ab";
        std::string text = "a" + byte + "b";
        if (value == '\n') continue;  // two lines, neither a heading
        expect_equal(result, "heading with byte " + std::to_string(value),
                     wtcore_extract_headings_json(heading.c_str()),
                     "[{\"level\":2,\"text\":\"" + json_escaped(text) + "\",\"anchor\":\"" +
                         json_escaped(anchor) + "\"}]");
    }

    // The 255 bytes over and over: every line but the first is 0x0B-0xFF then 0x01-0x09.
    std::string small, large;
    while (small.size() < (1u << 20)) small += all;
    while (large.size() < (8u << 20)) large += all;
    std::string line = rest + all.substr(0, 9);
    std::string want = "<p>";
    for (size_t i = 1; i < small.size() / all.size(); ++i) want += inline_escaped(line) + "\n";
    want += inline_escaped(rest) + "</p>\n";
    expect_equal(result, "bytes 0x01-0xFF repeated", wtcore_to_html(small.c_str(), nullptr), want);
    linearity(result, "html", k_html, small, large);
    linearity(result, "links", k_links, small, large);
    linearity(result, "headings", k_headings, small, large);
}

void case_invalid_utf8(outcome &result) {
    // Truncated sequences, stray continuation bytes, overlong forms, surrogates, 0xFE and 0xFF.
    const std::string bad =
        "\xC3\x28 \xA0\xA1 \xE2\x28\xA1 \xF0\x90\x28\xBC \xF8\xA1\xA1\xA1\xA1 \xFF\xFE "
        "\xC0\xAF \xED\xA0\x80 \xE2\x82";
    expect_equal(result, "paragraph", wtcore_to_html(bad.c_str(), nullptr), "<p>" + bad + "</p>\n");
    std::string heading = "== " + bad + " ==";
    expect_equal(result, "heading", wtcore_to_html(heading.c_str(), nullptr),
                 "<h2 id=\"" + heading_anchor(bad) + "\">" + bad + "</h2>\n");
    // The JSON indexes write each maximal ill-formed subsequence as U+FFFD (R here).
#define R "\xEF\xBF\xBD"
    const std::string bad_json =
        R "( " R R " " R "(" R " " R "(" R " " R R R R R " " R R " " R R " " R R R " " R;
    const std::string bad_anchor_json =
        R "(_" R R "_" R "(" R "_" R "(" R "_" R R R R R "_" R R "_" R R "_" R R R "_" R;
    expect_equal(
        result, "heading index", wtcore_extract_headings_json(heading.c_str()),
        "[{\"level\":2,\"text\":\"" + bad_json + "\",\"anchor\":\"" + bad_anchor_json + "\"}]");
    std::string link = "[[" + bad + "|\xFF\xFE]]";
    expect_equal(result, "link", wtcore_to_html(link.c_str(), nullptr),
                 "<p><a href=\"/wiki/" + heading_anchor(bad) + "\">\xFF\xFE</a></p>\n");
    expect_equal(result, "link index", wtcore_extract_links_json(link.c_str()),
                 "[{\"target\":\"" + bad_json + "\",\"text\":\"" R R "\"}]");
#undef R

    // Megabytes of bytes 0x80-0xFF only: one paragraph line, copied as it is.
    std::string large(8u << 20, '\0');
    uint32_t state = 12345;
    for (char &c : large) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(0x80u | (state >> 16));
    }
    std::string small = large.substr(0, 1u << 20);
    expect_equal(result, "8 MB of high bytes", wtcore_to_html(large.c_str(), nullptr),
                 "<p>" + large + "</p>\n");
    linearity(result, "html", k_html, small, large);
}

void case_lone_cr(outcome &result) {
    struct exact {
        const char *input, *html;
    };
    const exact cases[] = {
        {"a\rb\rc", "<p>a\rb\rc</p>\n"},
        {"\r", ""},
        {"\r\r", ""},
        {"a\r\r\nb", "<p>a\r\nb</p>\n"},
        {"== A ==\r", "<h2 id=\"A\">A</h2>\n"},
        {"==a\rb==", "<h2 id=\"a\rb\">a\rb</h2>\n"},
        {"*x\r*y", "<ul>\n<li>x\r*y</li>\n</ul>\n"},
        {" pre\r", "<pre>pre</pre>\n"},
        {"----\r", "<hr />\n"},
    };
    for (const exact &c : cases)
        expect_equal(result, show(c.input, 0), wtcore_to_html(c.input, nullptr), c.html);

    // One line of lone CRs, ending in one: that last CR is dropped like a line end's.
    std::string large = repeated("x\r", 16u << 20);
    std::string small = repeated("x\r", 2u << 20);
    expect_equal(result, "16 MB of x CR", wtcore_to_html(large.c_str(), nullptr),
                 "<p>" + large.substr(0, large.size() - 1) + "</p>\n");
    linearity(result, "html", k_html, small, large);
}

void case_no_final_feed(outcome &result) {
    struct exact {
        const char *input, *html;
    };
    const exact cases[] = {
        {"a\nb", "<p>a\nb</p>\n"},
        {"== H ==", "<h2 id=\"H\">H</h2>\n"},
        {"*x", "<ul>\n<li>x</li>\n</ul>\n"},
        {"#x\n##y", "<ol>\n<li>x\n<ol>\n<li>y</li>\n</ol>\n</li>\n</ol>\n"},
        {";t:d", "<dl>\n<dt>t</dt>\n<dd>d</dd>\n</dl>\n"},
        {" pre", "<pre>pre</pre>\n"},
        {"----", "<hr />\n"},
        {"''open", "<p><i>open</i></p>\n"},
        {"[[A", "<p>[[A</p>\n"},
        {"x <!-- open", "<p>x </p>\n"},
    };
    for (const exact &c : cases)
        expect_equal(result, show(c.input, 0), wtcore_to_html(c.input, nullptr), c.html);
    expect_equal(result, "heading index", wtcore_extract_headings_json("a\n= H ="),
                 "[{\"level\":1,\"text\":\"H\",\"anchor\":\"H\"}]");
    expect_equal(result, "link index", wtcore_extract_links_json("x [[L|t]]"),
                 "[{\"target\":\"L\",\"text\":\"t\"}]");
}

// Openers that never close, repeated: each search for the closer must not start over. Each opener
// stands for a memo that keeps its scan linear; one whose loss costs minutes at 1 MB is measured
// smaller, so that the loss fails the ratio in seconds instead of stalling the run.
void case_unclosed(outcome &result) {
    struct opener {
        const char *label, *piece;
        size_t small_bytes;  // and 8 times that
    };
    const opener openers[] = {
        {"[[", "[[a ", 1u << 20},
        {"[[a]", "[[a]", 32u << 10},  // a ']' ahead, but never "]]"
        {"[http", "[http://x ", 1u << 20},
        {"<!--", "a <!-- ", 1u << 20},
        {"<nowiki>", "<nowiki>a ", 1u << 20},
        {"'''''", "'''''a ", 1u << 20},
        {"&#", "&#x ", 1u << 20},
        {"<span", "<span title=\"a ", 1u << 20},
        {"[[a|[x", "[[a|[http://x ", 1u << 20},
    };
    for (const opener &o : openers) {
        std::string small = repeated(o.piece, o.small_bytes);
        std::string large = repeated(o.piece, 8 * o.small_bytes);
        const char *html = wtcore_to_html(small.c_str(), nullptr);
        result.check(std::strncmp(html, "<p>", 3) == 0, std::string(o.label) + ": not a paragraph");
        linearity(result, o.label, k_html, small, large);
        linearity(result, "  links", k_links, small, large);
    }
}

struct huge_case {
    const char *name;
    void (*run)(outcome &);
};

const huge_case k_cases[] = {
    {"100 MB document (the articles joined, repeated)", case_corpus},
    {"single 16 MB line", case_long_line},
    {"1 MB heading line", case_heading_line},
    {"10,000 nested list markers", case_nested_markers},
    {"every byte value 0x01-0xFF", case_every_byte},
    {"invalid UTF-8", case_invalid_utf8},
    {"lone carriage returns", case_lone_cr},
    {"no final line feed", case_no_final_feed},
    {"unclosed openers", case_unclosed},
};

// Runs one case in a child; its exit status is its number of failures (capped), or a crash.
bool run_case(const huge_case &c) {
    std::printf("%s\n", c.name);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return false;
    }
    if (pid == 0) {
        outcome result;
        c.run(result);
        std::fflush(stdout);
        _exit(std::min(result.failures, 100));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        std::printf("    FAIL killed by signal %d\n", WTERMSIG(status));
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1) g_corpus_dir = argv[1];
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int failed = 0;
    for (const huge_case &c : k_cases)
        if (!run_case(c)) ++failed;
    if (failed != 0) {
        std::printf("huge inputs: %d case(s) FAILED\n", failed);
        return 1;
    }
    std::printf("huge inputs: all cases passed\n");
    return 0;
}
