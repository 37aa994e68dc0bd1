// module_runtime.cpp - see module_runtime.h.
#include "module_runtime.h"

#include <string>

namespace wtcore_tool {
namespace {

// wtlua_module_lookup over the source held in `context`: the calling thread's own lookup, the one
// its templates come through, so a module is fetched and cached as a template is.
int lookup_module(void *context, const char *name, size_t length, const char **text,
                  size_t *text_length) {
    std::string error;
    TemplateLookup *lookup =
        TemplateLookup::for_thread(*static_cast<std::shared_ptr<TemplateSource> *>(context), error);
    return lookup != nullptr &&
           TemplateLookup::module_callback(lookup, name, length, text, text_length);
}

}  // namespace

std::shared_ptr<wtlua_runtime> make_module_runtime(const std::shared_ptr<TemplateSource> &source) {
    auto held = std::make_unique<std::shared_ptr<TemplateSource>>(source);
    wtlua_config config;
    wtlua_config_init(&config, sizeof config);
    config.module_lookup = lookup_module;
    config.module_context = held.get();
    wtlua_runtime *runtime = wtlua_runtime_new(&config, nullptr, 0);
    if (runtime == nullptr) return nullptr;
    return std::shared_ptr<wtlua_runtime>(runtime, [context = held.release()](wtlua_runtime *r) {
        wtlua_runtime_free(r);
        delete context;
    });
}

}  // namespace wtcore_tool
