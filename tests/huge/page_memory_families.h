// page_memory_families.h - the pages that cost the page library the most memory per input byte,
// shared by the memory check (tests/huge) and the benchmark (bench/): what each family repeats,
// and the work memory per input byte it is held to. The target is 8; a family above it is held at
// its measured figure with a tenth to spare: references keep about 200 bytes of structures and
// HTML each until the body is written (the wiki's markup: a marker with its id, a list item with
// its back link and text; a 12-byte <ref>a</ref> costs far more than its size), a
// template left open about 80, a heading's unique id about 60, a file shown as a figure its
// construct and caption HTML (about 250 bytes for a 25-byte thumbnail) until the body is written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct page_memory_family {
    const char *name;
    std::string unit;  // repeated up to the page's size; numbered when `numbered`
    bool numbered;     // unit + index + tail, so that every repetition differs
    std::string tail;  // after the index
    double bound;      // work bytes per input byte
};

constexpr double k_page_memory_target = 8.0;

inline const std::vector<page_memory_family> &page_memory_families() {
    static const std::vector<page_memory_family> families = {
        {"plain lines", "Some prose, nothing to remove.\n", false, "", 8},
        {"open braces", "{{", false, "", 8},
        {"unclosed templates", "{{x|", false, "", 26},
        {"references", "<ref>a</ref>", false, "", 41},
        {"named references", "<ref name=n", true, ">x</ref>", 27},
        {"long references",
         "Text.<ref>Some words of a note, [[a link]], ''a title'' and more words of it until "
         "the note is about two hundred bytes long, as real notes are, or longer than "
         "that.</ref>\n",
         false, "", 8},
        {"references and lists", "<ref>a</ref><references/>", false, "", 29},
        {"named references reused", "x<ref name=a/>", false, "", 22},
        {"citations", "<ref>{{cite web|last=l|title=t|url=http://a}}</ref>", false, "", 15},
        {"table in a ref in a table", "{|\n|<ref>\n{|\n|a\n|}\n</ref>\n|}\n", false, "", 21},
        {"angle brackets", "<", false, "", 8},
        {"ampersands", "&", false, "", 8},
        {"escaped page", "&lt;ref&gt;a&lt;/ref&gt; ", false, "", 21},
        {"duplicate headings", "==A==\n", false, "", 25},
        {"links", "[[a b#c d|e]] ", false, "", 8},
        {"files with captions", "[[File:a|thumb|[[b]] c]]\n", false, "", 12},
        {"NUL bytes", std::string(1, '\0'), false, "", 8},
    };
    return families;
}

// The family's page of about `size` bytes.
inline std::string make_page_memory_input(const page_memory_family &f, size_t size) {
    std::string s;
    s.reserve(size + f.unit.size() + f.tail.size() + 20);
    for (size_t i = 0; s.size() < size; ++i) {
        s += f.unit;
        if (f.numbered) s += std::to_string(i) + f.tail;
    }
    return s;
}
