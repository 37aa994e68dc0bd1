// wt_emphasis.cpp - the wiki's apostrophe rules for one line.
//
// Runs of two, three and five apostrophes are italics, bold and both; four is an apostrophe and
// bold, more than five the extra apostrophes and both. When the line holds an odd number of bold
// and of italic runs, one bold run becomes an apostrophe and italics: the first after a one-letter
// word ("l'''amour"), else the first after a longer word ("the Star'''s"), else the first after a
// space. Output nests properly: a run that closes an outer element reopens the inner one after it.
#include "wt_emphasis.h"

#include <cstring>

namespace {

enum class before_run : uint8_t { word, single_letter, space };

struct emphasis_run {
    uint64_t at;    // where its tags go in the output
    uint8_t count;  // 2, 3 or 5
    before_run before;
    bool apostrophe_first;  // a bold run turned into "'" and italics
};

// The open elements, as the wiki names them: "both" is a five-run whose order is not known yet;
// the text after it waits until the next run says which element closes first.
enum class open_state : uint8_t { none, i, b, bi, ib, both };

uint64_t run_count(const emphasis_line *line) { return line->runs.length / sizeof(emphasis_run); }

emphasis_run run_at(const emphasis_line *line, uint64_t index) {
    emphasis_run run;
    std::memcpy(&run, line->runs.data + index * sizeof(emphasis_run), sizeof run);
    return run;
}

void set_run(emphasis_line *line, uint64_t index, const emphasis_run &run) {
    std::memcpy(line->runs.data + index * sizeof(emphasis_run), &run, sizeof run);
}

// The one bold run of an odd-odd line that becomes an apostrophe and italics, or the count.
uint64_t run_to_split(const emphasis_line *line, uint64_t runs) {
    uint64_t italics = 0, bold = 0;
    for (uint64_t k = 0; k < runs; ++k) {
        uint8_t count = run_at(line, k).count;
        italics += count != 3;
        bold += count != 2;
    }
    if (italics % 2 == 0 || bold % 2 == 0) return runs;
    uint64_t after_word = runs, after_space = runs;
    for (uint64_t k = 0; k < runs; ++k) {
        emphasis_run run = run_at(line, k);
        if (run.count != 3) continue;
        if (run.before == before_run::single_letter) return k;
        if (run.before == before_run::word && after_word == runs) after_word = k;
        if (run.before == before_run::space && after_space == runs) after_space = k;
    }
    return after_word != runs ? after_word : after_space;
}

struct emitter {
    wt_buf *out;
    const char *held;  // the output from the first run on, taken out of `out`
    open_state state;
    uint64_t waiting_from;    // in state both: where the waiting text starts in `held`
    bool waiting_apostrophe;  // and whether a split bold run's apostrophe ends it
};

void put(emitter *e, const char *tags) { wt_buf_append_str(e->out, tags); }

// The waiting text of a five-run, wrapped in the element it now knows to be inner.
void put_waiting(emitter *e, const char *open, uint64_t to, const char *close) {
    put(e, open);
    wt_buf_append(e->out, e->held + e->waiting_from, to - e->waiting_from);
    if (e->waiting_apostrophe) wt_buf_append_char(e->out, '\'');
    put(e, close);
}

void emit_run(emitter *e, uint8_t count, uint64_t held_at) {
    using s = open_state;
    if (count == 2) {
        switch (e->state) {
            case s::i: put(e, "</i>"), e->state = s::none; return;
            case s::bi: put(e, "</i>"), e->state = s::b; return;
            case s::ib: put(e, "</b></i><b>"), e->state = s::b; return;
            case s::both: put_waiting(e, "<b><i>", held_at, "</i>"), e->state = s::b; return;
            case s::b: put(e, "<i>"), e->state = s::bi; return;
            case s::none: put(e, "<i>"), e->state = s::i; return;
        }
    }
    if (count == 3) {
        switch (e->state) {
            case s::b: put(e, "</b>"), e->state = s::none; return;
            case s::bi: put(e, "</i></b><i>"), e->state = s::i; return;
            case s::ib: put(e, "</b>"), e->state = s::i; return;
            case s::both: put_waiting(e, "<i><b>", held_at, "</b>"), e->state = s::i; return;
            case s::i: put(e, "<b>"), e->state = s::ib; return;
            case s::none: put(e, "<b>"), e->state = s::b; return;
        }
    }
    switch (e->state) {
        case s::b: put(e, "</b><i>"), e->state = s::i; return;
        case s::i: put(e, "</i><b>"), e->state = s::b; return;
        case s::bi: put(e, "</i></b>"), e->state = s::none; return;
        case s::ib: put(e, "</b></i>"), e->state = s::none; return;
        case s::both: put_waiting(e, "<i><b>", held_at, "</b></i>"), e->state = s::none; return;
        case s::none:
            e->state = s::both;
            e->waiting_from = held_at;
            e->waiting_apostrophe = false;
            return;
    }
}

}  // namespace

