// module_runtime.h - a Lua runner reading modules from a template source.
#ifndef WTCORE_TOOL_MODULE_RUNTIME_H
#define WTCORE_TOOL_MODULE_RUNTIME_H

#include <memory>

#include "template_store.h"
#include "wtlua.h"

namespace wtcore_tool {

// A runner over `source`'s modules (namespace 828: a folder's Module:NAME.lua files, a store's
// or a dump's module pages), shared by every thread converting with that source; each reads
// modules through its own TemplateLookup of the source (TemplateLookup::for_thread), the one its
// templates come through. One per run (a process may run several, with other sources), released
// with the last pointer once no page runs on it. Null when it cannot be made.
std::shared_ptr<wtlua_runtime> make_module_runtime(const std::shared_ptr<TemplateSource> &source);

}  // namespace wtcore_tool

#endif
