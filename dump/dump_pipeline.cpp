// dump_pipeline.cpp - see dump_pipeline.h.
//
// Pages travel in numbered batches: the reading thread fills them, converter threads turn each
// page into its output, and the writing thread takes them back in number order. At most `window`
// batches are between reading and writing, so memory is bounded by the batch size and the largest
// pages, never by the dump's size.
#include "dump_pipeline.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "dump_names.h"
#include "dump_reader.h"
#include "dump_source.h"
#include "io.h"
#include "module_runtime.h"
#include "status_line.h"
#include "template_sqlite.h"
#include "template_store.h"
#include "utf8.h"

namespace wtcore_tool {
namespace {

constexpr size_t k_batch_pages = 32;
constexpr size_t k_batch_bytes = 1 << 20;

std::array<int, 256> make_closed_fds() {
    std::array<int, 256> fds;
    fds.fill(-1);
    return fds;
}

// The signals that stop a dump. They are blocked in every thread and taken by one that waits for
// them, which may then lock what the writer locks: a handler could not. A signal the caller
// ignores (nohup) is left out, as a blocked one would be kept pending for the waiter.
sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        sigaddset(&set, sig);
    }
    return set;
}

using Clock = std::chrono::steady_clock;

// One line on standard error, named by the job's program.
void tell(const DumpJob &job, const std::string &text) {
    std::fprintf(stderr, "%s: %s\n", job.program.c_str(), text.c_str());
}

struct Item {
    DumpPage page;
    std::string output;
};

struct Batch {
    uint64_t number = 0;
    std::vector<Item> items;
    size_t bytes = 0;
};

// Compressed bytes read against the input's size, pages per second and the time left.
class Progress {
  public:
    Progress(bool enabled, const DumpSource &source) : line_(enabled), source_(source) {}

    void draw(uint64_t pages) {
        auto now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        double seconds = std::chrono::duration<double>(now - start_).count();
        uint64_t done = source_.consumed(), total = source_.total();
        char text[160];
        double rate = seconds > 0 ? static_cast<double>(pages) / seconds : 0.0;
        std::string read = megabytes(done);
        if (total > 0) read += " of " + megabytes(total);
        int used = std::snprintf(text, sizeof text, "%s, %llu pages, %.0f pages/s", read.c_str(),
                                 static_cast<unsigned long long>(pages), rate);
        if (total > 0 && done > 0 && done < total && seconds > 0.5 && used > 0) {
            auto left = static_cast<long>(seconds * static_cast<double>(total - done) /
                                          static_cast<double>(done));
            std::snprintf(text + used, sizeof text - static_cast<size_t>(used), ", ETA %ld:%02ld",
                          left / 60, left % 60);
        }
        std::optional<double> fraction;
        if (total > 0) fraction = static_cast<double>(done) / static_cast<double>(total);
        line_.draw(fraction, 60, 30, text);
    }

    void clear() { line_.clear(); }

  private:
    StatusLine line_;
    const DumpSource &source_;
    Clock::time_point start_ = Clock::now(), last_{};
};

class Pipeline {
  public:
    Pipeline(const DumpJob &job, DumpSource &source)
        : job_(job),
          source_(source),
          namer_(file_extension(job.mode)),
          progress_(!job.quiet && isatty(STDERR_FILENO), source) {
        window_ = static_cast<size_t>(job.workers) + 4;
    }

