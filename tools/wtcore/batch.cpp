// batch.cpp - see batch.h.
//
// The library keeps its results in process-wide buffers and is not meant for threads, so the
// parallelism is processes: the parent forks workers that share an anonymous mapping holding a
// next-file counter and one result slot per file. Workers take files one at a time, so a few
// large files do not leave the other workers idle; the parent only watches, draws the progress
// bar and reports.
#include "batch.h"

#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "io.h"

namespace wtcore_tool {
namespace {

// Zero is pending, so a value-initialised slot starts there. Whoever runs the file moves it to
// claimed, then to done or failed. While workers do the converting, the parent writes failed only
// for files whose worker has gone.
enum SlotState : int { pending = 0, claimed = 1, done = 2, failed = 3 };

// One file's result. The message is a fixed array because a std::string would keep long text on
// one process's private heap, where the parent could not read it. The plain fields are written
// before the release store to state and read after an acquire load of it.
struct Slot {
    std::atomic<int> state;
    pid_t worker;
    uint64_t bytes;
    bool warned;
    char message[480];
};

// The value of next may run past the number of files, since each worker takes one index too many
// before it stops. The other two counters feed the progress bar and the summary; success or
// failure is judged from the slots alone.
struct Shared {
    std::atomic<size_t> next;
    std::atomic<size_t> finished;
    std::atomic<uint64_t> bytes;
};

static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the counters are shared between processes and must not hide a lock");

// The workers, so a terminating signal to the parent can be passed on to them.
pid_t s_workers[256];
volatile sig_atomic_t s_worker_count = 0;

// Runs as a signal handler, so it keeps to calls that are allowed there. Zero entries are workers
// already reaped and must be skipped, because kill with pid 0 would signal the whole process
// group.
void forward_and_reraise(int sig) {
    for (sig_atomic_t i = 0; i < s_worker_count; ++i)
        if (s_workers[i] > 0) kill(s_workers[i], sig);
    // With the default action back in place, the raised signal ends the parent as that signal
    // normally would, so its caller sees the real cause of death.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Longer text is cut to fit: of 600 bytes the first 479 are kept, and the last byte of the array
// holds the terminator.
void set_message(Slot &slot, const std::string &text) {
    size_t n = text.size() < sizeof slot.message - 1 ? text.size() : sizeof slot.message - 1;
    std::memcpy(slot.message, text.data(), n);
    slot.message[n] = '\0';
}

// Every path ends by storing done or failed, and that store comes last, so a parent that sees the
// final state also sees the finished message.
void convert_one(const BatchJob &job, size_t index, Slot &slot) {
    const std::string &input = job.inputs[index];
    const std::string &output = job.outputs[index];
    std::string text, error, warning;
    if (!read_document(input, !uses_page_library(job.settings), text, error, warning)) {
        set_message(slot, error);
        slot.state.store(failed, std::memory_order_release);
        return;
    }
    // Counts input bytes. A file that fails after this point still adds its size to the total,
    // while one that could not be read leaves zero.
    slot.bytes = text.size();
    struct stat in {
    }, out{};
    // Comparing device and inode also catches two spellings of one path, or a link to it. An
    // output that does not exist yet makes stat fail, and the conversion goes on.
    if (stat(input.c_str(), &in) == 0 && stat(output.c_str(), &out) == 0 &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        set_message(slot, "'" + input + "' would be replaced by its own output; skipped");
        slot.state.store(failed, std::memory_order_release);
        return;
    }
    // Stored early, so an error further down replaces the warning: a slot reports one message.
    if (!warning.empty()) {
        slot.warned = true;
        set_message(slot, warning);
    }
    std::string result;
    // The output is written only if the conversion succeeded.
    if (!convert_document(text, input, job.settings, result, error) ||
        !write_output_file(output, result, error)) {
        set_message(slot, error);
        slot.state.store(failed, std::memory_order_release);
        return;
    }
    slot.state.store(done, std::memory_order_release);
}

void work(const BatchJob &job, Shared &shared, Slot *slots) {
    const size_t count = job.inputs.size();
    for (;;) {
        // The atomic add gives each index to one process. With 3 files and 2 workers, indexes 0 to
        // 2 are handed out and the values 3 and 4 end the two loops.
        size_t index = shared.next.fetch_add(1);
        if (index >= count) return;
        Slot &slot = slots[index];
        // Set before claimed is published, so the parent can match a dead worker's pid to the file
        // it held.
        slot.worker = getpid();
        slot.state.store(claimed, std::memory_order_release);
        convert_one(job, index, slot);
        shared.bytes.fetch_add(slot.bytes);
        // Failed files count as finished too, so the bar can reach its total.
        shared.finished.fetch_add(1);
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Decimal megabytes: 2500000 bytes gives "2.50 MB".
std::string megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

class ProgressBar {
  public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}

    void draw(size_t finished, size_t total, uint64_t bytes) {
        if (!enabled_) return;
        int columns = 80;
        struct winsize size {};
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
        // Forty columns are kept for the brackets and counts. An 80-column terminal gets a bar of
        // 40, a 60-column one a bar of 20, and below 50 columns only the counts are shown.
        int width = columns - 40;
        if (width > 40) width = 40;
        std::string line = "\r";
        if (width >= 10) {
            // Rounds down: 3 of 8 files on a width of 40 gives 15 filled cells and 25 empty ones.
            auto filled =
                static_cast<size_t>(static_cast<double>(width) * static_cast<double>(finished) /
                                    static_cast<double>(total));
            line += '[';
            line.append(filled, '#');
            line.append(static_cast<size_t>(width) - filled, '-');
            line += "] ";
        }
        char counts[96];
        std::snprintf(counts, sizeof counts, "%zu/%zu files, %s", finished, total,
                      megabytes(bytes).c_str());
        line += counts;
        // Erases what a longer earlier line left to the right of the cursor.
        line += "\033[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        shown_ = true;
    }

    // Does nothing unless a bar is on screen, so a redirected stderr gets no escape sequences.
    void clear() {
        if (!shown_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }

  private:
    bool enabled_;
    bool shown_ = false;
};

}  // namespace

std::string batch_output_path(const std::string &dir, const std::string &input,
                              const std::string &extension) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    return path + stem(input) + extension;
}

// Returns 1 if the mapping or any file failed, otherwise 0.
int run_batch(const BatchJob &job) {
    const size_t count = job.inputs.size();
    size_t bytes = sizeof(Shared) + count * sizeof(Slot);
    // Must be mapped before the forks: a shared mapping is inherited as the same memory, whereas
    // ordinary variables become private copies in each worker.
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "wtcore: cannot map shared memory for the workers: %s\n",
                     std::strerror(errno));
        return 1;
    }
    auto *shared = new (memory) Shared{};
    auto *slots = reinterpret_cast<Slot *>(static_cast<char *>(memory) + sizeof(Shared));
    for (size_t i = 0; i < count; ++i) new (&slots[i]) Slot{};