uint64_t emphasis_note_run(emphasis_line *line, const char *text, uint64_t p, uint64_t count,
                           wt_buf *out) {
    uint64_t markup = count == 4 ? 3 : count > 5 ? 5 : count;
    uint64_t as_text = count - markup;
    for (uint64_t k = 0; k < as_text; ++k) wt_buf_append_char(out, '\'');
    // What the wiki looks at: the last two bytes of the text since the previous run, the
    // apostrophes just written included.
    uint64_t segment_end = p + as_text;
    uint64_t segment = segment_end - line->previous_run_end;
    before_run before = before_run::word;
    if (segment != 0 && text[segment_end - 1] == ' ')
        before = before_run::space;
    else if (segment >= 2 && text[segment_end - 2] == ' ')
        before = before_run::single_letter;
    emphasis_run run = {out->length, static_cast<uint8_t>(markup), before, false};
    if (line->runs.data == nullptr) wt_buf_init(&line->runs, 16 * sizeof(emphasis_run));
    if (!wt_buf_append(&line->runs, reinterpret_cast<const char *>(&run), sizeof run))
        out->failed = 1;
    line->previous_run_end = p + count;
    return count;
}

void emphasis_line_finish(emphasis_line *line, wt_buf *out) {
    uint64_t runs = run_count(line);
    if (runs != 0 && !out->failed) {
        uint64_t split = run_to_split(line, runs);
        if (split != runs) {
            emphasis_run run = run_at(line, split);
            run.count = 2;
            run.apostrophe_first = true;
            set_run(line, split, run);
        }
        // The output from the first run on is taken out and written again with the runs' tags.
        uint64_t base = run_at(line, 0).at;
        wt_buf held;
        wt_buf_init(&held, out->length - base + 1);
        if (!wt_buf_append(&held, out->data + base, out->length - base)) out->failed = 1;
        wt_buf_truncate(out, base);
        emitter e = {out, held.data, open_state::none, 0, false};
        uint64_t from = 0;
        for (uint64_t k = 0; k < runs && !out->failed; ++k) {
            emphasis_run run = run_at(line, k);
            uint64_t to = run.at - base;
            if (e.state != open_state::both) wt_buf_append(out, held.data + from, to - from);
            from = to;
            if (run.apostrophe_first) {
                // The apostrophe ends the text before the run; in state both that text waits.
                if (e.state == open_state::both)
                    e.waiting_apostrophe = true;
                else
                    wt_buf_append_char(out, '\'');
            }
            emit_run(&e, run.count, to);
        }
        uint64_t end = held.length;
        if (e.state != open_state::both) wt_buf_append(out, held.data + from, end - from);
        switch (e.state) {
            case open_state::b: put(&e, "</b>"); break;
            case open_state::ib: put(&e, "</b></i>"); break;
            case open_state::i: put(&e, "</i>"); break;
            case open_state::bi: put(&e, "</i></b>"); break;
            case open_state::both:
                if (end != e.waiting_from) put_waiting(&e, "<b><i>", end, "</i></b>");
                break;
            case open_state::none: break;
        }
        wt_buf_free(&held);
    }
    wt_buf_free(&line->runs);
    line->previous_run_end = 0;
}
