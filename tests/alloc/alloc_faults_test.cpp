// alloc_faults_test.cpp - every allocation of a conversion refused, one at a time or from one on.
//
// A result is either the complete output with an empty last error, or the call's fallback ("" for
// HTML, "[]" for JSON) with the call's message as the last error: never output with pieces left
// out. The next call with memory available is complete again. The result slots are process-wide
// and initialised once, so every case runs in a forked child: its first call is the first of the
// process and the slot's initial block is among the allocations refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "wt_buffer.h"
#include "wtcore.h"

#if defined(__SANITIZE_ADDRESS__)
#define WT_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WT_LEAK_CHECK 1
#endif
#endif
#if defined(WT_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// --- documents -------------------------------------------------------------------------------

struct document {
    std::string name;
    std::string text;
};

std::string repeat_numbered(const std::string &pattern, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        std::string piece = pattern;
        for (size_t at = piece.find('@'); at != std::string::npos; at = piece.find('@', at))
            piece.replace(at, 1, std::to_string(i));
        out += piece;
    }
    return out;
}

std::string headings_document() {
    std::string doc =
        "= Title =\nIntro with ''italic'', '''bold''' and [[Main Page|the main page]].\n";
    doc += repeat_numbered(
        "== Early life @ ==\ntext @\n== Early life @ ==\n=== A & B <x> \"q\" @ ===\n"
        "==== back\\slash\tand tab @ ====\n===== ctrl \x01 byte @ =====\n====== deep @ ======\n"
        "=======\n============\n==A==b@\n== [[Linked @]] and [http://example.org/@ ext] ==  \r\n",
        40);
    // A heading longer than the slot's first block: growth in the middle of the anchor.
    doc += "== " + std::string(6000, 'w') + " x " + std::string(3000, '_') + " y ==\n";
    return doc;
}

std::string links_document() {
    std::string doc = repeat_numbered(
        "See [[Page @|label ''@'']] and [[Target @]]s, [http://example.org/@?a=1&b=2 site @], "
        "[http://example.org/bare@] and http://example.com/path/@.\n"
        "<!-- [[hidden @]] --> <nowiki>[[not @]]</nowiki> [[a|[[b@]]]] [[#Sec @|x]] [[ A @ | B "
        "]]\n",
        150);
    doc += "[[unclosed and [http://tail.example.org no bracket\n";
    return doc;
}

std::string lists_document() {
    std::string doc = repeat_numbered(
        "*a @\n**b [[L@]]\n***c ''@''\n#d\n;t @:d @\n:e\n; [[a:b]]:c\n*#;:x @\n; :y\n\n", 100);
    doc += std::string(70, '*') + " deep\n" + std::string(64, '#') + "x\n" + std::string(65, '#') +
           "y\n";
    return doc;
}

std::string escapes_document() {
    std::string doc = " ";
    for (int i = 0; i < 10000; ++i) doc += "<&>\"";  // escaped chunk by chunk, each chunk reserved
    doc += "\n\n";
    for (int i = 0; i < 2000; ++i) doc += "caf\xc3\xa9 &amp; <b>x</b> &#123; <br/> ";
    doc += "\n== \"quoted\" \\ \x1f ==\n";
    // Ill-formed UTF-8, which the JSON escapers rewrite sequence by sequence.
    for (int i = 0; i < 1000; ++i) doc += "[[\xe2\x82 \xff|\xf0\x9f\x98\x80\xed\xa0\x80]] ";
    doc += "\n== bad \xc3 \xf4\x90\x80\x80 ==\n";
    return doc;
}

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string name_part(std::string text) {
    for (char &c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
    return text;
}

// Six articles spread over the corpus's sizes, from the smallest to the largest.
std::vector<document> corpus_documents() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(WT_ARTICLES_DIR, error))
        if (entry.path().extension() == ".wiki") files.push_back(entry.path());
    std::vector<std::pair<uintmax_t, std::filesystem::path>> sized;
    for (const auto &file : files) sized.emplace_back(std::filesystem::file_size(file), file);
    std::sort(sized.begin(), sized.end());
    std::vector<document> docs;
    if (sized.empty()) return docs;
    size_t last = sized.size() - 1;
    for (size_t step = 0; step <= 5; ++step) {
        const auto &file = sized[last * step / 5].second;
        if (!docs.empty() && docs.back().name == "corpus_" + name_part(file.stem().string()))
            continue;
        docs.push_back({"corpus_" + name_part(file.stem().string()), read_file(file)});
    }
    return docs;
}

