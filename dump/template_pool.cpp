// template_pool.cpp - see template_pool.h.
#include "template_pool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "template_render.h"
#include "template_sqlite.h"

namespace wtcore_tool {
namespace {

// The lookup of the page this thread renders, for the runner's module_lookup, which has one
// context for every thread.
thread_local TemplateLookup *t_page_lookup = nullptr;

int page_module(void *, const char *name, size_t length, const char **text, size_t *text_length) {
    return t_page_lookup != nullptr &&
           TemplateLookup::module_callback(t_page_lookup, name, length, text, text_length);
}

// Collecting writes a temporary store through the calling thread's temporary-file slot, which
// two collections at once would share.
std::mutex s_collecting;

}  // namespace

SourceKind detect_kind(const std::string &path) {
    static constexpr char k_sqlite_header[] = "SQLite format 3";  // with its NUL, 16 bytes
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return SourceKind::saved;
    char head[sizeof k_sqlite_header] = {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SourceKind::saved;  // the store's reader says why
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    const bool sqlite = n == static_cast<ssize_t>(sizeof head) &&
                        std::memcmp(head, k_sqlite_header, sizeof head) == 0;
    return sqlite ? SourceKind::saved : SourceKind::export_xml;
}

std::unique_ptr<TemplatePool> TemplatePool::open(const std::string &path, SourceKind kind,
                                                 unsigned readers, std::string &error) {
    if (kind == SourceKind::detect) kind = detect_kind(path);
    std::shared_ptr<TemplateSource> source;
    if (kind == SourceKind::saved) {
        source = open_templates(path, error);
    } else {
        std::lock_guard<std::mutex> lock(s_collecting);
        source = collect_template_store(path, readers == 0 ? 1 : readers, error);
    }
    if (!source) return nullptr;
    std::unique_ptr<TemplatePool> pool(new TemplatePool(std::move(source), kind));
    wtlua_config config;
    wtlua_config_init(&config, sizeof config);
    config.module_lookup = page_module;
    char message[256] = "";
    pool->modules_ = wtlua_runtime_new(&config, message, sizeof message);
    if (pool->modules_ == nullptr) {
        error = std::string("cannot start the Lua runner: ") + message;
        return nullptr;
    }
    return pool;
}

TemplatePool::~TemplatePool() { wtlua_runtime_free(modules_); }

std::unique_ptr<TemplateLookup> TemplatePool::borrow(std::string &error) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++lent_;
        if (!idle_.empty()) {
            std::unique_ptr<TemplateLookup> lookup = std::move(idle_.back());
            idle_.pop_back();
            return lookup;
        }
        lock.unlock();
        std::string why;
        std::unique_ptr<TemplateReader> reader = source_->open_reader(why);
        lock.lock();
        if (reader) return std::make_unique<TemplateLookup>(std::move(reader));
        // No new reader: take one given back while this thread tried, or wait for a lent one,
        // unless none is out to come back (then the others waiting give up too).
        --lent_;
        if (!idle_.empty()) continue;
        if (lent_ == 0) {
            returned_.notify_all();
            error = std::move(why);
            return nullptr;
        }
        returned_.wait(lock, [&] { return !idle_.empty() || lent_ == 0; });
        if (idle_.empty()) {
            error = std::move(why);
            return nullptr;
        }
    }
}

void TemplatePool::give_back(std::unique_ptr<TemplateLookup> lookup) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --lent_;
        // A reader whose source failed is spoilt; the next page opens a fresh one, if it can.
        if (lookup && lookup->failure().empty()) idle_.push_back(std::move(lookup));
    }
    returned_.notify_all();
}

wtpage_result *TemplatePool::render(const char *text, size_t length, const wtpage_options &options,
                                    wtpage_error &failure, std::string &source_error) {
    std::unique_ptr<TemplateLookup> lookup = borrow(source_error);
    if (!lookup) return nullptr;
    struct Lent {
        TemplatePool &pool;
        std::unique_ptr<TemplateLookup> &lookup;
        TemplateLookup *outer = t_page_lookup;
        ~Lent() {
            t_page_lookup = outer;
            pool.give_back(std::move(lookup));
        }
    } lent{*this, lookup};
    t_page_lookup = lookup.get();
    return render_with_templates(*lookup, modules_, text, length, options, failure, source_error);
}

}  // namespace wtcore_tool
