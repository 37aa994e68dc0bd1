// io.cpp - see io.h.
#include "io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace wtcore_tool {
namespace {

// The temporary files being written, one slot per thread, for the signal handler. Plain arrays
// and lock-free flags, so the handler touches nothing but async-signal-safe state.
struct TempFile {
    char path[PATH_MAX + 32];
    std::atomic<bool> active;
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read by a signal handler");
TempFile s_temps[k_max_threads + 1];
thread_local size_t t_temp = 0;

// Once the handler has begun, no thread creates a temporary file: it sets s_dying, waits until no
// thread is inside a creation, and only then removes what the slots name. A thread reads s_dying
// after announcing itself in s_creating, so one of the two always sees the other.
std::atomic<bool> s_dying{false};
std::atomic<int> s_creating{0};

void cleanup_and_reraise(int sig) {
    s_dying.store(true);
    for (int wait = 0; wait < 100 && s_creating.load() != 0; ++wait) {
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    for (auto &temp : s_temps)
        if (temp.active.load()) unlink(temp.path);
    signal(sig, SIG_DFL);
    raise(sig);
}

std::string reason(int err) { return std::strerror(err); }

bool read_all(int fd, std::string &text, int &err) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        text.reserve(static_cast<size_t>(st.st_size) + 1);
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        if (n == 0) return true;
        text.append(chunk, static_cast<size_t>(n));
    }
}

// What a newly created file would get; read once, as umask can only be read by setting it.
mode_t default_file_mode() {
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

bool read_input(const std::string &path, std::string &text, std::string &error) {
    text.clear();
    int err = 0;
    if (path == "-") {
        if (!read_all(STDIN_FILENO, text, err)) {
            error = "cannot read standard input: " + reason(err);
            return false;
        }
        return true;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read '" + path + "': " + reason(errno);
        return false;
    }
    bool ok = read_all(fd, text, err);
    close(fd);
    if (!ok) {
        error = "cannot read '" + path + "': " + reason(err);
        return false;
    }
    return true;
}

}  // namespace

bool write_all(int fd, std::string_view data, int &err) {
    const char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string display_name(const std::string &path) { return path == "-" ? "standard input" : path; }

std::string base_name(const std::string &path) {
    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    size_t slash = base.rfind('/');
    return slash == std::string::npos ? base : base.substr(slash + 1);
}

std::string stem(const std::string &path) {
    std::string base = base_name(path);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

bool read_document(const std::string &path, bool stops_at_nul, std::string &text,
                   std::string &error, std::string &warning) {
    warning.clear();
    if (!read_input(path, text, error)) return false;
    size_t nul = stops_at_nul ? text.find('\0') : std::string::npos;
    if (nul != std::string::npos) {
        text.resize(nul);
        warning = "warning: " + (path == "-" ? display_name(path) : "'" + path + "'") +
                  " holds a NUL byte at offset " + std::to_string(nul) +
                  "; only the text before it is converted";
    }
    return true;
}

bool write_stdout(std::string_view data, std::string &error) {
    int err = 0;
    if (!write_all(STDOUT_FILENO, data, err)) {
        error = "write error: " + reason(err);
        return false;
    }
    return true;
}

bool write_output_file(const std::string &path, std::string_view data, std::string &error) {
    auto fail = [&](int err) {
        error = "cannot write '" + path + "': " + reason(err);
        return false;
    };

    std::string target = path;
    mode_t mode = default_file_mode();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe: nothing to rename over, and replacing it would be wrong.
            int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) return fail(errno);
            int err = 0;
            bool ok = write_all(fd, data, err);
            if (close(fd) != 0 && ok) {
                ok = false;
                err = errno;
            }
            return ok ? true : fail(err);
        }
        mode = st.st_mode & 07777;
        // Renaming over a symbolic link would replace the link, not the file it names.
        struct stat lst {};
        if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            char resolved[PATH_MAX];
            if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
        }
    }

    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + "/." + base + ".XXXXXX";
    TempFile &slot = s_temps[t_temp];
    if (temp.size() >= sizeof slot.path) return fail(ENAMETOOLONG);

    std::memcpy(slot.path, temp.c_str(), temp.size() + 1);
    // Block the cleanup signals while the file is created, so none arrives in this thread between
    // its creation and the handler knowing about it.
    sigset_t old;
    block_cleanup_signals(&old);
    s_creating.fetch_add(1);
    int fd = -1, err = EINTR;
    if (!s_dying.load()) {
        fd = mkostemp(slot.path, O_CLOEXEC);
        err = errno;
        if (fd >= 0) slot.active.store(true);
    }
    s_creating.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) return fail(err);

    bool ok = fchmod(fd, mode) == 0 || errno == EPERM;
    if (!ok) err = errno;
    if (ok) ok = write_all(fd, data, err);
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(slot.path, target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    block_cleanup_signals(&old);
    if (!ok) unlink(slot.path);
    slot.active.store(false);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok ? true : fail(err);
}

void use_temp_slot(size_t thread) { t_temp = thread; }

void block_cleanup_signals(sigset_t *old) {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : k_cleanup_signals) sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, old);
}

void install_cleanup_handlers() {
    struct sigaction action {};
    action.sa_handler = cleanup_and_reraise;
    sigemptyset(&action.sa_mask);
    for (int sig : k_cleanup_signals) {
        struct sigaction previous {};
        // Keep a signal the caller chose to ignore ignored (e.g. SIGHUP under nohup).
        if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace wtcore_tool
