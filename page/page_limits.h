// page_limits.h - every limit of the page library, one line each with its reason (internal). The
// limits a caller sees are in include/wtpage.h (WTPAGE_EXPANSION_DEPTH and the rest); the core's
// own (list depth, open tags) in its contract.
#pragma once

#include <cstdint>

#include "wtpage.h"

// --- names ---
constexpr uint64_t k_longest_title = 255;  // a wiki title's bytes; templates and modules too
constexpr uint64_t k_longest_namespace_word = 32;  // "[[Word:" read as a namespace or language code
constexpr uint64_t k_longest_redirect_word = 32;   // "#REDIRECT" in any language fits
constexpr uint64_t k_longest_meta_link = 1024;     // a category or language link; bounds its search
constexpr uint64_t k_longest_tag_name = 20;        // the tag table's names are shorter
constexpr uint64_t k_longest_switch = 40;          // "__NOTOC__" and its kind are shorter
constexpr uint64_t k_longest_entity = 40;          // a longer reference names no character
constexpr uint64_t k_longest_anchor = 1024;        // characters of an id, as the wiki cuts its ids

// --- structure ---
constexpr uint64_t k_deepest_table =
    16;  // deeper tables are dropped whole: the open tables are a fixed stack
constexpr uint64_t k_deepest_indentation = 16;   // indentation before "{|" or "|}"; bounds the look
constexpr uint64_t k_longest_attributes = 1024;  // a table line's attributes; more is no page's
constexpr int k_paired_tag_kinds = 64;   // the tag memo's slots; the tag table fits (asserted)
constexpr int k_deepest_made_refs = 16;  // refs #tag built inside one another; deeper ones are text
// Files inside files' captions or a gallery: one more shows (a flag in a caption), deeper ones
// go, so each byte is read by a bounded number of figures.
constexpr uint64_t k_deepest_file = 2;
constexpr uint64_t k_largest_image_dimension = 100000;  // px; a larger number is no size
constexpr uint64_t k_longest_image_class = 256;         // a file's or gallery's class= words

// --- expansion ---
constexpr uint64_t k_deepest_nesting = 120;  // expansions inside one another: the walk recurses
constexpr int k_most_redirects = 8;          // redirects followed from a template to its page
constexpr uint64_t k_most_errors = 16;       // errors the expansion's report lists
constexpr uint64_t k_widest_padding = 500;   // padleft and padright, as on a wiki
constexpr int64_t k_widest_number = 400;  // digits of a written number: a double ends within this
constexpr int64_t k_largest_exponent = 1000000000;   // exponents saturate here, past any double's
constexpr int64_t k_largest_whole_number = 1000000;  // whole-number arguments saturate past this
constexpr int64_t k_latest_year = 9999;  // #time writes four-digit years, as the wiki does
// The budget: bytes written per page byte plus a base. Fuzz builds spend far less, so the fuzzer
// meets the cap as often without spending its time there.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr uint64_t k_budget_per_byte = 1, k_budget_base = 1 << 10;
#else
constexpr uint64_t k_budget_per_byte = 4, k_budget_base = WTPAGE_EXPANSION_BASE;
#endif

// --- machinery ---
constexpr uint64_t k_random_key_slots = 1024;  // name tables this big take a random hash key
constexpr unsigned k_max_threads = 256;        // a batch's threads, whatever the machine has