    int run() {
        auto started = Clock::now();
        if (!open_output()) return 1;
        std::thread watcher, writer;
        bool threads_started = true;
        try {
            if (job_.handle_signals) watcher = std::thread([this] { watch_signals(); });
            for (unsigned i = 0; i < job_.workers; ++i) {
                converters_.emplace_back([this] { run_converter(); });
                std::lock_guard<std::mutex> lock(mutex_);
                ++live_converters_;
            }
            writer = std::thread([this] { run_writer(); });
        } catch (const std::system_error &error) {
            // Nothing is read, so the threads that did start end at once.
            fail(std::string("cannot start a thread: ") + error.what());
            threads_started = false;
        }

        ReadOptions options;
        options.all_revisions = job_.all_revisions;
        if (job_.max_page_bytes != 0) options.max_page_bytes = job_.max_page_bytes;
        std::string read_error;
        bool read_ok = false;
        try {
            if (threads_started)
                read_ok = read_dump(
                    source_, options,
                    [this](const SiteInfo &site) {
                        // Converters read the words without a lock: they are set before any page.
                        if (pages_ == 0 && skipped_ == 0) words_ = WikiWords::from_site(site);
                    },
                    [this](DumpPage &page) { return take(page); }, read_error);
            submit();
        } catch (const std::bad_alloc &) {
            read_ok = false;
            read_error = " out of memory";
            batch_.reset();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            input_done_ = true;
        }
        changed_.notify_all();
        converted_ready_.notify_all();
        for (auto &converter : converters_) converter.join();
        if (writer.joinable()) writer.join();
        finished_.store(true);
        if (watcher.joinable()) watcher.join();
        for (int fd : shard_fds_)
            if (fd >= 0) close(fd);
        if (out_dir_fd_ >= 0) close(out_dir_fd_);
        if (jsonl_fd_ > STDERR_FILENO && close(jsonl_fd_) != 0 && failure_.empty())
            failure_ = "cannot write '" + job_.jsonl + "': " + std::strerror(errno);
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        progress_.clear();

        int status = 0;
        // A failure explains the status before a skipped page does.
        if (!failure_.empty()) {
            error_ = failure_;
        } else if (!read_ok) {
            error_ = display_name(job_.input) + ":" + read_error;
        }
        for (const auto &message : too_large_) {
            std::string line = display_name(job_.input) + ":" + message;
            if (error_.empty()) error_ = line;
            tell(job_, line);
        }
        if (too_large_count_ > too_large_.size())
            tell(job_, std::to_string(too_large_count_ - too_large_.size()) +
                           " more pages larger than " + std::to_string(max_page_bytes()) +
                           " bytes were skipped");
        if (!error_.empty()) {
            if (!failure_.empty() || !read_ok) tell(job_, error_);
            status = 1;
        }
        if (odd_pages_ > 0)
            tell(job_, "warning: " + std::to_string(odd_pages_) + " page" +
                           (odd_pages_ == 1 ? "" : "s") +
                           " held invalid UTF-8 or control bytes (the first: '" +
                           repair_utf8(first_odd_title_) +
                           "'); converted as the library reads them (up to a NUL byte)");
        if (!job_.quiet) summary(seconds);
        return status;
    }

    // The message that explains a status other than 0.
    const std::string &error() const { return error_; }

