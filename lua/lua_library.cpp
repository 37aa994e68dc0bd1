// lua_library.cpp - the C side of the modules' library: the environment of each call, module
// loading, frame:preprocess, and the code-point helpers mw.ustring leans on. The rest of the
// library is Lua (mw.lua, embedded at build time).
#include "lua_library.h"

#include <cstdlib>
#include <cstring>

#include "lua_cache.h"
#include "lua_hash.h"
#include "lua_runtime.h"
#include "lua_ustring.h"
#include "mw_lua_source.h"
#include "unicode_case.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

constexpr size_t k_longest_module = 255;

// "module:foo_bar" -> "Foo bar"; 0 when empty or too long.
size_t module_name(const char *p, size_t n, char *out) {
    auto space = [](char c) { return c == ' ' || c == '_'; };
    while (n != 0 && space(*p)) ++p, --n;
    if (n >= 7 && (p[0] == 'M' || p[0] == 'm') && std::memcmp(p + 1, "odule:", 6) == 0) {
        p += 7, n -= 7;
        while (n != 0 && space(*p)) ++p, --n;
    }
    while (n != 0 && space(p[n - 1])) --n;
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        bool s = space(p[i]);
        if (s && k != 0 && out[k - 1] == ' ') continue;
        if (k == k_longest_module) return 0;
        out[k++] = s ? ' ' : p[i];
    }
    if (k != 0 && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return k;
}

// The module named by argument 1: its normalised name in `name` (length *k) and its source, as
// the module lookup has it. False when there is no such module.
bool find_module(lua_State *L, char (&name)[k_longest_module], size_t *k, const char **text,
                 size_t *length) {
    size_t n = 0;
    const char *raw = luaL_checklstring(L, 1, &n);
    *k = module_name(raw, n, name);
    const wtlua_config *config = current_config(L);
    *text = nullptr;
    *length = 0;
    if (*k == 0 || config->module_lookup == nullptr ||
        !config->module_lookup(config->module_context, name, *k, text, length) ||
        (*text == nullptr && *length != 0))
        return false;
    if (*text == nullptr) *text = "";
    return true;
}

// loadModule(name) -> the module's chunk in the caller's environment, or nil.
int load_module(lua_State *L) {
    char name[k_longest_module];
    size_t k = 0, length = 0;
    const char *text = nullptr;
    if (!find_module(L, name, &k, &text, &length)) {
        lua_pushnil(L);
        lua_pushlstring(L, name, k);
        return 2;
    }
    lua_pushliteral(L, "=Module:");
    lua_pushlstring(L, name, k);
    lua_concat(L, 2);
    if (load_cached(L, lua_tostring(L, -1), text, length) != 0) return lua_error(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfenv(L, -2);
    lua_pushlstring(L, name, k);
    return 2;
}

// moduleText(name) -> a module's source as the module lookup has it, or nil.
int module_text(lua_State *L) {
    char name[k_longest_module];
    size_t k = 0, length = 0;
    const char *text = nullptr;
    if (!find_module(L, name, &k, &text, &length)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, text, length);
    return 1;
}

// pageText(title) -> the page's wikitext as the page's template lookup has it (what #ifexist
// asks), or nil.
int page_text(lua_State *L) {
    size_t n = 0;
    const char *title = luaL_checklstring(L, 1, &n);
    const wtpage_invoke_call *call = current_call(L);
    const char *text = nullptr;
    size_t length = 0;
    if (call == nullptr || call->page_text == nullptr ||
        call->page_text(call, title, n, &text, &length) == 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, text != nullptr ? text : "", length);
    return 1;
}

// pageData() -> the table mw.loadData keeps its modules' data in for the page (the runtime
// empties it when a page's first #invoke starts).
int page_data(lua_State *L) {
    lua_getfield(L, LUA_REGISTRYINDEX, k_page_data);
    if (lua_istable(L, -1)) return 1;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, k_page_data);
    return 1;
}

// A buffer outside Lua's heap for what the page library writes, released by __gc should a Lua
// error come before it is turned into a string.
struct host_text {
    char *data;
    size_t length;
    size_t capacity;
    bool failed;
};

int host_text_gc(lua_State *L) {
    host_text *t = static_cast<host_text *>(lua_touserdata(L, 1));
    std::free(t->data);
    t->data = nullptr;
    return 0;
}

int write_host_text(void *sink, const char *p, size_t n) {
    host_text *t = static_cast<host_text *>(sink);
    if (t->failed) return 0;
    if (n > t->capacity - t->length) {
        size_t capacity = t->capacity != 0 ? t->capacity : 256;
        while (capacity - t->length < n) capacity *= 2;
        char *grown = static_cast<char *>(std::realloc(t->data, capacity));
        if (grown == nullptr) {
            t->failed = true;
            return 0;
        }
        t->data = grown;
        t->capacity = capacity;
    }
    std::memcpy(t->data + t->length, p, n);
    t->length += n;
    return 1;
}

