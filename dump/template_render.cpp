// template_render.cpp - see template_render.h.
#include "template_render.h"

#include "template_store.h"

namespace wtcore_tool {

wtpage_result *render_with_templates(TemplateLookup &lookup, wtlua_runtime *modules,
                                     const char *text, size_t length, wtpage_options options,
                                     wtpage_error &failure, std::string &source_error) {
    lookup.begin_page();
    options.template_lookup = TemplateLookup::template_callback;
    options.template_context = &lookup;
    options.invoke = modules != nullptr ? wtlua_invoke : nullptr;
    options.invoke_context = modules;
    wtpage_result *result = wtpage_render(text, length, &options, &failure);
    if (result != nullptr && !lookup.failure().empty()) {
        wtpage_free(result);
        source_error = lookup.failure();
        return nullptr;
    }
    return result;
}

}  // namespace wtcore_tool
