// lua_runtime.cpp - the module runner: a Lua state per thread and runtime, a sandboxed global
// environment made afresh for every #invoke, and the limits (memory through the allocator,
// instructions through a count hook) that end a call with a script error instead of the page.
#include <pthread.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lua_cache.h"
#include "lua_library.h"
#include "lua_runtime.h"
#include "lua_ustring.h"
#include "wtlua.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

struct thread_state;

struct wtlua_runtime {
    wtlua_config config;
    pthread_key_t key;
    pthread_mutex_t lock;
    thread_state *states;  // every thread's, to release them with the runtime
};

namespace {

const char k_expired[] = "The time allocated for running scripts has expired.";
const char k_memory[] = "not enough memory";
// Instructions between two looks at the budget.
constexpr int k_hook_every = 1000;

}  // namespace

struct thread_state {
    wtlua_runtime *runtime;
    lua_State *L;
    thread_state *prev, *next;
    size_t used;
    size_t limit;    // SIZE_MAX between calls
    size_t settled;  // memory in use once the state was built
    unsigned long long steps;
    bool expired;
    bool out_of_memory;
    int depth;  // #invokes running on this state, nested through frame:preprocess
    const wtpage_invoke_call *call;
    clock_t started;
};

namespace {

void count_hook(lua_State *L, lua_Debug *);

thread_state *state_of(lua_State *L) {
    void *ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<thread_state *>(ud);
}

void *allocate(void *ud, void *ptr, size_t old_size, size_t new_size) {
    thread_state *ts = static_cast<thread_state *>(ud);
    if (new_size == 0) {
        std::free(ptr);
        ts->used -= old_size;
        return nullptr;
    }
    if (new_size > old_size && new_size - old_size > ts->limit - ts->used) {
        ts->out_of_memory = true;
        return nullptr;
    }
    void *p = std::realloc(ptr, new_size);
    if (p == nullptr) {
        if (new_size > old_size) ts->out_of_memory = true;
        return nullptr;
    }
    ts->used = ts->used - old_size + new_size;
    return p;
}

}  // namespace

void charge_steps(lua_State *L, unsigned long long n) {
    thread_state *ts = state_of(L);
    ts->steps += n;
    if (ts->steps > ts->runtime->config.instruction_limit) ts->expired = true;
    if (ts->expired) {
        lua_pushstring(L, k_expired);
        lua_error(L);
    }
}

