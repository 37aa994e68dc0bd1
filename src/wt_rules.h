// wt_rules.h - which markup language a conversion reads, and what it carries across its slices
// (internal).
#pragma once

#include <cstdint>

// The core's exports read the library's own markup; the page library reads the wiki's fuller
// language through the same workers. Every difference between the two is a branch on this.
enum class rule_set : uint8_t { core, wiki };

struct render_hooks;  // wt_hooks.h

// One conversion's state across the slices it renders. A null run means the core's rules with every
// unlabelled external link shown as [1], as for a fragment rendered on its own.
struct render_run {
    rule_set rules;
    bool numbered;     // unlabelled external links are numbered across the run
    int link_counter;  // the last number given
    // What the caller writes itself (null: nothing), and how many links' labels the renderer is in.
    const render_hooks *hooks = nullptr;
    int link_depth = 0;
    // Under the wiki's rules: in an internal link's label, or the rest of an external one's after
    // an internal link, where the wiki links no URL.
    bool urls_as_text = false;
};

inline rule_set rules_of(const render_run *run) {
    return run != nullptr ? run->rules : rule_set::core;
}