const std::vector<document> &documents() {
    static const std::vector<document> docs = [] {
        std::vector<document> all = {
            {"headings", headings_document()},
            {"links", links_document()},
            {"lists", lists_document()},
            {"escapes", escapes_document()},
        };
        all.push_back({"mixed", all[0].text + all[1].text + all[2].text + all[3].text});
        for (auto &doc : corpus_documents()) all.push_back(std::move(doc));
        return all;
    }();
    return docs;
}

// --- the converting exports and the state of their slot ------------------------------------

enum class entry { html, links, headings };

const char *convert(entry which, const char *text) {
    switch (which) {
        case entry::html: return wtcore_to_html(text, nullptr);
        case entry::links: return wtcore_extract_links_json(text);
        case entry::headings: return wtcore_extract_headings_json(text);
    }
    return nullptr;
}

const char *entry_name(entry which) {
    switch (which) {
        case entry::html: return "html";
        case entry::links: return "links";
        case entry::headings: return "headings";
    }
    return "?";
}

// What the slot holds when the measured call starts.
enum class slot_state {
    fresh,         // never used: the call's first allocation is the slot's initial block
    initialised,   // used once on a tiny document: its initial block, grown by this call
    no_block,      // every allocation refused during a first call on an empty document: the
                   // slot is left without a block
    holding_same,  // already converted this document: the block is large enough
};

const char *state_name(slot_state state) {
    switch (state) {
        case slot_state::fresh: return "fresh";
        case slot_state::initialised: return "initialised";
        case slot_state::no_block: return "no_block";
        case slot_state::holding_same: return "holding_same";
    }
    return "?";
}

void bring_slot_to(slot_state state, entry which, const std::string &text) {
    switch (state) {
        case slot_state::fresh: break;
        case slot_state::initialised: convert(which, "x"); break;
        case slot_state::no_block:
            wt_alloc_fail_sticky = true;
            wt_alloc_fail_countdown = 1;
            convert(which, "");
            wt_alloc_fail_countdown = 0;
            wt_alloc_fail_sticky = false;
            wt_alloc_exhausted = false;
            break;
        case slot_state::holding_same: convert(which, text.c_str()); break;
    }
}

// --- forked children -------------------------------------------------------------------------

constexpr int k_child_check_failed = 3;

struct child_outcome {
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string payload;

    bool ok() const { return exited && code == 0; }
    std::string describe() const {
        if (!exited) return "child killed by signal " + std::to_string(signal) + "\n" + payload;
        if (code == k_child_check_failed) return payload;
        return "child exited with code " + std::to_string(code) +
               " (a sanitizer report is on stderr)\n" + payload;
    }
};

void write_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Runs body(payload) in a forked child: true leaves with 0, false with k_child_check_failed. The
// child never returns into the test framework; its payload comes back through a pipe.
template <typename Body>
child_outcome run_in_child(Body body) {
    child_outcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.payload = "pipe failed";
        return outcome;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        outcome.payload = "fork failed";
        return outcome;
    }
    if (pid == 0) {
        close(fds[0]);
        std::string payload;
        bool passed = body(payload);
#if defined(WT_LEAK_CHECK)
        // _exit skips the leak check at exit, and a block dropped on a refused realloc is a leak.
        if (__lsan_do_recoverable_leak_check() != 0) {
            payload += "\nleak in the child (report on stderr)";
            passed = false;
        }
#endif
        write_all(fds[1], payload);
        close(fds[1]);
        _exit(passed ? 0 : k_child_check_failed);
    }
    close(fds[1]);
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.payload.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exited = WIFEXITED(status);
    outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

