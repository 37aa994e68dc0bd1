// file_batch.cpp - see file_batch.h.
//
// Threads over a next-file counter and one result slot per file, converting through the
// reentrant forms (the page library, and its wtpage_core_* forms of the core's conversions), as
// dump mode does. Threads take files one at a time, so a few large files do not leave the others
// idle; the main thread only watches, draws the progress bar and reports.
#include "file_batch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "io.h"
#include "status_line.h"

namespace wtcore_tool {
namespace {

enum SlotState : int { pending = 0, claimed = 1, done = 2, failed = 3 };

struct Slot {
    std::atomic<int> state;
    uint64_t bytes;
    bool warned;
    char message[480];
};

struct Shared {
    std::atomic<size_t> next;
    std::atomic<size_t> finished;
    std::atomic<uint64_t> bytes;
};

void set_message(Slot &slot, const std::string &text) {
    size_t n = text.size() < sizeof slot.message - 1 ? text.size() : sizeof slot.message - 1;
    std::memcpy(slot.message, text.data(), n);
    slot.message[n] = '\0';
}

void convert_one_file(const BatchJob &job, size_t index, Slot &slot) {
    const std::string &input = job.inputs[index];
    const std::string &output = job.outputs[index];
    std::string text, error, warning;
    if (!read_document(input, !uses_page_library(job.settings), text, error, warning)) {
        set_message(slot, error);
        slot.state.store(failed, std::memory_order_release);
        return;
    }
    slot.bytes = text.size();
    struct stat in {
    }, out{};
    if (stat(input.c_str(), &in) == 0 && stat(output.c_str(), &out) == 0 &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        set_message(slot, "'" + input + "' would be replaced by its own output; skipped");
        slot.state.store(failed, std::memory_order_release);
        return;
    }
    if (!warning.empty()) {
        slot.warned = true;
        set_message(slot, warning);
    }
    std::string result;
    if (!convert_document(text, input, job.settings, result, error) ||
        !write_file_in(job.out_dir_fd, base_name(output), result, output, error)) {
        set_message(slot, error);
        slot.state.store(failed, std::memory_order_release);
        return;
    }
    slot.state.store(done, std::memory_order_release);
}

// A file that memory cannot hold fails alone; nothing of it was written.
void convert_one(const BatchJob &job, size_t index, Slot &slot) {
    try {
        convert_one_file(job, index, slot);
    } catch (const std::bad_alloc &) {
        set_message(slot, "cannot convert '" + job.inputs[index] + "': out of memory");
        slot.state.store(failed, std::memory_order_release);
    }
}

void work(const BatchJob &job, Shared &shared, Slot *slots) {
    const size_t count = job.inputs.size();
    for (;;) {
        size_t index = shared.next.fetch_add(1);
        if (index >= count) return;
        Slot &slot = slots[index];
        slot.state.store(claimed, std::memory_order_release);
        convert_one(job, index, slot);
        shared.bytes.fetch_add(slot.bytes);
        shared.finished.fetch_add(1);
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "[###---] 3/6 files, 0.02 MB".
void draw_bar(StatusLine &bar, size_t finished, size_t total, uint64_t bytes) {
    char counts[96];
    std::snprintf(counts, sizeof counts, "%zu/%zu files, %s", finished, total,
                  megabytes(bytes).c_str());
    bar.draw(static_cast<double>(finished) / static_cast<double>(total), 40, 40, counts);
}

}  // namespace

std::string batch_output_path(const std::string &dir, const std::string &input,
                              const std::string &extension) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    return path + stem(input) + extension;
}

namespace {

// Messages of finished files not yet printed, printed once each, the progress bar cleared first.
class Reporter {
  public:
    Reporter(const Slot *slots, size_t count, StatusLine &bar)
        : slots_(slots), reported_(count, false), bar_(bar) {}

    void print_new() {
        bool cleared = false;
        for (size_t i = 0; i < reported_.size(); ++i) {
            int state = slots_[i].state.load(std::memory_order_acquire);
            bool has_message = state == failed || (state == done && slots_[i].warned);
            if (reported_[i] || !has_message) continue;
            if (!cleared) bar_.clear(), cleared = true;
            std::fprintf(stderr, "wtcore: %s\n", slots_[i].message);
            reported_[i] = true;
        }
    }