// preprocess(title, args, text): the text expanded by the page in a frame of these arguments.
int preprocess(lua_State *L) {
    size_t title_length = 0, length = 0;
    const char *title = luaL_checklstring(L, 1, &title_length);
    luaL_checktype(L, 2, LUA_TTABLE);
    const char *text = luaL_checklstring(L, 3, &length);
    const wtpage_invoke_call *call = current_call(L);
    if (call == nullptr || call->preprocess == nullptr) {
        lua_pushvalue(L, 3);
        return 1;
    }
    size_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, 2) != 0) {
        lua_pop(L, 1);
        ++count;
    }
    wtpage_invoke_argument *args = static_cast<wtpage_invoke_argument *>(
        lua_newuserdata(L, (count != 0 ? count : 1) * sizeof(wtpage_invoke_argument)));
    int keep = lua_gettop(L);
    lua_newtable(L);  // the strings of the arguments, alive until the call returns
    int strings = lua_gettop(L);
    size_t i = 0;
    lua_pushnil(L);
    while (lua_next(L, 2) != 0 && i < count) {
        lua_pushvalue(L, -2);
        const char *key = lua_tolstring(L, -1, &args[i].name_length);  // a copy: keys stay keys
        const char *value = lua_tolstring(L, -2, &args[i].value_length);
        if (key == nullptr || value == nullptr)
            return luaL_error(L, "arguments must be strings or numbers");
        args[i].name = key;
        args[i].value = value;
        lua_rawseti(L, strings, static_cast<int>(2 * i + 1));
        lua_rawseti(L, strings, static_cast<int>(2 * i + 2));
        ++i;
    }
    host_text *out = static_cast<host_text *>(lua_newuserdata(L, sizeof(host_text)));
    *out = {};
    luaL_getmetatable(L, "wtlua.host_text");
    lua_setmetatable(L, -2);
    int ok =
        call->preprocess(call, title, title_length, args, i, text, length, write_host_text, out);
    if (!ok || out->failed) return luaL_error(L, "not enough memory");
    lua_pushlstring(L, out->data != nullptr ? out->data : "", out->length);
    std::free(out->data);
    out->data = nullptr;
    (void)keep;
    return 1;
}

// Code points: the byte where code point i (1-based, negative from the end) starts.
size_t utf8_length(const char *s, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++count;
    return count;
}

// Byte offset (0-based) of code point `cp` (0-based), n when past the end.
size_t byte_of(const char *s, size_t n, size_t cp) {
    size_t seen = 0;
    for (size_t i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == cp) return i;
            ++seen;
        }
    return n;
}

int u_len(lua_State *L) {
    size_t n = 0;
    const char *s = luaL_checklstring(L, 1, &n);
    lua_pushinteger(L, static_cast<lua_Integer>(utf8_length(s, n)));
    return 1;
}

// Lua's string.sub rule for i and j over `len` units, as 0-based [from, to).
void sub_range(lua_Integer i, lua_Integer j, size_t len, size_t *from, size_t *to) {
    lua_Integer l = static_cast<lua_Integer>(len);
    if (i < 0) i = l + i + 1;
    if (j < 0) j = l + j + 1;
    if (i < 1) i = 1;
    if (j > l) j = l;
    *from = static_cast<size_t>(i - 1);
    *to = j >= i ? static_cast<size_t>(j) : *from;
}

int u_sub(lua_State *L) {
    size_t n = 0, from, to;
    const char *s = luaL_checklstring(L, 1, &n);
    sub_range(luaL_optinteger(L, 2, 1), luaL_optinteger(L, 3, -1), utf8_length(s, n), &from, &to);
    size_t a = byte_of(s, n, from), b = byte_of(s, n, to);
    lua_pushlstring(L, s + a, b > a ? b - a : 0);
    return 1;
}

