// lua_library.h - the library wiki modules expect: frame, mw.* and require, built for each call.
#pragma once

#include "wtlua.h"

extern "C" {
#include <lua.h>
}

// An error raised with this prefix is shown as it is ("No such module ..."), not as a Lua error.
inline constexpr char k_plain_error[] = "\x7fplain:";

// The registry's key for what mw.loadData keeps for the page; the runtime clears it between
// pages.
inline constexpr char k_page_data[] = "wtlua.page_data";

// Prepares what every call shares (the state's registry); runs once per state, protected.
void register_library(lua_State *L);

// Runs call's module function in a fresh environment and leaves its output, as one string, in
// the registry's "wtlua.result". Raises a Lua error on failure. Protected by the caller.
int run_module_function(lua_State *L, const wtpage_invoke_call *call);

// Replaces the table at the top of the stack with a shallow copy of it.
void copy_table(lua_State *L);
