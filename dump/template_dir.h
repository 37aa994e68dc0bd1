// template_dir.h - templates read from a directory: DIR/NAME.wiki for templates,
// DIR/Module:NAME.lua for modules and DIR/:NAME.wiki for main-namespace pages ({{:Page}}).
#ifndef WTCORE_TOOL_TEMPLATE_DIR_H
#define WTCORE_TOOL_TEMPLATE_DIR_H

#include <memory>
#include <string>
#include <string_view>

#include "template_store.h"

namespace wtcore_tool {

// A directory as a template source. NAME is the title as --out-dir names files ('_' for a space,
// "%2F" for '/', "%25" for '%'; see safe_stem) or with spaces, its first letter either case. Only
// regular files directly inside the directory are read, relative to its descriptor: a symbolic
// link, a FIFO or a subfolder there counts as missing. Null with `error` set ("cannot read
// templates from 'DIR': reason") when DIR cannot be listed.
std::shared_ptr<TemplateSource> open_template_dir(const std::string &dir, std::string &error);

// Whether a name may be a file name in the directory as it is: not empty, and without '/', "..",
// NUL or control bytes, so it can neither climb out of the directory nor reach another file.
bool safe_template_name(std::string_view name);

}  // namespace wtcore_tool

#endif
