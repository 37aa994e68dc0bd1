// lua_runtime.h - what the per-thread states tell the library code running in them.
#pragma once

#include "wtlua.h"

extern "C" {
#include <lua.h>
}

// The call running on L's thread, and its runtime's configuration.
const wtpage_invoke_call *current_call(lua_State *L);
const wtlua_config *current_config(lua_State *L);

// The time and site name the running call sees: the page's, where its host gave them, else the
// runtime's own.
long long current_now(lua_State *L);
const char *current_site_name(lua_State *L);