    // No more workers than files, nor than s_workers can hold, and at least one: 8 workers for 3
    // files become 3.
    unsigned workers = job.workers;
    if (workers > count) workers = static_cast<unsigned>(count);
    if (workers > sizeof s_workers / sizeof s_workers[0])
        workers = sizeof s_workers / sizeof s_workers[0];
    if (workers == 0) workers = 1;

    const bool terminal = !job.quiet && isatty(STDERR_FILENO);
    ProgressBar bar(terminal);
    auto start = std::chrono::steady_clock::now();

    // Installed before the first fork, so the forwarding is in place by the time there is a worker
    // to signal.
    struct sigaction forward {};
    forward.sa_handler = forward_and_reraise;
    sigemptyset(&forward.sa_mask);
    const int forwarded[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction previous[3]{};
    for (int i = 0; i < 3; ++i) {
        sigaction(forwarded[i], nullptr, &previous[i]);
        // A signal the caller ignores (nohup) stays ignored, in the workers too.
        if (previous[i].sa_handler != SIG_IGN) sigaction(forwarded[i], &forward, nullptr);
    }

    // A fork copies unwritten stdio buffers, and a child that flushed its copy would print the
    // same text again.
    std::fflush(stdout);
    std::fflush(stderr);
    unsigned live = 0;
    for (unsigned i = 0; i < workers; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            // A worker has no workers of its own; on a signal it removes its temporary file and
            // dies.
            s_worker_count = 0;
            install_cleanup_handlers();
            work(job, *shared, slots);
            // Leaves without running the exit handlers and static destructors inherited from the
            // parent.
            _exit(0);
        }
        if (pid < 0) {
            std::fprintf(stderr, "wtcore: cannot start a worker process: %s\n",
                         std::strerror(errno));
            // The workers already started take all the files between them.
            break;
        }
        // The pid goes in before the count rises, so the handler cannot meet an entry that is not
        // filled yet.
        s_workers[s_worker_count] = pid;
        s_worker_count = s_worker_count + 1;
        ++live;
    }
    // Kept for the summary, since live falls to zero as workers are reaped.
    const unsigned started = live;
    if (live == 0) work(job, *shared, slots);  // no worker could start: do it here
    bar.draw(shared->finished.load(), count, shared->bytes.load());