  private:
    bool open_output() {
        if (!job_.jsonl.empty()) {
            if (job_.jsonl == "-") {
                jsonl_fd_ = STDOUT_FILENO;
                // A file standard output goes to may hold what others wrote before: a cut
                // keeps it.
                struct stat st {};
                off_t at = lseek(jsonl_fd_, 0, SEEK_CUR);
                int flags = fcntl(jsonl_fd_, F_GETFL);
                if (flags >= 0 && (flags & O_APPEND) != 0 && fstat(jsonl_fd_, &st) == 0)
                    at = st.st_size;
                jsonl_start_ = at > 0 ? static_cast<uint64_t>(at) : 0;
                return true;
            }
            struct stat in {
            }, out{};
            if (job_.input != "-" && stat(job_.input.c_str(), &in) == 0 &&
                stat(job_.jsonl.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
                in.st_ino == out.st_ino) {
                error_ = "'" + job_.jsonl + "' is the dump itself; not overwritten";
                tell(job_, error_);
                return false;
            }
            jsonl_fd_ = open(job_.jsonl.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (jsonl_fd_ < 0) {
                error_ = "cannot write '" + job_.jsonl + "': " + std::strerror(errno);
                tell(job_, error_);
                return false;
            }
            return true;
        }
        out_dir_fd_ = open_directory(AT_FDCWD, job_.out_dir, true);
        if (out_dir_fd_ < 0) {
            error_ = directory_error(job_.out_dir, errno);
            tell(job_, error_);
            return false;
        }
        return true;
    }

    bool selected(const DumpPage &page) const {
        if (job_.skip_redirects && page.is_redirect) return false;
        return job_.all_namespaces || std::find(job_.namespaces.begin(), job_.namespaces.end(),
                                                page.ns) != job_.namespaces.end();
    }

    uint64_t max_page_bytes() const {
        return job_.max_page_bytes != 0 ? job_.max_page_bytes : k_default_max_page_bytes;
    }

    // A page over the cap is reported (the first few in full) and left out.
    void too_large(const DumpPage &page) {
        constexpr size_t k_reported = 20;
        if (too_large_count_++ >= k_reported) return;
        too_large_.push_back(std::to_string(page.line) + ":" + std::to_string(page.column) +
                             ": page '" + repair_utf8(page.title) + "' is larger than " +
                             std::to_string(max_page_bytes()) +
                             " bytes (--max-page-bytes); skipped");
    }

    // The reader's hand-off: filters, counts, and batches the page. False stops the reading.
    bool take(DumpPage &page) {
        if (failed_.load(std::memory_order_relaxed)) return false;
        if (page.too_large) {
            if (selected(page)) too_large(page);
            return true;
        }
        // With every revision, several records share a page; --limit counts pages.
        bool new_page = !job_.all_revisions || page.id != last_id_ || page.title != last_title_;
        if (job_.all_revisions) {
            last_id_ = page.id;
            last_title_ = page.title;
        }
        if (!selected(page)) {
            if (new_page) ++skipped_;
            return true;
        }
        if (new_page) {
            if (job_.limit != 0 && pages_ == job_.limit) return false;
            ++pages_;
        }
        if (page.odd_bytes && odd_pages_++ == 0) first_odd_title_ = page.title;
        text_bytes_ += page.revision.text.size();
        if (!batch_) batch_ = std::make_unique<Batch>();
        batch_->bytes += page.revision.text.size();
        batch_->items.push_back(Item{std::move(page), {}});
        if (batch_->items.size() >= k_batch_pages || batch_->bytes >= k_batch_bytes) submit();
        return true;
    }

    void submit() {
        if (!batch_) return;
        std::unique_lock<std::mutex> lock(mutex_);
        space_.wait(lock, [&] { return submitted_ - written_ < window_ || failed_.load(); });
        batch_->number = submitted_++;
        todo_.push_back(std::move(batch_));
        lock.unlock();
        changed_.notify_all();
    }

    void fail(const std::string &message) {
        std::lock_guard<std::mutex> lock(failure_mutex_);
        if (failure_.empty()) failure_ = message;
        failed_.store(true);
    }

    void fail_out_of_memory() noexcept {
        try {
            fail("out of memory");
        } catch (...) {
            failed_.store(true);
        }
    }

    // The threads' bodies: memory running out in one stops the run, and the others still end.
    void run_converter() {
        try {
            convert();
        } catch (...) {
            fail_out_of_memory();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --live_converters_;
        }
        converted_ready_.notify_all();
    }

    void run_writer() {
        try {
            write();
        } catch (...) {
            cut_to_whole_lines();
            fail_out_of_memory();
        }
        space_.notify_all();
    }

    void convert() {
        std::string error;
        Expansion expansion;
        expansion.mark_missing = job_.mark_missing_templates;
        expansion.now = job_.now;
        if (!job_.site_name.empty()) expansion.site_name = job_.site_name.c_str();
        if (job_.template_source) {
            // A connection of this thread's own, for the whole run.
            expansion.lookup = TemplateLookup::for_thread(job_.template_source, error);
            if (expansion.lookup == nullptr) {
                fail(error);
                return;
            }
            expansion.modules = job_.modules.get();
        }
        for (;;) {
            std::unique_ptr<Batch> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return !todo_.empty() || input_done_; });
                if (todo_.empty()) return;
                batch = std::move(todo_.front());
                todo_.pop_front();
            }
            for (auto &item : batch->items) {
                if (failed_.load(std::memory_order_relaxed)) break;
                try {
                    Converted converted;
                    if (!convert_page(item.page, job_.mode, job_.calls, words_, expansion,
                                      converted, error)) {
                        fail("cannot convert page '" + repair_utf8(item.page.title) +
                             "': " + error);
                        break;
                    }
                    item.output = job_.jsonl.empty()
                                      ? file_content(job_.mode, std::move(converted))
                                      : jsonl_record(item.page, job_.mode, converted);
                } catch (const std::bad_alloc &) {
                    // The page stays without output, which ends its batch for the writer.
                    std::string().swap(item.output);
                    fail_out_of_memory();
                    break;
                }
                std::string().swap(item.page.revision.text);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                converted_[batch->number] = std::move(batch);
            }
            converted_ready_.notify_all();
        }
    }

    void write() {
        for (;;) {
            std::unique_ptr<Batch> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                converted_ready_.wait(lock, [&] {
                    return converted_.count(written_) != 0 ||
                           (input_done_ && written_ == submitted_) ||
                           (live_converters_ == 0 && failed_.load());
                });
                auto found = converted_.find(written_);
                if (found == converted_.end()) return;
                batch = std::move(found->second);
                converted_.erase(found);
            }
            if (!failed_.load()) {
                std::lock_guard<std::timed_mutex> writing(write_mutex_);
                try {
                    write_batch(*batch);
                } catch (const std::bad_alloc &) {
                    cut_to_whole_lines();
                    fail_out_of_memory();
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++written_;
            }
            space_.notify_all();
            progress_.draw(written_pages_);
        }
    }

    void write_batch(Batch &batch) {
        if (!job_.jsonl.empty()) {
            std::string lines;
            size_t complete = 0;
            for (auto &item : batch.items) {
                // A page the converters did not reach (after a failure) ends the batch.
                if (item.output.empty()) break;
                lines += item.output;
                ++complete;
            }
            int err = 0;
            if (!write_all(jsonl_fd_, lines, err)) {
                cut_to_whole_lines();
                fail(job_.jsonl == "-"
                         ? std::string("cannot write standard output: ") + std::strerror(err)
                         : "cannot write '" + job_.jsonl + "': " + std::strerror(err));
                return;
            }
            written_pages_ += complete;
            jsonl_bytes_ += lines.size();
            return;
        }
        for (auto &item : batch.items) {
            if (failed_.load()) return;
            std::string suffix = job_.all_revisions ? item.page.revision.id : item.page.id;
            std::string relative = namer_.path_for(item.page.title, suffix);
            std::string shard = relative.substr(0, 2);
            unsigned shard_number = static_cast<unsigned>(std::stoul(shard, nullptr, 16));
            int &shard_fd = shard_fds_[shard_number];
            if (shard_fd < 0) {
                shard_fd = open_directory(out_dir_fd_, shard, true);
                if (shard_fd < 0) {
                    fail(directory_error(job_.out_dir + "/" + shard, errno));
                    return;
                }
            }
            std::string error;
            if (!write_file_in(shard_fd, relative.substr(3), item.output,
                               job_.out_dir + "/" + relative, error)) {
                fail(error);
                return;
            }
            ++written_pages_;
        }
    }

    // On a stop signal: lets the write in progress end (a stuck one is not waited for), keeps the
    // writer from starting another, and leaves whole lines only and no temporary file.
    void watch_signals() {
        sigset_t set = stop_signals();
        const struct timespec tick = {0, 50 * 1000 * 1000};
        while (!finished_.load()) {
            int sig = sigtimedwait(&set, nullptr, &tick);
            if (sig <= 0) continue;
            std::unique_lock<std::timed_mutex> writing(write_mutex_, std::defer_lock);
            (void)writing.try_lock_for(std::chrono::seconds(2));
            cut_to_whole_lines();
            progress_.clear();
            remove_temps_and_die(sig);
        }
    }

    // Cuts a file back to its last whole line, so no half-written record stays.
    void cut_to_whole_lines() {
        struct stat st {};
        if (jsonl_fd_ >= 0 && fstat(jsonl_fd_, &st) == 0 && S_ISREG(st.st_mode))
            (void)!ftruncate(jsonl_fd_, static_cast<off_t>(jsonl_start_ + jsonl_bytes_));
    }

    void summary(double seconds) {
        uint64_t read = source_.consumed();
        double rate = seconds > 0 ? static_cast<double>(read) / 1e6 / seconds : 0.0;
        std::string skipped =
            skipped_ == 0 ? "" : " (" + std::to_string(skipped_) + " skipped by the filters)";
        std::fprintf(stderr,
                     "%s: %llu page%s converted%s, %s of wikitext, from %s (%llu bytes) in "
                     "%.3f s, %.1f MB/s, %u thread%s\n",
                     job_.program.c_str(), static_cast<unsigned long long>(written_pages_),
                     written_pages_ == 1 ? "" : "s", skipped.c_str(),
                     megabytes(text_bytes_).c_str(), megabytes(read).c_str(),
                     static_cast<unsigned long long>(read), seconds, rate, job_.workers,
                     job_.workers == 1 ? "" : "s");
    }

    const DumpJob &job_;
    DumpSource &source_;
    PageNamer namer_;
    Progress progress_;
    WikiWords words_;
    size_t window_;

    std::mutex mutex_;
    std::condition_variable changed_, converted_ready_, space_;
    std::deque<std::unique_ptr<Batch>> todo_;
    std::map<uint64_t, std::unique_ptr<Batch>> converted_;
    uint64_t submitted_ = 0, written_ = 0;
    bool input_done_ = false;
    std::vector<std::thread> converters_;
    unsigned live_converters_ = 0;

    std::timed_mutex write_mutex_;  // held by the writer while it writes
    std::atomic<bool> finished_{false};

    std::mutex failure_mutex_;
    std::atomic<bool> failed_{false};
    std::string failure_;
    std::string error_;

    // The reader's own.
    std::unique_ptr<Batch> batch_;
    uint64_t pages_ = 0, skipped_ = 0, odd_pages_ = 0, text_bytes_ = 0, too_large_count_ = 0;
    std::string first_odd_title_, last_id_, last_title_;
    std::vector<std::string> too_large_;

    // The writer's own.
    int jsonl_fd_ = -1;
    // What the JSON Lines output holds, all of it whole lines; read by the signal watcher too.
    std::atomic<uint64_t> jsonl_bytes_{0};
    uint64_t jsonl_start_ = 0;  // where the output began in the file
    uint64_t written_pages_ = 0;
    int out_dir_fd_ = -1;
    std::array<int, 256> shard_fds_ = make_closed_fds();
};

