// template_store.h - where templates and modules come from, behind one small interface, and the
// per-thread lookup that answers the page library's template_lookup and a module runner's
// module_lookup through it.
#ifndef WTCORE_TOOL_TEMPLATE_STORE_H
#define WTCORE_TOOL_TEMPLATE_STORE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "template_names.h"

namespace wtcore_tool {

// One page of a source: its wikitext (a module's Lua), and where it redirects, if it does.
struct StoredPage {
    std::string text;
    std::optional<std::string> redirect;  // the target as written ("Template:New")
};

// One thread's handle on a source (a directory descriptor, a database connection).
class TemplateReader {
  public:
    virtual ~TemplateReader() = default;
    // Fills `page` and returns true when the source has it; false when it does not. A source that
    // fails (a read error, a corrupt database) sets `error` and returns false.
    virtual bool fetch(const PageName &name, StoredPage &page, std::string &error) = 0;
    // Namespace names the source's wiki uses beside the built-in ones.
    virtual const NamespaceNames &namespace_names() const { return no_names_; }

  private:
    NamespaceNames no_names_;
};

// A source, shared by every thread; each opens a reader of its own.
class TemplateSource {
  public:
    virtual ~TemplateSource() = default;
    // Null with `error` set ("cannot read templates from 'X': reason") when it cannot be read.
    virtual std::unique_ptr<TemplateReader> open_reader(std::string &error) const = 0;
};

// Names in, texts out, for one thread: each name is fetched once and then kept (up to a budget of
// bytes, cleared between pages). Redirects between pages are followed here when asked to, at most
// k_most_redirects hops; a loop or a longer chain is an error of the page.
class TemplateLookup {
  public:
    // Whether the page library reads a template's "#REDIRECT [[...]]" and asks for its target.
    static constexpr bool k_page_library_follows_redirects = true;
    static constexpr int k_most_redirects = 8;

    explicit TemplateLookup(std::unique_ptr<TemplateReader> reader) : reader_(std::move(reader)) {}

    // Before each page: forgets the last page's errors, and the cache once it is over budget.
    void begin_page();

    // The text of a page named as the page library names templates (default namespace 10) or
    // as #invoke names modules (828), its redirects followed when `follow_redirects` is set (else
    // a redirect's own text); null when missing.
    const std::string *find(std::string_view name, int64_t default_ns, bool follow_redirects);

    // What went wrong on this page: redirect loops and chains, as text.
    const std::vector<std::string> &errors() const { return errors_; }
    // The source's own failure, which spoils every page after it; empty while it reads.
    const std::string &failure() const { return failure_; }

    // The page library's wtpage_template_lookup, and a module runner's module_lookup (names
    // without "Module:"), with a TemplateLookup as their context. The page library follows
    // template redirects itself, unless k_page_library_follows_redirects says otherwise.
    static int template_callback(void *context, const char *name, size_t length, const char **text,
                                 size_t *text_length);
    static int module_callback(void *context, const char *name, size_t length, const char **text,
                               size_t *text_length);
    // The page library's wtpage_page_exists: a page exists when the source holds it (a title
    // without a namespace is in the main one), a special page when a plain wiki has it.
    static int page_exists_callback(void *context, const char *title, size_t length);

    // This thread's lookup of `source`, opened at its first use; null with `error` set when the
    // source cannot be read.
    static TemplateLookup *for_thread(const std::shared_ptr<TemplateSource> &source,
                                      std::string &error);

  private:
    const std::optional<StoredPage> *fetch(const PageName &name);

    std::unique_ptr<TemplateReader> reader_;
    // By title, then a NUL and the namespace; entries stay where they are until cleared.
    std::unordered_map<std::string, std::optional<StoredPage>> cache_;
    size_t cached_bytes_ = 0;
    std::vector<std::string> errors_;
    std::string failure_;
};

// A directory (see open_template_dir) or a saved store (see open_template_store), told apart by
// what `path` is.
std::shared_ptr<TemplateSource> open_templates(const std::string &path, std::string &error);

}  // namespace wtcore_tool

#endif