// --- checks ----------------------------------------------------------------------------------

std::string excerpt(std::string_view text, size_t from) {
    std::string out(text.substr(from, 60));
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '.';
    return "\"" + out + "\"";
}

std::string first_difference(std::string_view got, std::string_view want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return "length " + std::to_string(got.size()) + " vs " + std::to_string(want.size()) +
           ", first difference at byte " + std::to_string(i) + ": got " + excerpt(got, i) +
           ", want " + excerpt(want, i);
}

// The full output of a call with memory available, and how many allocations it made, both from
// a child whose slot was brought to `state` first.
struct measured {
    uint64_t allocations = 0;
    std::string output;
};

bool measure(entry which, slot_state state, const std::string &text, measured *result,
             std::string *failure) {
    child_outcome outcome = run_in_child([&](std::string &payload) {
        bring_slot_to(state, which, text);
        wt_alloc_fail_countdown = 0;
        wt_alloc_count = 0;
        const char *out = convert(which, text.c_str());
        payload = std::to_string(wt_alloc_count) + "\n" + out;
        return true;
    });
    if (!outcome.ok()) {
        *failure = outcome.describe();
        return false;
    }
    size_t line_end = outcome.payload.find('\n');
    result->allocations = std::stoull(outcome.payload.substr(0, line_end));
    result->output = outcome.payload.substr(line_end + 1);
    return true;
}

// --- the sweep -------------------------------------------------------------------------------

const char *fallback_of(entry which) { return which == entry::html ? "" : "[]"; }

const char *message_of(entry which) {
    switch (which) {
        case entry::html: return "Failed to convert wikitext to HTML";
        case entry::links: return "Failed to extract links JSON";
        case entry::headings: return "Failed to extract headings JSON";
    }
    return "?";
}

enum class refusal {
    only_at_k,  // the k-th allocation fails, later ones succeed again
    from_k_on,  // memory gone for good from the k-th on (drives the escapers' byte-wise path)
};

struct fault_case {
    size_t doc;
    entry which;
    slot_state state;
    refusal mode;
};

std::vector<fault_case> all_cases() {
    std::vector<fault_case> cases;
    for (size_t doc = 0; doc < documents().size(); ++doc)
        for (entry which : {entry::html, entry::links, entry::headings})
            for (slot_state state : {slot_state::fresh, slot_state::initialised,
                                     slot_state::no_block, slot_state::holding_same})
                for (refusal mode : {refusal::only_at_k, refusal::from_k_on})
                    cases.push_back({doc, which, state, mode});
    return cases;
}

std::string case_name(const fault_case &c) {
    return std::string(entry_name(c.which)) + "_" + state_name(c.state) + "_" +
           (c.mode == refusal::only_at_k ? "only_at_k" : "from_k_on") + "_" +
           documents()[c.doc].name;
}

void PrintTo(const fault_case &c, std::ostream *os) { *os << case_name(c); }

class EveryAllocation : public ::testing::TestWithParam<fault_case> {};

// What a call gave, judged: the complete output and no error, or exactly the fallback and the
// call's message. Empty when it is one of the two.
std::string judge(entry which, const char *out, const std::string &complete) {
    if (out == nullptr) return "null result";
    std::string got(out);  // runs to the NUL; a missing one is an ASan report
    std::string error = wtcore_last_error();
    if (got == complete && error.empty()) return "";
    if (got == fallback_of(which) && error == message_of(which)) return "";
    if (error.empty())
        return "damaged result reported as success: " + first_difference(got, complete);
    if (error != message_of(which)) return "last error \"" + error + "\"";
    return "last error set, but not the fallback: \"" + excerpt(got, 0) + "\"";
}

