// lua_ustring.cpp - a Lua pattern matcher whose units are code points. The subject and the pattern
// are decoded once into arrays of code points (with each one's byte offset, so captures are
// slices of the subject); matching backtracks as Lua's does, every step counted against the
// call's budget, so no pattern can hang the page.
#include "lua_ustring.h"

#include "unicode_case.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

namespace {

constexpr int k_most_captures = 32;
constexpr int k_deepest_match = 200;
constexpr long k_capture_unfinished = -1;
constexpr long k_capture_position = -2;
constexpr unsigned k_steps_per_charge = 4096;

// The units matched: code points (decoded, with each one's byte offset) or, for the string
// library, the bytes themselves (raw set, nothing decoded).
struct units {
    const uint32_t *cp;
    const size_t *byte;  // byte offset of each unit, and one past the last
    size_t n;
    const unsigned char *raw;
};

inline uint32_t at(const units &u, size_t i) { return u.raw != nullptr ? u.raw[i] : u.cp[i]; }
inline size_t offset(const units &u, size_t i) { return u.raw != nullptr ? i : u.byte[i]; }

// Decodes s into code points in a userdata left on the stack. A byte that starts no well-formed
// sequence stands for itself.
units decode(lua_State *L, const char *s, size_t n) {
    size_t bytes = (n + 1) * (sizeof(uint32_t) + sizeof(size_t));
    char *block = static_cast<char *>(lua_newuserdata(L, bytes));
    size_t *starts = reinterpret_cast<size_t *>(block);  // the wider type first, for alignment
    uint32_t *cp = reinterpret_cast<uint32_t *>(block + (n + 1) * sizeof(size_t));
    size_t k = 0;
    for (size_t i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (c >= 0xF8) extra = 0;
        uint32_t v = extra == 0 ? c : static_cast<uint32_t>(c & (0x3Fu >> extra));
        size_t j = i + 1;
        int e = 0;
        for (; e < extra && j < n && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80; ++e, ++j)
            v = (v << 6) | (static_cast<unsigned char>(s[j]) & 0x3Fu);
        if (e != extra) {
            v = c;
            j = i + 1;
        }
        starts[k] = i;
        cp[k++] = v;
        i = j;
    }
    starts[k] = n;
    return {cp, starts, k, nullptr};
}

units raw_units(const char *s, size_t n) {
    return {nullptr, nullptr, n, reinterpret_cast<const unsigned char *>(s)};
}

// The subject or pattern as the matcher's units: decoded for mw.ustring, raw for string.
units units_of(lua_State *L, const char *s, size_t n, bool bytes) {
    return bytes ? raw_units(s, n) : decode(L, s, n);
}

bool is_lower(uint32_t c) { return unicode_is_lower(c); }
bool is_upper(uint32_t c) { return unicode_is_upper(c); }
// Letters beyond ASCII: the Latin, Greek, Cyrillic, Hebrew and Arabic blocks and the scripts from
// U+0900 on, but for the punctuation and symbol blocks.
bool is_alpha(uint32_t c) {
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    if (c >= 0x370 && c <= 0x6FF) return true;
    if (c >= 0x2000 && c <= 0x2BFF) return false;
    if (c >= 0x3000 && c <= 0x303F) return false;
    if (c >= 0xFF00 && c <= 0xFF20) return false;
    return c >= 0x900;
}
bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_space(uint32_t c) {
    return c == ' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}
bool is_control(uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
bool is_punct(uint32_t c) {
    if (c < 0x80) return c > 0x20 && c < 0x7F && !is_alpha(c) && !is_digit(c);
    return (c >= 0xA1 && c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA) ||
           (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
           (c >= 0x3001 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011);
}

bool class_matches(uint32_t c, uint32_t cl) {
    bool r;
    switch (cl | 0x20) {
        case 'a': r = is_alpha(c); break;
        case 'c': r = is_control(c); break;
        case 'd': r = is_digit(c); break;
        case 'l': r = is_lower(c); break;
        case 'p': r = is_punct(c); break;
        case 's': r = is_space(c); break;
        case 'u': r = is_upper(c); break;
        case 'w': r = is_alpha(c) || is_digit(c); break;
        case 'x': r = is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); break;
        default: return cl == c;
    }
    if (cl >= 'A' && cl <= 'Z') r = !r;
    return r;
}

struct matcher {
    lua_State *L;
    units s, p;
    bool bytes;  // the string library's: a byte past ASCII is in no class
    int depth;
    int level;
    unsigned steps;
    struct {
        size_t start;
        long length;
    } capture[k_most_captures];
};

void step(matcher *m) {
    if (++m->steps == k_steps_per_charge) {
        charge_steps(m->L, m->steps);
        m->steps = 0;
    }
}

// The end of the single-unit item at pattern position p.
size_t item_end(matcher *m, size_t p) {
    if (p >= m->p.n) luaL_error(m->L, "malformed pattern (ends with '%%')");
    uint32_t c = at(m->p, p++);
    if (c == '%') {
        if (p >= m->p.n) luaL_error(m->L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        if (p < m->p.n && at(m->p, p) == '^') ++p;
        do {
            if (p >= m->p.n) luaL_error(m->L, "malformed pattern (missing ']')");
            uint32_t d = at(m->p, p++);
            if (d == '%') ++p;
        } while (p >= m->p.n || at(m->p, p) != ']');
        return p + 1;
    }
    return p;
}

bool in_class(const matcher *m, uint32_t c, uint32_t cl) {
    if (m->bytes && c >= 0x80 && ((cl | 0x20) >= 'a' && (cl | 0x20) <= 'z'))
        return (cl | 0x20) != 'a' && (cl | 0x20) != 'c' && (cl | 0x20) != 'd' &&
                       (cl | 0x20) != 'l' && (cl | 0x20) != 'p' && (cl | 0x20) != 's' &&
                       (cl | 0x20) != 'u' && (cl | 0x20) != 'w' && (cl | 0x20) != 'x'
                   ? cl == c
                   : cl >= 'A' && cl <= 'Z';
    return class_matches(c, cl);
}

bool set_matches(matcher *m, uint32_t c, size_t p, size_t end) {
    bool negate = false;
    ++p;  // '['
    if (at(m->p, p) == '^') {
        negate = true;
        ++p;
    }
    --end;  // ']'
    while (p < end) {
        uint32_t d = at(m->p, p);
        if (d == '%' && p + 1 < end) {
            if (in_class(m, c, at(m->p, p + 1))) return !negate;
            p += 2;
        } else if (p + 2 < end && at(m->p, p + 1) == '-') {
            if (d <= c && c <= at(m->p, p + 2)) return !negate;
            p += 3;
        } else {
            if (d == c) return !negate;
            ++p;
        }
    }
    return negate;
}

bool single_matches(matcher *m, size_t s, size_t p, size_t ep) {
    if (s >= m->s.n) return false;
    uint32_t c = at(m->s, s);
    switch (at(m->p, p)) {
        case '.': return true;
        case '%': return in_class(m, c, at(m->p, p + 1));
        case '[': return set_matches(m, c, p, ep);
        default: return at(m->p, p) == c;
    }
}

long do_match(matcher *m, size_t s, size_t p);

long match_balance(matcher *m, size_t s, size_t p) {
    if (p + 1 >= m->p.n) luaL_error(m->L, "missing arguments to '%%b'");
    if (s >= m->s.n || at(m->s, s) != at(m->p, p)) return -1;
    uint32_t open = at(m->p, p), close = at(m->p, p + 1);
    int count = 1;
    for (size_t i = s + 1; i < m->s.n; ++i) {
        step(m);
        uint32_t c = at(m->s, i);
        if (c == close) {
            if (--count == 0) return static_cast<long>(i + 1);
        } else if (c == open) {
            ++count;
        }
    }
    return -1;
}

long max_expand(matcher *m, size_t s, size_t p, size_t ep) {
    size_t i = 0;
    while (single_matches(m, s + i, p, ep)) {
        step(m);
        ++i;
    }
    for (;; --i) {
        long r = do_match(m, s + i, ep + 1);
        if (r != -1) return r;
        if (i == 0) return -1;
    }
}

long min_expand(matcher *m, size_t s, size_t p, size_t ep) {
    for (;;) {
        step(m);
        long r = do_match(m, s, ep + 1);
        if (r != -1) return r;
        if (!single_matches(m, s, p, ep)) return -1;
        ++s;
    }
}

long start_capture(matcher *m, size_t s, size_t p, long what) {
    if (m->level >= k_most_captures) luaL_error(m->L, "too many captures");
    m->capture[m->level].start = s;
    m->capture[m->level].length = what;
    ++m->level;
    long r = do_match(m, s, p);
    if (r == -1) --m->level;
    return r;
}

long end_capture(matcher *m, size_t s, size_t p) {
    int l = -1;
    for (int i = m->level - 1; i >= 0; --i)
        if (m->capture[i].length == k_capture_unfinished) {
            l = i;
            break;
        }
    if (l < 0) luaL_error(m->L, "invalid pattern capture");
    m->capture[l].length = static_cast<long>(s - m->capture[l].start);
    long r = do_match(m, s, p);
    if (r == -1) m->capture[l].length = k_capture_unfinished;
    return r;
}

long match_capture(matcher *m, size_t s, uint32_t digit) {
    int l = static_cast<int>(digit) - '1';
    if (l < 0 || l >= m->level || m->capture[l].length == k_capture_unfinished)
        luaL_error(m->L, "invalid capture index");
    size_t len = static_cast<size_t>(m->capture[l].length);
    if (m->s.n - s < len) return -1;
    for (size_t i = 0; i < len; ++i)
        if (at(m->s, m->capture[l].start + i) != at(m->s, s + i)) return -1;
    return static_cast<long>(s + len);
}

// Where the match of pattern p[..] at subject s ends, or -1.
long do_match(matcher *m, size_t s, size_t p) {
    if (++m->depth > k_deepest_match) luaL_error(m->L, "pattern too complex");
    step(m);
    long result;
    for (;;) {
        if (p >= m->p.n) {
            result = static_cast<long>(s);
            break;
        }
        uint32_t c = at(m->p, p);
        if (c == '(') {
            result = p + 1 < m->p.n && at(m->p, p + 1) == ')'
                         ? start_capture(m, s, p + 2, k_capture_position)
                         : start_capture(m, s, p + 1, k_capture_unfinished);
            break;
        }
        if (c == ')') {
            result = end_capture(m, s, p + 1);
            break;
        }
        if (c == '$' && p + 1 == m->p.n) {
            result = s == m->s.n ? static_cast<long>(s) : -1;
            break;
        }
        if (c == '%' && p + 1 < m->p.n) {
            uint32_t d = at(m->p, p + 1);
            if (d == 'b') {
                long e = match_balance(m, s, p + 2);
                if (e == -1) {
                    result = -1;
                    break;
                }
                s = static_cast<size_t>(e);
                p += 4;
                continue;
            }
            if (d == 'f') {
                p += 2;
                if (p >= m->p.n || at(m->p, p) != '[')
                    luaL_error(m->L, "missing '[' after '%%f' in pattern");
                size_t ep = item_end(m, p);
                uint32_t before = s == 0 ? 0 : at(m->s, s - 1);
                uint32_t here = s < m->s.n ? at(m->s, s) : 0;
                if (!set_matches(m, before, p, ep) && set_matches(m, here, p, ep)) {
                    p = ep;
                    continue;
                }
                result = -1;
                break;
            }
            if (d >= '0' && d <= '9') {
                long e = match_capture(m, s, d);
                if (e == -1) {
                    result = -1;
                    break;
                }
                s = static_cast<size_t>(e);
                p += 2;
                continue;
            }
        }
        size_t ep = item_end(m, p);
        uint32_t q = ep < m->p.n ? at(m->p, ep) : 0;
        if (q == '?') {
            if (single_matches(m, s, p, ep)) {
                long r = do_match(m, s + 1, ep + 1);
                if (r != -1) {
                    result = r;
                    break;
                }
            }
            p = ep + 1;
            continue;
        }
        if (q == '*') {
            result = max_expand(m, s, p, ep);
            break;
        }
        if (q == '+') {
            result = single_matches(m, s, p, ep) ? max_expand(m, s + 1, p, ep) : -1;
            break;
        }
        if (q == '-') {
            result = min_expand(m, s, p, ep);
            break;
        }
        if (!single_matches(m, s, p, ep)) {
            result = -1;
            break;
        }
        ++s;
        p = ep;
    }
    --m->depth;
    return result;
}

const char *subject_bytes(lua_State *L, int arg, size_t *n) { return luaL_checklstring(L, arg, n); }

void push_capture(matcher *m, const char *s, int i, size_t start, long end) {
    if (i >= m->level) {
        if (i == 0) {
            lua_pushlstring(m->L, s + offset(m->s, start),
                            offset(m->s, static_cast<size_t>(end)) - offset(m->s, start));
            return;
        }
        luaL_error(m->L, "invalid capture index");
    }
    long len = m->capture[i].length;
    if (len == k_capture_position) {
        lua_pushinteger(m->L, static_cast<lua_Integer>(m->capture[i].start) + 1);
    } else {
        if (len == k_capture_unfinished) luaL_error(m->L, "unfinished capture");
        size_t a = m->capture[i].start, b = a + static_cast<size_t>(len);
        lua_pushlstring(m->L, s + offset(m->s, a), offset(m->s, b) - offset(m->s, a));
    }
}

int push_captures(matcher *m, const char *s, size_t start, long end, bool whole_if_none) {
    int n = m->level == 0 && whole_if_none ? 1 : m->level;
    luaL_checkstack(m->L, n, "too many captures");
    for (int i = 0; i < n; ++i) push_capture(m, s, i, start, end);
    return n;
}

// The code-point position init (1-based, negative from the end) as a 0-based unit index.
size_t start_at(lua_State *L, int arg, size_t n) {
    lua_Integer init = luaL_optinteger(L, arg, 1);
    if (init < 0) init = static_cast<lua_Integer>(n) + init + 1;
    if (init < 1) init = 1;
    return static_cast<size_t>(init - 1);
}

bool has_specials(const char *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::strchr("^$*+?.([%-", p[i]) != nullptr) return true;
    return false;
}

int find_or_match(lua_State *L, bool find, bool bytes) {
    size_t sn = 0, pn = 0;
    const char *s = subject_bytes(L, 1, &sn);
    const char *pat = luaL_checklstring(L, 2, &pn);
    lua_settop(L, 4);
    matcher m = {};
    m.L = L;
    m.bytes = bytes;
    m.s = units_of(L, s, sn, bytes);
    m.p = units_of(L, pat, pn, bytes);
    size_t init = start_at(L, 3, m.s.n);
    if (init > m.s.n) {
        lua_pushnil(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || !has_specials(pat, pn))) {
        // A plain search: code points compared one by one.
        for (size_t i = init; i + m.p.n <= m.s.n; ++i) {
            step(&m);
            size_t k = 0;
            while (k < m.p.n && at(m.s, i + k) == at(m.p, k)) ++k;
            if (k == m.p.n) {
                lua_pushinteger(L, static_cast<lua_Integer>(i) + 1);
                lua_pushinteger(L, static_cast<lua_Integer>(i + m.p.n));
                return 2;
            }
        }
        lua_pushnil(L);
        return 1;
    }
    bool anchor = m.p.n != 0 && at(m.p, 0) == '^';
    size_t p0 = anchor ? 1 : 0;
    for (size_t i = init;; ++i) {
        m.level = 0;
        m.depth = 0;
        long e = do_match(&m, i, p0);
        if (e != -1) {
            if (find) {
                lua_pushinteger(L, static_cast<lua_Integer>(i) + 1);
                lua_pushinteger(L, e);
                return push_captures(&m, s, i, e, false) + 2;
            }
            return push_captures(&m, s, i, e, true);
        }
        if (anchor || i >= m.s.n) break;
    }
    lua_pushnil(L);
    return 1;
}

int u_find(lua_State *L) { return find_or_match(L, true, false); }
int u_match(lua_State *L) { return find_or_match(L, false, false); }
int b_find(lua_State *L) { return find_or_match(L, true, true); }
int b_match(lua_State *L) { return find_or_match(L, false, true); }

// gmatch's iterator. Upvalues: the subject, the decoded subject and pattern (a units pair, kept
// alive by upvalues 3 and 4 holding their blocks), the next unit index.
struct decoded_pair {
    units s, p;
    bool bytes;
};

int gmatch_next(lua_State *L) {
    const char *s = lua_tostring(L, lua_upvalueindex(1));
    const decoded_pair *d =
        static_cast<const decoded_pair *>(lua_touserdata(L, lua_upvalueindex(2)));
    size_t from = static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(5)));
    matcher m = {};
    m.L = L;
    m.s = d->s;
    m.p = d->p;
    m.bytes = d->bytes;
    for (size_t i = from; i <= m.s.n; ++i) {
        m.level = 0;
        m.depth = 0;
        long e = do_match(&m, i, 0);
        if (e != -1) {
            size_t next =
                static_cast<size_t>(e) == i ? static_cast<size_t>(e) + 1 : static_cast<size_t>(e);
            lua_pushinteger(L, static_cast<lua_Integer>(next));
            lua_replace(L, lua_upvalueindex(5));
            return push_captures(&m, s, i, e, true);
        }
    }
    lua_pushinteger(L, static_cast<lua_Integer>(m.s.n) + 1);
    lua_replace(L, lua_upvalueindex(5));
    return 0;
}

int gmatch(lua_State *L, bool bytes) {
    size_t sn = 0, pn = 0;
    const char *s = luaL_checklstring(L, 1, &sn);
    const char *pat = luaL_checklstring(L, 2, &pn);
    lua_settop(L, 2);
    lua_pushvalue(L, 1);  // upvalue 1: the subject
    decoded_pair *d = static_cast<decoded_pair *>(lua_newuserdata(L, sizeof(decoded_pair)));
    d->bytes = bytes;
    if (bytes) {  // upvalues 3 and 4 keep the texts (raw) or their decoded blocks alive
        d->s = raw_units(s, sn);
        d->p = raw_units(pat, pn);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
    } else {
        d->s = decode(L, s, sn);
        d->p = decode(L, pat, pn);
    }
    lua_pushinteger(L, 0);  // upvalue 5: the next unit
    lua_pushcclosure(L, gmatch_next, 5);
    return 1;
}

int u_gmatch(lua_State *L) { return gmatch(L, false); }
int b_gmatch(lua_State *L) { return gmatch(L, true); }

void add_replacement(matcher *m, luaL_Buffer *b, const char *s, size_t start, long end, int repl) {
    lua_State *L = m->L;
    int kind = lua_type(L, repl);
    if (kind == LUA_TSTRING || kind == LUA_TNUMBER) {
        size_t rn = 0;
        const char *r = lua_tolstring(L, repl, &rn);
        for (size_t i = 0; i < rn; ++i) {
            if (r[i] != '%' || i + 1 == rn) {
                luaL_addchar(b, r[i]);
                continue;
            }
            char d = r[++i];
            if (d == '0') {
                luaL_addlstring(b, s + offset(m->s, start),
                                offset(m->s, static_cast<size_t>(end)) - offset(m->s, start));
            } else if (d >= '1' && d <= '9') {
                push_capture(m, s, d - '1', start, end);
                luaL_addvalue(b);
            } else {
                luaL_addchar(b, d);
            }
        }
        return;
    }
    if (kind == LUA_TFUNCTION) {
        lua_pushvalue(L, repl);
        int n = push_captures(m, s, start, end, true);
        lua_call(L, n, 1);
    } else {
        push_capture(m, s, 0, start, end);
        lua_gettable(L, repl);
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        luaL_addlstring(b, s + offset(m->s, start),
                        offset(m->s, static_cast<size_t>(end)) - offset(m->s, start));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    } else {
        luaL_addvalue(b);
    }
}

int gsub(lua_State *L, bool bytes) {
    size_t sn = 0, pn = 0;
    const char *s = subject_bytes(L, 1, &sn);
    const char *pat = luaL_checklstring(L, 2, &pn);
    int kind = lua_type(L, 3);
    luaL_argcheck(
        L,
        kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
        3, "string/function/table expected");
    lua_Integer most = luaL_optinteger(L, 4, static_cast<lua_Integer>(sn) + 1);
    lua_settop(L, 4);
    matcher m = {};
    m.L = L;
    m.bytes = bytes;
    m.s = units_of(L, s, sn, bytes);
    m.p = units_of(L, pat, pn, bytes);
    bool anchor = m.p.n != 0 && at(m.p, 0) == '^';
    size_t p0 = anchor ? 1 : 0;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t i = 0;
    lua_Integer count = 0;
    while (count < most) {
        m.level = 0;
        m.depth = 0;
        long e = do_match(&m, i, p0);
        if (e != -1) {
            ++count;
            add_replacement(&m, &b, s, i, e, 3);
        }
        if (e != -1 && static_cast<size_t>(e) > i) {
            i = static_cast<size_t>(e);
        } else if (i < m.s.n) {
            luaL_addlstring(&b, s + offset(m.s, i), offset(m.s, i + 1) - offset(m.s, i));
            ++i;
        } else {
            break;
        }
        if (anchor) break;
    }
    luaL_addlstring(&b, s + offset(m.s, i), sn - offset(m.s, i));
    luaL_pushresult(&b);
    lua_pushinteger(L, count);
    return 2;
}

int u_gsub(lua_State *L) { return gsub(L, false); }
int b_gsub(lua_State *L) { return gsub(L, true); }

}  // namespace

void add_byte_patterns(lua_State *L) {
    static const luaL_Reg functions[] = {
        {"find", b_find}, {"match", b_match}, {"gmatch", b_gmatch}, {"gsub", b_gsub}};
    for (const luaL_Reg &r : functions) {
        lua_pushcfunction(L, r.func);
        lua_setfield(L, -2, r.name);
    }
}

void add_ustring_patterns(lua_State *L) {
    static const luaL_Reg functions[] = {
        {"find", u_find}, {"match", u_match}, {"gmatch", u_gmatch}, {"gsub", u_gsub}};
    for (const luaL_Reg &r : functions) {
        lua_pushcfunction(L, r.func);
        lua_setfield(L, -2, r.name);
    }
}
