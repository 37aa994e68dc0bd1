// template_pool.h - a template source opened once for a host that renders pages on threads of
// its own: readers lent to each page and given back, and a Lua runner reading the source's
// modules through the reader of the page that runs them.
#ifndef WTCORE_TOOL_TEMPLATE_POOL_H
#define WTCORE_TOOL_TEMPLATE_POOL_H

#include <wtlua.h>
#include <wtpage.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "template_store.h"

namespace wtcore_tool {

// What a source at a path is read as: a folder or saved store, an export to collect, or
// whichever the path is (see detect_kind).
enum class SourceKind { detect, saved, export_xml };

class TemplatePool {
  public:
    // Null with `error` set when the source cannot be read or the runner cannot start. `readers`
    // (at least one) bounds a collected export's threads.
    static std::unique_ptr<TemplatePool> open(const std::string &path, SourceKind kind,
                                              unsigned readers, std::string &error);
    ~TemplatePool();
    TemplatePool(const TemplatePool &) = delete;
    TemplatePool &operator=(const TemplatePool &) = delete;

    // One page through the source; null as render_with_templates returns it, `source_error`
    // also set when no reader could be had.
    wtpage_result *render(const char *text, size_t length, const wtpage_options &options,
                          wtpage_error &failure, std::string &source_error);

    // What the path was read as: saved or export_xml, never detect.
    SourceKind kind() const { return kind_; }

  private:
    TemplatePool(std::shared_ptr<TemplateSource> source, SourceKind kind)
        : source_(std::move(source)), kind_(kind) {}

    std::unique_ptr<TemplateLookup> borrow(std::string &error);
    void give_back(std::unique_ptr<TemplateLookup> lookup);

    std::shared_ptr<TemplateSource> source_;
    SourceKind kind_;
    wtlua_runtime *modules_ = nullptr;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<TemplateLookup>> idle_;
    size_t lent_ = 0;
};

// SourceKind::detect resolved: a folder, or a file that starts as SQLite's do, is saved; any
// other file an export.
SourceKind detect_kind(const std::string &path);

}  // namespace wtcore_tool

#endif