    // The report runs repeatedly, and these flags keep a message from being printed twice.
    std::vector<bool> reported(count, false);
    auto report = [&]() {
        bool cleared = false;
        for (size_t i = 0; i < count; ++i) {
            int state = slots[i].state.load(std::memory_order_acquire);
            bool has_message = state == failed || (state == done && slots[i].warned);
            if (reported[i] || !has_message) continue;
            if (!cleared) bar.clear(), cleared = true;
            std::fprintf(stderr, "wtcore: %s\n", slots[i].message);
            reported[i] = true;
        }
    };

    // Set one second back so that the first idle pass draws at once.
    auto last_draw = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    while (live > 0) {
        int status = 0;
        // With a bar to draw the wait must not block; otherwise the parent sleeps until a worker
        // exits, and messages come out after the loop.
        pid_t pid = waitpid(-1, &status, terminal ? WNOHANG : 0);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) break;
        if (pid > 0) {
            --live;
            // Once reaped, a pid may be reused by an unrelated process, which the handler must not
            // signal.
            for (sig_atomic_t i = 0; i < s_worker_count; ++i)
                if (s_workers[i] == pid) s_workers[i] = 0;
            bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!clean) {
                // A worker that dies takes the file it was on with it; the others carry on.
                std::string why =
                    WIFSIGNALED(status)
                        ? std::string("killed by signal ") + std::to_string(WTERMSIG(status))
                        : "exit status " + std::to_string(WEXITSTATUS(status));
                for (size_t i = 0; i < count; ++i) {
                    // A worker holds one file at a time, so this finds at most one slot. Pending
                    // files stay available to the other workers.
                    if (slots[i].worker == pid &&
                        slots[i].state.load(std::memory_order_acquire) == claimed) {
                        set_message(slots[i], "cannot convert '" + job.inputs[i] +
                                                  "': worker process " + why);
                        slots[i].state.store(failed, std::memory_order_release);
                        // Done on behalf of the dead worker, which did not reach its own
                        // increment.
                        shared->finished.fetch_add(1);
                    }
                }
            }
            continue;
        }
        if (terminal &&
            std::chrono::steady_clock::now() - last_draw >= std::chrono::milliseconds(100)) {
            report();
            bar.draw(shared->finished.load(), count, shared->bytes.load());
            last_draw = std::chrono::steady_clock::now();
        }
        // Looks for exits every 10 ms, while the bar is redrawn at most every 100 ms.
        struct timespec tick = {0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
    double seconds = seconds_since(start);
    s_worker_count = 0;
    for (int i = 0; i < 3; ++i) sigaction(forwarded[i], &previous[i], nullptr);

    size_t failures = 0;
    for (size_t i = 0; i < count; ++i) {
        int state = slots[i].state.load(std::memory_order_acquire);
        // Files are left over when every worker died before the list was used up. They become
        // failures here so that they are reported and counted.
        if (state == pending || state == claimed) {
            set_message(slots[i], "cannot convert '" + job.inputs[i] +
                                      "': no worker process was left to do it");
            slots[i].state.store(failed, std::memory_order_release);
            state = failed;
        }
        if (state == failed) ++failures;
    }
    bar.clear();
    report();

    if (!job.quiet) {
        uint64_t total = shared->bytes.load();
        double rate = seconds > 0 ? static_cast<double>(total) / 1e6 / seconds : 0.0;
        // With 2 failures among 10 files the line reads "8 of 10 files converted (2 failed)".
        std::string files = failures == 0
                                ? std::to_string(count)
                                : std::to_string(count - failures) + " of " + std::to_string(count);
        std::string failed_note = failures == 0 ? "" : " (" + std::to_string(failures) + " failed)";
        unsigned used = started == 0 ? 1 : started;
        std::fprintf(
            stderr,
            "wtcore: %s file%s converted%s, %s (%llu bytes) in %.3f s, %.1f MB/s, %u worker%s\n",
            files.c_str(), count == 1 ? "" : "s", failed_note.c_str(), megabytes(total).c_str(),
            static_cast<unsigned long long>(total), seconds, rate, used, used == 1 ? "" : "s");
    }
    munmap(memory, bytes);
    return failures ? 1 : 0;
}

}  // namespace wtcore_tool
