// template_dir.cpp - see template_dir.h.
#include "template_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "dump_names.h"

namespace wtcore_tool {
namespace {

// A regular file's bytes. Opened without blocking, so a FIFO or device in the directory cannot
// stall the tool, and without following a link, so none can show a file from elsewhere; anything
// but a regular file counts as missing.
std::optional<std::string> read_regular_file(int dir_fd, const std::string &name) {
    int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.emplace();
        char buffer[1 << 16];
        for (;;) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                text.reset();
                break;
            }
            if (got == 0) break;
            text->append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return text;
}

// The file names a page may have, most likely first: as --out-dir writes it, with spaces, and
// both with the first letter lower-case.
std::vector<std::string> file_names(const PageName &name) {
    std::string stem;
    const char *extension = ".wiki";
    if (name.ns == k_module_namespace) {
        stem = "Module:" + name.title;
        extension = ".lua";
    } else if (name.ns == k_template_namespace) {
        stem = name.title;
    } else if (name.ns == 0) {
        stem = ":" + name.title;  // {{:Page}}: a main-namespace page, as the wiki calls it
    } else {
        stem = full_title(name);  // "Talk:Page", "Help:Contents"
    }
    std::vector<std::string> forms;
    auto add = [&](std::string form) {
        for (const auto &known : forms)
            if (known == form) return;
        forms.push_back(std::move(form));
    };
    add(safe_stem(stem));
    if (safe_template_name(stem)) add(stem);
    // The escaped form with spaces ("7%25 Solution"): a title that needs an escape keeps its
    // spaces too.
    std::string spaced = safe_stem(stem);
    for (char &c : spaced)
        if (c == '_') c = ' ';
    add(std::move(spaced));
    const size_t count = forms.size();
    for (size_t i = 0; i < count; ++i) {
        // The title's first letter: past the namespace's ':' ("Module:", "Help:", ':' for a
        // main page); a template's name is its title.
        size_t first = name.ns == k_template_namespace ? 0 : forms[i].find(':') + 1;
        add(lower_first(forms[i], first));
    }
    for (auto &form : forms) form += extension;
    return forms;
}

// A file as the wiki would hold it: saving a page drops its trailing white space (PHP's rtrim
// set), so a template written with an editor's final line feed expands without it.
void drop_trailing_space(std::string &text) {
    size_t end = text.find_last_not_of(std::string_view(" \t\n\r\v\0", 6));
    text.erase(end == std::string::npos ? 0 : end + 1);
}

class DirReader : public TemplateReader {
  public:
    explicit DirReader(int fd) : fd_(fd) {}
    ~DirReader() override { close(fd_); }
    DirReader(const DirReader &) = delete;
    DirReader &operator=(const DirReader &) = delete;

    bool fetch(const PageName &name, StoredPage &page, std::string &) override {
        for (const auto &file : file_names(name)) {
            if (auto text = read_regular_file(fd_, file)) {
                page.text = std::move(*text);
                drop_trailing_space(page.text);
                page.redirect = redirect_target(page.text);
                return true;
            }
        }
        return false;
    }

  private:
    int fd_;
};

class DirSource : public TemplateSource {
  public:
    explicit DirSource(std::string dir) : dir_(std::move(dir)) {}
    std::unique_ptr<TemplateReader> open_reader(std::string &error) const override {
        int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot read templates from '" + dir_ + "': " + std::strerror(errno);
            return nullptr;
        }
        return std::make_unique<DirReader>(fd);
    }

  private:
    std::string dir_;
};

}  // namespace

bool safe_template_name(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::shared_ptr<TemplateSource> open_template_dir(const std::string &dir, std::string &error) {
    DIR *handle = opendir(dir.c_str());
    if (handle == nullptr) {
        error = "cannot read templates from '" + dir + "': " + std::strerror(errno);
        return nullptr;
    }
    closedir(handle);
    return std::make_shared<DirSource>(dir);
}

}  // namespace wtcore_tool
