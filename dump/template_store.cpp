// template_store.cpp - see template_store.h.
#include "template_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "template_dir.h"
#include "template_sqlite.h"

namespace wtcore_tool {
namespace {

// What a thread keeps of the pages it fetched before it starts afresh: the templates a run of
// pages shares, while memory stays flat however many a wiki has (a fetch from a store costs a
// few microseconds). An entry's bookkeeping is counted as k_entry_overhead bytes.
constexpr size_t k_cache_budget = size_t{2} << 20;
constexpr size_t k_entry_overhead = 256;

}  // namespace

void TemplateLookup::begin_page() {
    errors_.clear();
    if (cached_bytes_ > k_cache_budget) {
        cache_.clear();
        cached_bytes_ = 0;
    }
}

const std::optional<StoredPage> *TemplateLookup::fetch(const PageName &name) {
    std::string key = name.title;
    key += '\0';
    key += std::to_string(name.ns);
    auto it = cache_.find(key);
    if (it != cache_.end()) return &it->second;
    std::optional<StoredPage> page;
    if (failure_.empty()) {
        StoredPage stored;
        std::string error;
        if (reader_->fetch(name, stored, error))
            page = std::move(stored);
        else if (!error.empty())
            failure_ = std::move(error);
    }
    cached_bytes_ += key.size() + (page ? page->text.size() : 0) + k_entry_overhead;
    return &cache_.emplace(std::move(key), std::move(page)).first->second;
}

const std::string *TemplateLookup::find(std::string_view name, int64_t default_ns,
                                        bool follow_redirects) {
    auto resolved = resolve_name(name, default_ns, &reader_->namespace_names());
    if (!resolved) return nullptr;
    std::vector<PageName> seen;
    for (;;) {
        const std::optional<StoredPage> *page = fetch(*resolved);
        if (!page->has_value()) return nullptr;
        const StoredPage &stored = **page;
        if (!follow_redirects || !stored.redirect) return &stored.text;
        auto next =
            resolve_name(*stored.redirect, k_template_namespace, &reader_->namespace_names());
        if (!next) return &stored.text;  // names nothing: the text is the page's own
        seen.push_back(std::move(*resolved));
        bool loops = false;
        for (const auto &earlier : seen) loops = loops || earlier == *next;
        if (loops || static_cast<int>(seen.size()) > k_most_redirects) {
            std::string message =
                (loops ? "template redirect loop: " : "template redirects chained too far: ") +
                full_title(seen.front());
            bool known = false;
            for (const auto &error : errors_) known = known || error == message;
            if (!known) errors_.push_back(std::move(message));
            return nullptr;
        }
        resolved = std::move(next);
    }
}

namespace {

int answer(TemplateLookup *lookup, std::string_view name, int64_t ns, bool follow,
           const char **text, size_t *text_length) {
    // Nothing may be thrown back into a library: a page that cannot be held is missing.
    try {
        const std::string *found = lookup->find(name, ns, follow);
        if (found == nullptr) return 0;
        *text = found->data();
        *text_length = found->size();
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace

int TemplateLookup::template_callback(void *context, const char *name, size_t length,
                                      const char **text, size_t *text_length) {
    return answer(static_cast<TemplateLookup *>(context), {name, length}, k_template_namespace,
                  !k_page_library_follows_redirects, text, text_length);
}

int TemplateLookup::module_callback(void *context, const char *name, size_t length,
                                    const char **text, size_t *text_length) {
    return answer(static_cast<TemplateLookup *>(context), {name, length}, k_module_namespace, true,
                  text, text_length);
}

int TemplateLookup::page_exists_callback(void *context, const char *title, size_t length) {
    std::string_view name(title, length);
    if (std::optional<std::string_view> special = special_page_name(name))
        return is_special_page(*special) ? 1 : 0;
    try {
        return static_cast<TemplateLookup *>(context)->find(name, 0, false) != nullptr ? 1 : 0;
    } catch (...) {
        return 0;  // as answer(): a page that cannot be held is missing
    }
}

TemplateLookup *TemplateLookup::for_thread(const std::shared_ptr<TemplateSource> &source,
                                           std::string &error) {
    // The source's address alone could be reused by a later one: the lookup holds the source.
    struct Held {
        std::shared_ptr<TemplateSource> source;
        std::unique_ptr<TemplateLookup> lookup;
    };
    thread_local Held held;
    if (held.source != source || !held.lookup) {
        held = Held{};
        std::unique_ptr<TemplateReader> reader = source->open_reader(error);
        if (!reader) return nullptr;
        held.source = source;
        held.lookup = std::make_unique<TemplateLookup>(std::move(reader));
    }
    return held.lookup.get();
}

std::shared_ptr<TemplateSource> open_templates(const std::string &path, std::string &error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot read templates from '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    return S_ISDIR(st.st_mode) ? open_template_dir(path, error) : open_template_store(path, error);
}

}  // namespace wtcore_tool