// The job's source of templates: the dump's own (saved as a store first when asked, then
// expanded from it), a folder or store, or an export's. False with `error` set.
bool prepare_templates(DumpJob &job, std::string &error) {
    if (!job.save_templates.empty()) {
        if (!save_template_store(job.input, job.save_templates, error)) return false;
        if (!job.expand_templates) return true;
        job.template_source = open_templates(job.save_templates, error);
    } else if (job.expand_templates) {
        job.template_source = collect_template_store(job.input, job.workers, error);
    } else if (!job.templates.empty()) {
        job.template_source = open_templates(job.templates, error);
    } else if (!job.templates_from.empty()) {
        job.template_source = collect_template_store(job.templates_from, job.workers, error);
    } else {
        return true;
    }
    return job.template_source != nullptr;
}

}  // namespace

int run_dump(const DumpJob &given, std::string &error) {
    error.clear();
    if (given.handle_signals) install_cleanup_handlers();
    DumpJob job = given;
    if (!job.template_source && !prepare_templates(job, error)) {
        tell(job, error);
        return 1;
    }
    if (job.template_source && !job.modules) job.modules = make_module_runtime(job.template_source);
    if (!job.save_templates.empty() && !job.expand_templates) return 0;
    // Blocked before any thread starts, so every thread inherits it; the pipeline's watcher takes
    // them, and a signal after the run meets the cleanup handler again.
    sigset_t stop = stop_signals(), old;
    if (job.handle_signals) pthread_sigmask(SIG_BLOCK, &stop, &old);
    struct Restore {
        bool active;
        sigset_t mask;
        ~Restore() {
            if (active) pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        }
    } restore{job.handle_signals, old};
    std::unique_ptr<DumpSource> source;
    if (!job.index.empty()) {
        std::vector<uint64_t> offsets;
        if (!read_stream_offsets(job.index, offsets, error)) {
        } else if (job.streams && job.streams->last >= offsets.size()) {
            error = "--streams " + std::to_string(job.streams->first) + "-" +
                    std::to_string(job.streams->last) + ": the index names " +
                    std::to_string(offsets.size()) + " stream" + (offsets.size() == 1 ? "" : "s");
            tell(job, error);
            return 2;
        } else {
            source = open_multistream(job.input, std::move(offsets), job.workers, error,
                                      job.streams ? &*job.streams : nullptr);
        }
    } else {
        source = open_dump(job.input, error);
    }
    if (!source) {
        tell(job, error);
        return 1;
    }
    Pipeline pipeline(job, *source);
    int status = pipeline.run();
    error = pipeline.error();
    return status;
}

}  // namespace wtcore_tool