  private:
    const Slot *slots_;
    std::vector<bool> reported_;
    StatusLine &bar_;
};

struct Watch {
    const BatchJob &job;
    Shared &shared;
    Slot *slots;
    StatusLine &bar;
    Reporter &reporter;
    bool terminal;
    std::chrono::steady_clock::time_point last_draw =
        std::chrono::steady_clock::now() - std::chrono::seconds(1);

    // Redraws at most ten times a second.
    void tick() {
        if (!terminal ||
            std::chrono::steady_clock::now() - last_draw < std::chrono::milliseconds(100))
            return;
        reporter.print_new();
        draw_bar(bar, shared.finished.load(), job.inputs.size(), shared.bytes.load());
        last_draw = std::chrono::steady_clock::now();
    }
};

void nap() {
    struct timespec tick = {0, 10 * 1000 * 1000};
    nanosleep(&tick, nullptr);
}

// The cleanup signals are blocked in the workers, so they reach this thread, whose handler
// removes every worker's temporary file. Returns how many started.
unsigned run_threads(Watch &watch, unsigned workers) {
    const BatchJob &job = watch.job;
    std::vector<std::thread> threads;
    sigset_t old;
    block_cleanup_signals(&old);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            threads.emplace_back([&job, &watch, i] {
                use_temp_slot(i + 1);
                work(job, watch.shared, watch.slots);
            });
        } catch (const std::system_error &error) {
            std::fprintf(stderr, "wtcore: cannot start a worker thread: %s\n", error.what());
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (threads.empty()) work(job, watch.shared, watch.slots);  // none could start: do it here
    // Drawn once whatever the pace, so a terminal sees the bar even when every file is done
    // before the first tick.
    draw_bar(watch.bar, watch.shared.finished.load(), job.inputs.size(), watch.shared.bytes.load());
    while (watch.terminal && watch.shared.finished.load() < job.inputs.size()) {
        watch.tick();
        nap();
    }
    for (auto &thread : threads) thread.join();
    return static_cast<unsigned>(threads.size());
}

}  // namespace

int run_batch(const BatchJob &job) {
    const size_t count = job.inputs.size();
    auto shared = std::make_unique<Shared>();
    auto slot_array = std::make_unique<Slot[]>(count);
    Slot *slots = slot_array.get();

    unsigned workers = job.workers;
    if (workers > count) workers = static_cast<unsigned>(count);
    if (workers > k_max_threads) workers = k_max_threads;
    if (workers == 0) workers = 1;

    const bool terminal = !job.quiet && isatty(STDERR_FILENO);
    StatusLine bar(terminal);
    Reporter reporter(slots, count, bar);
    Watch watch{job, *shared, slots, bar, reporter, terminal};
    auto start = std::chrono::steady_clock::now();
    unsigned started = run_threads(watch, workers);
    double seconds = seconds_since(start);

    size_t failures = 0;
    for (size_t i = 0; i < count; ++i) {
        int state = slots[i].state.load(std::memory_order_acquire);
        if (state == pending || state == claimed) {
            set_message(slots[i], "cannot convert '" + job.inputs[i] +
                                      "': no worker thread was left to do it");
            slots[i].state.store(failed, std::memory_order_release);
            state = failed;
        }
        if (state == failed) ++failures;
    }
    bar.clear();
    reporter.print_new();

    if (!job.quiet) {
        uint64_t total = shared->bytes.load();
        double rate = seconds > 0 ? static_cast<double>(total) / 1e6 / seconds : 0.0;
        std::string files = failures == 0
                                ? std::to_string(count)
                                : std::to_string(count - failures) + " of " + std::to_string(count);
        std::string failed_note = failures == 0 ? "" : " (" + std::to_string(failures) + " failed)";
        unsigned used = started == 0 ? 1 : started;
        std::fprintf(
            stderr,
            "wtcore: %s file%s converted%s, %s (%llu bytes) in %.3f s, %.1f MB/s, %u thread%s\n",
            files.c_str(), count == 1 ? "" : "s", failed_note.c_str(), megabytes(total).c_str(),
            static_cast<unsigned long long>(total), seconds, rate, used, used == 1 ? "" : "s");
    }
    return failures ? 1 : 0;
}

}  // namespace wtcore_tool