TEST_P(EveryAllocation, CompleteOrTheFallbackThenCompleteAgain) {
    const fault_case &param = GetParam();
    const std::string &text = documents()[param.doc].text;

    // The reference: the first call of a process, nothing refused.
    measured reference;
    std::string failure;
    ASSERT_TRUE(measure(param.which, slot_state::fresh, text, &reference, &failure)) << failure;
    measured here = reference;
    if (param.state != slot_state::fresh) {
        ASSERT_TRUE(measure(param.which, param.state, text, &here, &failure)) << failure;
        ASSERT_EQ(here.output, reference.output) << "the slot's history changed the output";
    }
    if (param.state == slot_state::fresh || param.state == slot_state::no_block) {
        ASSERT_GE(here.allocations, 1u) << "the slot's first block must be counted";
    }

    RecordProperty("allocations", std::to_string(here.allocations));
    for (uint64_t k = 1; k <= here.allocations; ++k) {
        child_outcome outcome = run_in_child([&](std::string &payload) {
            bring_slot_to(param.state, param.which, text);
            wt_alloc_fail_sticky = param.mode == refusal::from_k_on;
            wt_alloc_fail_countdown = static_cast<int64_t>(k);
            const char *out = convert(param.which, text.c_str());
            bool reached = wt_alloc_fail_countdown == 0;
            wt_alloc_fail_countdown = 0;
            wt_alloc_fail_sticky = false;
            wt_alloc_exhausted = false;
            if (!reached) {
                payload = "allocation " + std::to_string(k) + " was never made";
                return false;
            }
            payload = judge(param.which, out, reference.output);
            if (!payload.empty()) return false;
            // Only a fresh slot's first block refused: it grows on the first append instead.
            if (param.state == slot_state::fresh && param.mode == refusal::only_at_k && k == 1 &&
                std::string(out) != reference.output) {
                payload = "a refused first block failed the call";
                return false;
            }
            std::string again = convert(param.which, text.c_str());
            if (*wtcore_last_error() != '\0') {
                payload = std::string("last error set on the next call: ") + wtcore_last_error();
                return false;
            }
            if (again != reference.output) {
                payload = "next call incomplete: " + first_difference(again, reference.output);
                return false;
            }
            return true;
        });
        EXPECT_TRUE(outcome.ok()) << "allocation " << k << " of " << here.allocations
                                  << " refused: " << outcome.describe();
        if (!outcome.ok()) break;  // the first failing k says it all
    }
}

INSTANTIATE_TEST_SUITE_P(Conversions, EveryAllocation, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<fault_case> &param_info) {
                             return case_name(param_info.param);
                         });

// --- exact cases -----------------------------------------------------------------------------

TEST(AllocFaults, ArticlesAreThere) {
    size_t articles = 0;
    for (const auto &doc : documents())
        if (doc.name.rfind("corpus_", 0) == 0) ++articles;
    EXPECT_GE(articles, 3u) << "articles not found in " << WT_ARTICLES_DIR;
}

// A slot that never obtained a block reads as an empty text; a refused first growth is a failed
// call, and the next call grows the slot again.
TEST(AllocFaults, SlotWithoutBlockGivesEmptyTextThenGrows) {
    child_outcome outcome = run_in_child([](std::string &payload) {
        wt_alloc_fail_countdown = 1;
        std::string first = wtcore_to_html("", nullptr);
        if (wt_alloc_fail_countdown != 0 || !first.empty() || *wtcore_last_error() != '\0') {
            payload = "empty document with its slot's block refused: \"" + first + "\"";
            return false;
        }
        wt_alloc_fail_countdown = 1;  // the growth for "<p>"
        std::string second = wtcore_to_html("Hello", nullptr);
        if (!second.empty() || std::string(wtcore_last_error()) != message_of(entry::html)) {
            payload =
                "first growth refused: \"" + second + "\", error \"" + wtcore_last_error() + "\"";
            return false;
        }
        std::string third = wtcore_to_html("Hello", nullptr);
        if (third != "<p>Hello</p>\n" || *wtcore_last_error() != '\0') {
            payload = "after the refusals: \"" + third + "\"";
            return false;
        }
        return true;
    });
    EXPECT_TRUE(outcome.ok()) << outcome.describe();
}