// Decodes the code point at s[i]; a bad byte stands for itself.
unsigned long decode(const char *s, size_t n, size_t *i) {
    unsigned char c = static_cast<unsigned char>(s[*i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned long cp = extra == 0 ? c : c & (0x3Fu >> extra);
    size_t k = *i + 1;
    for (int e = 0; e < extra && k < n && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
         ++e, ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    *i = k;
    return cp;
}

int u_codepoint(lua_State *L) {
    size_t n = 0, from, to;
    const char *s = luaL_checklstring(L, 1, &n);
    lua_Integer i = luaL_optinteger(L, 2, 1);
    sub_range(i, luaL_optinteger(L, 3, i), utf8_length(s, n), &from, &to);
    size_t at = byte_of(s, n, from);
    int pushed = 0;
    for (size_t cp = from; cp < to && at < n; ++cp) {
        luaL_checkstack(L, 1, "string slice too long");
        lua_pushinteger(L, static_cast<lua_Integer>(decode(s, n, &at)));
        ++pushed;
    }
    return pushed;
}

int u_char(lua_State *L) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1, top = lua_gettop(L); i <= top; ++i) {
        lua_Integer cp = luaL_checkinteger(L, i);
        if (cp < 0 || cp > 0x10FFFF) return luaL_argerror(L, i, "value out of range");
        unsigned long c = static_cast<unsigned long>(cp);
        if (c < 0x80) {
            luaL_addchar(&b, static_cast<char>(c));
        } else if (c < 0x800) {
            luaL_addchar(&b, static_cast<char>(0xC0 | (c >> 6)));
            luaL_addchar(&b, static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            luaL_addchar(&b, static_cast<char>(0xE0 | (c >> 12)));
            luaL_addchar(&b, static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            luaL_addchar(&b, static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            luaL_addchar(&b, static_cast<char>(0xF0 | (c >> 18)));
            luaL_addchar(&b, static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            luaL_addchar(&b, static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            luaL_addchar(&b, static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    luaL_pushresult(&b);
    return 1;
}

// upper(s), lower(s), ucfirst(s), lcfirst(s): Unicode's simple case mappings.
template <bool upper, bool first_only>
int u_case(lua_State *L) {
    size_t n = 0;
    const char *s = luaL_checklstring(L, 1, &n);
    push_case_mapped(L, s, n, upper, first_only);
    return 1;
}

int now(lua_State *L) {
    lua_pushnumber(L, static_cast<lua_Number>(current_now(L)));
    return 1;
}

const luaL_Reg k_helpers[] = {{"loadModule", load_module},
                              {"moduleText", module_text},
                              {"pageText", page_text},
                              {"pageData", page_data},
                              {"preprocess", preprocess},
                              {"len", u_len},
                              {"sub", u_sub},
                              {"codepoint", u_codepoint},
                              {"char", u_char},
                              {"now", now},
                              {"upper", u_case<true, false>},
                              {"lower", u_case<false, false>},
                              {"ucfirst", u_case<true, true>},
                              {"lcfirst", u_case<false, true>},
                              {nullptr, nullptr}};

// A frame's arguments as two tables: their names in the call's order, numbered ones first ("1",
// "2", ... as numbers, as the wiki gives them; "01" and "+1" stay strings), and their values by
// name as text. The library reads them through frame.args' metatable.
void push_arguments(lua_State *L, const wtpage_invoke_argument *args, size_t count) {
    lua_createtable(L, static_cast<int>(count), 0);
    int names = lua_gettop(L);
    lua_createtable(L, 0, static_cast<int>(count));
    int values = lua_gettop(L);
    int listed = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < count; ++i) {
            const wtpage_invoke_argument &a = args[i];
            bool number =
                a.name_length != 0 && a.name_length < 10 && a.name[0] >= '1' && a.name[0] <= '9';
            lua_Integer value = 0;
            for (size_t k = 0; number && k < a.name_length; ++k) {
                number = a.name[k] >= '0' && a.name[k] <= '9';
                value = value * 10 + (a.name[k] - '0');
            }
            if (number != (pass == 0)) continue;
            lua_pushlstring(L, a.name, a.name_length);
            lua_pushvalue(L, -1);
            lua_rawget(L, values);
            bool seen = !lua_isnil(L, -1);
            lua_pop(L, 1);
            lua_pushlstring(L, a.value != nullptr ? a.value : "", a.value_length);
            lua_rawset(L, values);  // the last one given of a name wins
            if (seen) continue;
            if (number)
                lua_pushinteger(L, value);
            else
                lua_pushlstring(L, a.name, a.name_length);
            lua_rawseti(L, names, ++listed);
        }
    }
}

}  // namespace

void register_library(lua_State *L) {
    luaL_newmetatable(L, "wtlua.host_text");
    lua_pushcfunction(L, host_text_gc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    // Compiled once per process and loaded once per state; each call runs it in its own
    // environment.
    if (load_cached(L, "=mw", k_mw_lua_source, sizeof k_mw_lua_source - 1) != 0) lua_error(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "wtlua.mw");
}

void copy_table(lua_State *L) {
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, -3) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_settable(L, -4);
    }
    lua_remove(L, -2);
}

int run_module_function(lua_State *L, const wtpage_invoke_call *call) {
    // A fresh environment: the pristine libraries copied, so nothing a call changes outlives it.
    lua_newtable(L);
    int env = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, "wtlua.base");
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_istable(L, -1)) copy_table(L);
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_settable(L, env);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, env);
    lua_setfield(L, env, "_G");
    lua_pushvalue(L, env);
    lua_replace(L, LUA_GLOBALSINDEX);

    lua_getfield(L, LUA_REGISTRYINDEX, "wtlua.mw");
    lua_pushvalue(L, env);
    lua_setfenv(L, -2);
    lua_newtable(L);
    luaL_register(L, nullptr, k_helpers);
    add_ustring_patterns(L);
    add_hash_functions(L);
    lua_pushstring(L, current_site_name(L));
    lua_setfield(L, -2, "siteName");
    lua_call(L, 1, 1);  // the library, returning its entry point
    lua_pushlstring(L, call->module, call->module_length);
    lua_pushlstring(L, call->function, call->function_length);
    push_arguments(L, call->arguments, call->argument_count);
    lua_pushlstring(L, call->parent_title, call->parent_title_length);
    push_arguments(L, call->parent_arguments, call->parent_argument_count);
    lua_pushlstring(L, call->page_title != nullptr ? call->page_title : "",
                    call->page_title_length);
    lua_call(L, 8, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, "wtlua.result");
    return 0;
}
