/*
 * wtlua.h - public interface of libveltrane-wikitext-lua: Lua modules for the page library.
 *
 * A runtime runs {{#invoke:Module|function|args}} in an embedded Lua 5.1 with the library wiki
 * modules expect (frame, mw.text, mw.ustring, mw.title, mw.html, mw.language, ...). Plug it into
 * the page library:
 *
 *     wtlua_config config;
 *     wtlua_config_init(&config, sizeof config);
 *     config.module_lookup = my_lookup;      // "Citation/CS1" -> the Lua source
 *     wtlua_runtime *lua = wtlua_runtime_new(&config, NULL, 0);
 *     options.invoke = wtlua_invoke;         // wtpage_options, with a template_lookup
 *     options.invoke_context = lua;
 *     ... wtpage_render(text, length, &options, &error) from any number of threads ...
 *     wtlua_runtime_free(lua);
 *
 * Threads: one runtime serves every thread; each thread gets its own Lua state on first use
 * (released when the thread ends or the runtime is freed). Modules are compiled once per process:
 * the bytecode is kept in a shared cache and loaded into each state.
 *
 * Sandbox: no io, no os.execute/getenv/remove/rename/exit/tmpname, no loadfile/dofile, no
 * package.loadlib, no string.dump, no debug but traceback; load and loadstring take text chunks
 * only. Each #invoke runs in a fresh global environment. Memory beyond memory_limit and
 * instructions beyond instruction_limit (all the page's calls together) end the call with a script
 * error ("not enough memory", "the time allocated for running scripts has expired"); the thread's
 * state is then replaced.
 */
#ifndef WTLUA_H
#define WTLUA_H

#include <stddef.h>

#include "wtpage.h"

#if defined(WTLUA_BUILDING_LIBRARY)
#define WTLUA_API __attribute__((visibility("default")))
#else
#define WTLUA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Finds a module's Lua source. `name` is as the wiki compares titles, without "Module:" ('_' as
 * a space, first letter upper-case: "Citation/CS1"). Returns 1 with the source in *text and
 * *length (read during the call only) or 0 when there is no such module. Called from every
 * rendering thread at once: it must be safe to call that way. */
typedef int (*wtlua_module_lookup)(void *context, const char *name, size_t length,
                                   const char **text, size_t *text_length);

#define WTLUA_DEFAULT_MEMORY ((size_t)50 << 20)  /* bytes per #invoke, the wiki's 50 MB */
#define WTLUA_DEFAULT_INSTRUCTIONS 1000000000ull /* VM instructions per page, about 10 s */

/* Configuration. Start from wtlua_config_init(&config, sizeof config). The struct only grows at
 * its end; `size` works as in wtpage_options. */
typedef struct wtlua_config {
    size_t size;
    wtlua_module_lookup module_lookup; /* NULL: no module exists */
    void *module_context;
    size_t memory_limit;                  /* 0: WTLUA_DEFAULT_MEMORY */
    unsigned long long instruction_limit; /* 0: WTLUA_DEFAULT_INSTRUCTIONS */
    long long now;         /* seconds since 1970 (UTC) that os.time, os.date and mw.language's
                              formatDate see; the default 0 is the epoch, for reproducible output */
    const char *site_name; /* mw.site.siteName; NULL: "Wikipedia" */
    /* A page whose options give `now` or `site_name` (the call's fields) sees those instead. */
} wtlua_config;

typedef struct wtlua_runtime wtlua_runtime;

/* Fills `config` with the defaults, writing at most `size` bytes. */
WTLUA_API void wtlua_config_init(wtlua_config *config, size_t size);

/* A runtime, or NULL with a message in error[0, error_size) when the config is not valid or
 * memory ran out. */
WTLUA_API wtlua_runtime *wtlua_runtime_new(const wtlua_config *config, char *error,
                                           size_t error_size);

/* Releases the runtime and every thread's state. No call may be running on it. NULL is allowed. */
WTLUA_API void wtlua_runtime_free(wtlua_runtime *runtime);

/* The page library's wtpage_invoke_hook: `context` is a wtlua_runtime. Runs the module's function
 * with the call's frame and writes its result, or returns 0 with the error's text ("Lua error in
 * Module:X at line 3: ..."). */
WTLUA_API int wtlua_invoke(void *context, const wtpage_invoke_call *call, wtpage_invoke_write write,
                           void *sink);

/* The library's version, e.g. "0.1.0". Static text. */
WTLUA_API const char *wtlua_version(void);

#ifdef __cplusplus
}
#endif

#endif /* WTLUA_H */