namespace {

// A limit hit inside pcall is not the module's to catch: it ends the whole call.
bool limit_hit(lua_State *L) {
    thread_state *ts = state_of(L);
    return ts->expired || ts->out_of_memory;
}

int sandbox_pcall(lua_State *L) {
    luaL_checkany(L, 1);
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    if (status != 0 && limit_hit(L)) return lua_error(L);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

int sandbox_xpcall(lua_State *L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_insert(L, 1);  // handler below the function
    int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    if (status != 0 && limit_hit(L)) return lua_error(L);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// loadstring and load: text chunks only, run in the caller's environment.
int sandbox_loadstring(lua_State *L) {
    size_t n = 0;
    const char *text = nullptr;
    if (lua_type(L, 1) == LUA_TFUNCTION) {  // load(reader): the pieces joined first
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        for (;;) {
            lua_pushvalue(L, 1);
            lua_call(L, 0, 1);
            if (lua_isnil(L, -1) || (lua_isstring(L, -1) && lua_objlen(L, -1) == 0)) {
                lua_pop(L, 1);
                break;
            }
            if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
            luaL_addvalue(&b);
        }
        luaL_pushresult(&b);
        lua_replace(L, 1);
    }
    text = luaL_checklstring(L, 1, &n);
    const char *chunk = luaL_optstring(L, 2, "=[string]");
    if (n != 0 && text[0] == LUA_SIGNATURE[0]) {
        lua_pushnil(L);
        lua_pushstring(L, "loading bytecode is not allowed");
        return 2;
    }
    if (luaL_loadbuffer(L, text, n, chunk) != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

// getfenv and setfenv, kept to Lua functions and the stack's levels: a C function's environment
// is the state's own table, never a module's to see or change.
int sandbox_getfenv(lua_State *L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "wtlua.getfenv");
    lua_insert(L, 1);
    if (lua_isnumber(L, 2) && lua_tointeger(L, 2) > 0) {  // a level: counted from our caller
        lua_Debug ar;
        if (lua_getstack(L, static_cast<int>(lua_tointeger(L, 2)), &ar) &&
            lua_getinfo(L, "f", &ar)) {
            bool c_function = lua_iscfunction(L, -1);
            lua_pop(L, 1);
            if (c_function) {
                lua_pushnil(L);
                return 1;
            }
        }
        lua_pushinteger(L, lua_tointeger(L, 2) + 1);
        lua_replace(L, 2);
    } else if (lua_isfunction(L, 2) && lua_iscfunction(L, 2)) {
        lua_pushnil(L);
        return 1;
    }
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int sandbox_setfenv(lua_State *L) {
    if (lua_isfunction(L, 1) && lua_iscfunction(L, 1))
        return luaL_error(L, "'setfenv' cannot change a C function's environment");
    if (lua_isnumber(L, 1)) {
        lua_Debug ar;
        int level = static_cast<int>(lua_tointeger(L, 1));
        if (level > 0 && lua_getstack(L, level, &ar) && lua_getinfo(L, "f", &ar) &&
            lua_iscfunction(L, -1))
            return luaL_error(L, "'setfenv' cannot change a C function's environment");
        if (level > 0) lua_pop(L, 1);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, "wtlua.setfenv");
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// The fixed "now" of the runtime, or a table's fields, as seconds since 1970 (UTC).
long long days_from_civil(long long y, long long m, long long d) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long long field(lua_State *L, const char *key, long long fallback) {
    lua_getfield(L, 1, key);
    long long v = lua_isnumber(L, -1) ? static_cast<long long>(lua_tonumber(L, -1)) : fallback;
    if (v == LLONG_MIN) luaL_error(L, "field '%s' missing in date table", key);
    lua_pop(L, 1);
    return v;
}

int os_time(lua_State *L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushnumber(L, static_cast<lua_Number>(current_now(L)));
        return 1;
    }
    luaL_checktype(L, 1, LUA_TTABLE);
    long long y = field(L, "year", LLONG_MIN), mo = field(L, "month", LLONG_MIN),
              d = field(L, "day", LLONG_MIN);
    long long h = field(L, "hour", 12), mi = field(L, "min", 0), s = field(L, "sec", 0);
    if (y < -100000 || y > 100000 || mo < -1200 || mo > 1200)
        return luaL_error(L, "time result cannot be represented");
    y += (mo - 1) / 12 - ((mo - 1) % 12 < 0);
    mo = ((mo - 1) % 12 + 12) % 12 + 1;
    lua_pushnumber(L, static_cast<lua_Number>(days_from_civil(y, mo, 1) + (d - 1)) * 86400 +
                          static_cast<lua_Number>(h * 3600 + mi * 60 + s));
    return 1;
}

void set_field(lua_State *L, const char *key, int value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

int os_date(lua_State *L) {
    const char *format = luaL_optstring(L, 1, "%c");
    time_t t = lua_isnoneornil(L, 2) ? static_cast<time_t>(current_now(L))
                                     : static_cast<time_t>(luaL_checknumber(L, 2));
    if (*format == '!') ++format;  // every date is UTC here
    struct tm tm;
    if (gmtime_r(&t, &tm) == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    if (std::strcmp(format, "*t") == 0) {
        lua_createtable(L, 0, 9);
        set_field(L, "sec", tm.tm_sec);
        set_field(L, "min", tm.tm_min);
        set_field(L, "hour", tm.tm_hour);
        set_field(L, "day", tm.tm_mday);
        set_field(L, "month", tm.tm_mon + 1);
        set_field(L, "year", tm.tm_year + 1900);
        set_field(L, "wday", tm.tm_wday + 1);
        set_field(L, "yday", tm.tm_yday + 1);
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "isdst");
        return 1;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (; *format != '\0'; ++format) {
        if (format[0] != '%' || format[1] == '\0') {
            luaL_addchar(&b, *format);
            continue;
        }
        char spec[3] = {'%', *++format, '\0'};
        char piece[200];
        size_t n = std::strftime(piece, sizeof piece, spec, &tm);
        luaL_addlstring(&b, piece, n);
    }
    luaL_pushresult(&b);
    return 1;
}

int os_clock(lua_State *L) {
    thread_state *ts = state_of(L);
    lua_pushnumber(L, static_cast<lua_Number>(clock() - ts->started) / CLOCKS_PER_SEC);
    return 1;
}

// The pristine libraries, kept in the registry as "wtlua.base": what every environment copies.
void build_base(lua_State *L) {
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    static const lua_CFunction opens[] = {luaopen_table, luaopen_string, luaopen_math,
                                          luaopen_os,    luaopen_debug,  luaopen_package};
    for (lua_CFunction open : opens) {
        lua_pushcfunction(L, open);
        lua_call(L, 0, 0);
    }
    lua_getglobal(L, "getfenv");
    lua_setfield(L, LUA_REGISTRYINDEX, "wtlua.getfenv");
    lua_getglobal(L, "setfenv");
    lua_setfield(L, LUA_REGISTRYINDEX, "wtlua.setfenv");

    // Strings' methods (the string table, which the string metatable indexes) without dump, and
    // with pattern matching that counts against the budget.
    lua_getglobal(L, "string");
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    add_byte_patterns(L);
    lua_pop(L, 1);

    lua_newtable(L);  // the base
    static const char *const kept[] = {
        "assert",   "error",  "getmetatable", "ipairs",   "next",         "pairs",
        "rawequal", "rawget", "rawset",       "select",   "setmetatable", "tonumber",
        "tostring", "type",   "unpack",       "_VERSION", "table",        "math"};
    for (const char *name : kept) {
        lua_getglobal(L, name);
        lua_setfield(L, -2, name);
    }
    static const luaL_Reg sandboxed[] = {
        {"pcall", sandbox_pcall},           {"xpcall", sandbox_xpcall},
        {"loadstring", sandbox_loadstring}, {"load", sandbox_loadstring},
        {"getfenv", sandbox_getfenv},       {"setfenv", sandbox_setfenv}};
    for (const luaL_Reg &r : sandboxed) {
        lua_pushcfunction(L, r.func);
        lua_setfield(L, -2, r.name);
    }
    lua_getglobal(L, "string");
    copy_table(L);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_setfield(L, -2, "string");
    lua_newtable(L);
    static const luaL_Reg os[] = {{"time", os_time}, {"date", os_date}, {"clock", os_clock}};
    for (const luaL_Reg &r : os) {
        lua_pushcfunction(L, r.func);
        lua_setfield(L, -2, r.name);
    }
    lua_getglobal(L, "os");
    lua_getfield(L, -1, "difftime");
    lua_setfield(L, -3, "difftime");
    lua_pop(L, 1);
    lua_setfield(L, -2, "os");
    lua_newtable(L);
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_setfield(L, -3, "traceback");
    lua_pop(L, 1);
    lua_setfield(L, -2, "debug");
    lua_setfield(L, LUA_REGISTRYINDEX, "wtlua.base");

    lua_pushliteral(L, "");
    lua_getmetatable(L, -1);
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 2);
    // The state's first globals are the C functions' environment: emptied, so even reached they
    // hold nothing (the full os, loadstring, dofile); then replaced.
    for (;;) {
        lua_pushnil(L);
        if (lua_next(L, LUA_GLOBALSINDEX) == 0) break;
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_newtable(L);
    lua_replace(L, LUA_GLOBALSINDEX);
}

void count_hook(lua_State *L, lua_Debug *) { charge_steps(L, k_hook_every); }

int build_state(lua_State *L) {
    build_base(L);
    register_library(L);
    return 0;
}

lua_State *new_state(thread_state *ts) {
    ts->used = 0;
    ts->limit = SIZE_MAX;
    ts->out_of_memory = false;
    lua_State *L = lua_newstate(allocate, ts);
    if (L == nullptr) return nullptr;
    if (lua_cpcall(L, build_state, nullptr) != 0) {
        lua_close(L);
        return nullptr;
    }
    lua_sethook(L, count_hook, LUA_MASKCOUNT, k_hook_every);
    lua_gc(L, LUA_GCCOLLECT, 0);
    ts->settled = ts->used;
    return L;
}

void release_state(void *p) {
    thread_state *ts = static_cast<thread_state *>(p);
    wtlua_runtime *rt = ts->runtime;
    pthread_mutex_lock(&rt->lock);
    if (ts->prev != nullptr)
        ts->prev->next = ts->next;
    else
        rt->states = ts->next;
    if (ts->next != nullptr) ts->next->prev = ts->prev;
    pthread_mutex_unlock(&rt->lock);
    if (ts->L != nullptr) lua_close(ts->L);
    std::free(ts);
}

thread_state *this_thread(wtlua_runtime *rt) {
    thread_state *ts = static_cast<thread_state *>(pthread_getspecific(rt->key));
    if (ts != nullptr) return ts;
    ts = static_cast<thread_state *>(std::calloc(1, sizeof *ts));
    if (ts == nullptr) return nullptr;
    ts->runtime = rt;
    ts->L = new_state(ts);
    if (ts->L == nullptr || pthread_setspecific(rt->key, ts) != 0) {
        if (ts->L != nullptr) lua_close(ts->L);
        std::free(ts);
        return nullptr;
    }
    pthread_mutex_lock(&rt->lock);
    ts->next = rt->states;
    if (rt->states != nullptr) rt->states->prev = ts;
    rt->states = ts;
    pthread_mutex_unlock(&rt->lock);
    return ts;
}

int call_protected(lua_State *L) {
    const wtpage_invoke_call *call = static_cast<const wtpage_invoke_call *>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    return run_module_function(L, call);
}

// "Module:Foo:3: bad" -> "Lua error in Module:Foo at line 3: bad." Written in pieces, so a
// state out of memory is not asked for more.
void write_error(const char *message, wtpage_invoke_write write, void *sink) {
    auto put = [&](const char *p, size_t n) { write(sink, p, n); };
    auto put_str = [&](const char *p) { put(p, std::strlen(p)); };
    if (message == nullptr) message = "(error object is not a string)";
    const char *colon =
        std::strncmp(message, "Module:", 7) == 0 ? std::strchr(message + 7, ':') : nullptr;
    const char *digits = colon != nullptr ? colon + 1 : nullptr;
    const char *end = digits;
    while (end != nullptr && *end >= '0' && *end <= '9') ++end;
    if (std::strncmp(message, k_plain_error, sizeof k_plain_error - 1) == 0) {
        put_str(message + sizeof k_plain_error - 1);
    } else if (std::strcmp(message, k_expired) == 0) {
        put_str(message);
    } else if (digits != nullptr && end != digits && *end == ':') {
        put_str("Lua error in ");
        put(message, static_cast<size_t>(colon - message));
        put_str(" at line ");
        put(digits, static_cast<size_t>(end - digits));
        put_str(":");
        put_str(end + 1);
        put_str(".");
    } else {
        put_str("Lua error: ");
        put_str(message);
        put_str(".");
    }
}

}  // namespace

extern "C" WTLUA_API const char *wtlua_version(void) { return "0.1.0"; }

extern "C" WTLUA_API void wtlua_config_init(wtlua_config *config, size_t size) {
    if (config == nullptr || size < sizeof config->size) return;
    if (size > sizeof(wtlua_config)) size = sizeof(wtlua_config);
    wtlua_config defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.size = size;
    std::memcpy(config, &defaults, size);
}

extern "C" WTLUA_API wtlua_runtime *wtlua_runtime_new(const wtlua_config *config, char *error,
                                                      size_t error_size) {
    auto fail = [&](const char *why) -> wtlua_runtime * {
        if (error != nullptr && error_size != 0) std::snprintf(error, error_size, "%s", why);
        return nullptr;
    };
    wtlua_config full;
    wtlua_config_init(&full, sizeof full);
    if (config != nullptr) {
        if (config->size < sizeof config->size || config->size > sizeof full)
            return fail("config.size is not a wtlua_config's (call wtlua_config_init)");
        std::memcpy(&full, config, config->size);
        full.size = sizeof full;
    }
    if (full.memory_limit == 0) full.memory_limit = WTLUA_DEFAULT_MEMORY;
    if (full.instruction_limit == 0) full.instruction_limit = WTLUA_DEFAULT_INSTRUCTIONS;
    if (full.site_name == nullptr) full.site_name = "Wikipedia";
    wtlua_runtime *rt = static_cast<wtlua_runtime *>(std::calloc(1, sizeof *rt));
    if (rt == nullptr) return fail("out of memory");
    rt->config = full;
    if (pthread_key_create(&rt->key, release_state) != 0) {
        std::free(rt);
        return fail("no thread key left");
    }
    pthread_mutex_init(&rt->lock, nullptr);
    return rt;
}

extern "C" WTLUA_API void wtlua_runtime_free(wtlua_runtime *rt) {
    if (rt == nullptr) return;
    pthread_key_delete(rt->key);
    while (rt->states != nullptr) release_state(rt->states);
    pthread_mutex_destroy(&rt->lock);
    std::free(rt);
}

extern "C" WTLUA_API int wtlua_invoke(void *context, const wtpage_invoke_call *call,
                                      wtpage_invoke_write write, void *sink) {
    wtlua_runtime *rt = static_cast<wtlua_runtime *>(context);
    thread_state *ts = rt != nullptr ? this_thread(rt) : nullptr;
    if (ts == nullptr || ts->L == nullptr) {
        const char *why = "Lua error: not enough memory.";
        write(sink, why, std::strlen(why));
        return 0;
    }
    lua_State *L = ts->L;
    const wtpage_invoke_call *outer = ts->call;
    if (ts->depth == 0) {
        // Garbage of earlier calls is not this one's to pay for.
        if (ts->used > ts->settled + (size_t(8) << 20)) lua_gc(L, LUA_GCCOLLECT, 0);
        ts->limit = ts->used + rt->config.memory_limit;
        // The instruction budget is the page's, as on the wiki: what its earlier calls spent
        // counts. Every call counts at least one step, so a count of 0 is a new page's: what
        // mw.loadData kept for the last one is dropped.
        ts->steps = call->page_work != nullptr ? *call->page_work : 0;
        if (ts->steps == 0) {
            lua_pushnil(L);
            lua_setfield(L, LUA_REGISTRYINDEX, k_page_data);
        }
        ++ts->steps;
        ts->expired = ts->out_of_memory = false;
        ts->started = clock();
    }
    ++ts->depth;
    ts->call = call;
    int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);  // an outer call's environment, restored below
    int status = lua_cpcall(L, call_protected, const_cast<wtpage_invoke_call *>(call));
    // What follows runs unprotected: no allocation in it may fail on the call's cap (an outer
    // call's, when nested), or Lua would panic.
    size_t limit = ts->limit;
    ts->limit = SIZE_MAX;
    int done = 0;
    if (status == 0) {
        lua_getfield(L, LUA_REGISTRYINDEX, "wtlua.result");
        size_t n = 0;
        const char *text = lua_tolstring(L, -1, &n);
        done = write(sink, text != nullptr ? text : "", n) != 0 ? 1 : 0;
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, "wtlua.result");
    } else {
        const char *message = status == LUA_ERRMEM || lua_type(L, -1) != LUA_TSTRING
                                  ? (status == LUA_ERRMEM ? k_memory : nullptr)
                                  : lua_tostring(L, -1);
        if (ts->out_of_memory) message = k_memory;
        if (ts->expired) message = k_expired;
        write_error(message, write, sink);
    }
    lua_pushvalue(L, top + 1);
    lua_replace(L, LUA_GLOBALSINDEX);
    lua_settop(L, top);
    ts->call = outer;
    ts->limit = limit;
    if (--ts->depth == 0) {
        ts->limit = SIZE_MAX;
        if (call->page_work != nullptr) *call->page_work = ts->steps;
        if (ts->expired || ts->out_of_memory) {
            // A state that hit a limit may be left half-built: the next call gets a new one.
            lua_close(L);
            ts->L = new_state(ts);
        }
    }
    return done;
}

// For the library's C functions (lua_library.cpp).
const wtpage_invoke_call *current_call(lua_State *L) { return state_of(L)->call; }
const wtlua_config *current_config(lua_State *L) { return &state_of(L)->runtime->config; }

long long current_now(lua_State *L) {
    const thread_state *ts = state_of(L);
    return ts->call != nullptr && ts->call->now != 0 ? ts->call->now : ts->runtime->config.now;
}

const char *current_site_name(lua_State *L) {
    const thread_state *ts = state_of(L);
    return ts->call != nullptr && ts->call->site_name != nullptr ? ts->call->site_name
                                                                 : ts->runtime->config.site_name;
}
