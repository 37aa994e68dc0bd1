// template_render.h - one page rendered with a template source's templates and modules, as every
// host of a source renders it (the tool's files, the dump pipeline, the library's store).
#ifndef WTCORE_TOOL_TEMPLATE_RENDER_H
#define WTCORE_TOOL_TEMPLATE_RENDER_H

#include <wtlua.h>
#include <wtpage.h>

#include <cstddef>
#include <string>

namespace wtcore_tool {

class TemplateLookup;

// wtpage_render of `text` with `options` plus the hooks: templates through `lookup` (its page
// begun here), {{#invoke:}} through `modules` (null: none). Null when the page library fails
// (`failure` says why) or when the source failed while it read, `source_error` then set and any
// result dropped: a page is never made of a source's partial answers.
wtpage_result *render_with_templates(TemplateLookup &lookup, wtlua_runtime *modules,
                                     const char *text, size_t length, wtpage_options options,
                                     wtpage_error &failure, std::string &source_error);

}  // namespace wtcore_tool

#endif