// With no memory at all, the JSON calls still answer "[]" (a static one), with the message set
// for a document and none for a null document, which has nothing to fail.
TEST(AllocFaults, NoMemoryAtAllStillGivesJsonArrays) {
    for (entry which : {entry::links, entry::headings}) {
        child_outcome outcome = run_in_child([which](std::string &payload) {
            wt_alloc_exhausted = true;
            std::string with_doc = convert(which, "== A ==\n[[B]]");
            std::string error = wtcore_last_error();
            std::string with_null = convert(which, nullptr);
            std::string null_error = wtcore_last_error();
            wt_alloc_exhausted = false;
            if (with_doc != "[]" || error != message_of(which) || with_null != "[]" ||
                !null_error.empty()) {
                payload = std::string(entry_name(which)) + ": \"" + with_doc + "\" (" + error +
                          "), null: \"" + with_null + "\" (" + null_error + ")";
                return false;
            }
            return true;
        });
        EXPECT_TRUE(outcome.ok()) << outcome.describe();
    }
}

// The message stays through information calls and calls of the other exports' results, until the
// next converting call, whichever, clears it.
TEST(AllocFaults, LastErrorLastsUntilTheNextConvertingCall) {
    child_outcome outcome = run_in_child([](std::string &payload) {
        const char *error = wtcore_last_error();
        wt_alloc_exhausted = true;
        std::string html = wtcore_to_html("''x''", nullptr);
        wt_alloc_exhausted = false;
        wtcore_version();
        if (!html.empty() || wtcore_last_error() != error ||
            std::string(error) != message_of(entry::html)) {
            payload = "after the failed call: \"" + html + "\", error \"" + error + "\"";
            return false;
        }
        std::string links = wtcore_extract_links_json("[[A]]");
        if (links != R"([{"target":"A","text":"A"}])" || *error != '\0') {
            payload = "the next call: " + links + ", error \"" + error + "\"";
            return false;
        }
        return true;
    });
    EXPECT_TRUE(outcome.ok()) << outcome.describe();
}

// A null document still initialises the slot first; refusing that block changes no result.
TEST(AllocFaults, NullDocumentWithRefusedSlotBlock) {
    for (entry which : {entry::html, entry::links, entry::headings}) {
        child_outcome outcome = run_in_child([which](std::string &payload) {
            wt_alloc_fail_countdown = 1;
            const char *out = convert(which, nullptr);
            std::string want = which == entry::html ? "" : "[]";
            if (out == nullptr || want != out || wt_alloc_fail_countdown != 0 ||
                *wtcore_last_error() != '\0') {
                payload = std::string(entry_name(which)) + ": \"" + (out ? out : "(null)") +
                          "\", countdown left " + std::to_string(wt_alloc_fail_countdown);
                return false;
            }
            return true;
        });
        EXPECT_TRUE(outcome.ok()) << outcome.describe();
    }
}

// A refusal in one slot leaves the others' results alone.
TEST(AllocFaults, RefusalInOneSlotSparesTheOthers) {
    child_outcome outcome = run_in_child([](std::string &payload) {
        const char *doc = "== A ==\n[[B|c]]\n";
        const char *links = wtcore_extract_links_json(doc);
        const char *headings = wtcore_extract_headings_json(doc);
        std::string links_before = links, headings_before = headings;
        wtcore_to_html("x", nullptr);
        wt_alloc_fail_countdown = 1;
        std::string big(100000, 'x');  // the HTML slot must grow: that growth is refused
        wtcore_to_html(big.c_str(), nullptr);
        wt_alloc_fail_countdown = 0;
        if (links_before != links || headings_before != headings) {
            payload = "other slots changed: " + std::string(links) + " " + headings;
            return false;
        }
        return true;
    });
    EXPECT_TRUE(outcome.ok()) << outcome.describe();
}

}  // namespace
