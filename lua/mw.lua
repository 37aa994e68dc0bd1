-- The library wiki modules expect, built afresh for every #invoke in that call's environment.
-- Written from the Scribunto Lua reference manual. `host` holds the C helpers.
local host = ...
local mw = {}
_G.mw = mw

local function checkType(name, n, value, expected, optional)
  if optional and value == nil then return end
  if type(value) ~= expected then
    error(string.format("bad argument #%d to '%s' (%s expected, got %s)", n, name, expected,
      type(value)), 3)
  end
end

local function plainError(message) error("\127plain:" .. message, 0) end

-- pairs and ipairs honour a metatable's __pairs and __ipairs (Lua 5.1's do not), as the wiki's
-- library makes them: frame.args and mw.loadData's tables have no entries of their own.
local rawPairs, rawIpairs = pairs, ipairs
local function metamethod(t, name)
  local mt = getmetatable(t)
  return type(mt) == "table" and mt[name] or nil
end
function pairs(t)
  local f = metamethod(t, "__pairs")
  if f then return f(t) end
  return rawPairs(t)
end
function ipairs(t)
  local f = metamethod(t, "__ipairs")
  if f then return f(t) end
  return rawIpairs(t)
end

function mw.clone(value)
  local seen = {}
  local function copy(v)
    if type(v) ~= "table" then return v end
    if seen[v] then return seen[v] end
    local t = {}
    seen[v] = t
    for k, x in pairs(v) do t[copy(k)] = copy(x) end
    return setmetatable(t, getmetatable(v))
  end
  return copy(value)
end

function mw.log() end
function mw.logObject() end
function mw.isSubsting() return false end
function mw.allToString(...)
  local t = {}
  for i = 1, select("#", ...) do t[i] = tostring((select(i, ...))) end
  return table.concat(t, "\t")
end

-- require: Module pages, and the few library names modules ask for.
local loaded = {}
local builtin = {}
package = { loaded = loaded }

function require(name)
  checkType("require", 1, name, "string")
  if loaded[name] ~= nil then return loaded[name] end
  if builtin[name] then loaded[name] = builtin[name](); return loaded[name] end
  local chunk, normal = host.loadModule(name)
  if not chunk then error("module '" .. name .. "' not found", 2) end
  local key = "Module:" .. normal
  if loaded[key] ~= nil then loaded[name] = loaded[key]; return loaded[key] end
  local value = chunk()
  if value == nil then value = true end
  loaded[name], loaded[key] = value, value
  return value
end

-- mw.loadData: a data module runs once per page (its table kept by the runtime between the
-- page's calls) and is read through a read-only view, as on the wiki.
local function validateData(d, seen)
  local kind = type(d)
  if kind == "nil" or kind == "boolean" or kind == "number" or kind == "string" then return nil end
  if kind ~= "table" then return "data for mw.loadData contains unsupported data type '" .. kind .. "'" end
  if seen[d] then return nil end
  seen[d] = true
  if getmetatable(d) ~= nil then return "data for mw.loadData contains a table with a metatable" end
  for k, v in next, d do
    if type(k) == "table" then return "data for mw.loadData contains a table as a key" end
    local err = validateData(k, seen) or validateData(v, seen)
    if err then return err end
  end
  return nil
end

local function readOnly(data, seen)
  local view = {}
  seen = seen or { [data] = view }
  local function get(_, k)
    local v = data[k]
    if type(v) == "table" then
      seen[v] = seen[v] or readOnly(v, seen)
      return seen[v]
    end
    return v
  end
  local mt = {
    __index = get,
    __newindex = function() error("table from mw.loadData is read-only", 2) end,
    __pairs = function()
      return function(_, k)
        k = next(data, k)
        if k ~= nil then return k, get(nil, k) end
      end, view, nil
    end,
    __ipairs = function()
      return function(_, i)
        i = i + 1
        if data[i] ~= nil then return i, get(nil, i) end
      end, view, 0
    end,
  }
  mt.__metatable = mt
  return setmetatable(view, mt)
end

function mw.loadData(name)
  checkType("mw.loadData", 1, name, "string")
  local store = host.pageData()
  local data = store[name]
  if type(data) == "string" then error(data, 2) end
  if data == nil then
    local chunk = host.loadModule(name)
    if not chunk then error("module '" .. name .. "' not found", 2) end
    data = chunk()
    local err
    if type(data) == "table" then
      err = validateData(data, {})
    else
      err = name .. " returned " .. type(data) .. ", table expected"
    end
    if err then
      store[name] = err
      error(err, 2)
    end
    store[name] = data
  end
  return readOnly(data)
end
mw.loadJsonData = nil

builtin.libraryUtil = function()
  local util = {}
  function util.checkType(name, n, value, expected, optional)
    if optional and value == nil then return end
    if type(value) ~= expected then
      error(string.format("bad argument #%d to '%s' (%s expected, got %s)", n, name, expected,
        type(value)), 3)
    end
  end
  function util.checkTypeMulti(name, n, value, types)
    for _, t in ipairs(types) do if type(value) == t then return end end
    error(string.format("bad argument #%d to '%s' (%s expected, got %s)", n, name,
      table.concat(types, " or "), type(value)), 3)
  end
  function util.checkTypeForIndexedArg(name, n, value, expected, optional)
    return util.checkType(name, n, value, expected, optional)
  end
  function util.checkTypeForNamedArg(name, argName, value, expected, optional)
    if optional and value == nil then return end
    if type(value) ~= expected then
      error(string.format("bad named argument %s to '%s' (%s expected, got %s)", argName, name,
        expected, type(value)), 3)
    end
  end
  function util.makeCheckSelfFunction(libraryName, varName, selfObj, selfObjDesc)
    return function(self, method)
      if self ~= selfObj then
        error(string.format("%s: invalid %s. Did you call %s with a dot instead of a colon, i.e. " ..
          "%s.%s() instead of %s:%s()?", libraryName, selfObjDesc, method, varName, method,
          varName, method), 3)
      end
    end
  end
  return util
end
builtin.strict = function() return true end

-- The sub-libraries are built when a call first reaches for them: most calls use a few.
local builders = {}
local currentPageTitle = "Main Page"
function mw.getContentLanguage() return mw.language.getContentLanguage() end
local encodeChars = { ["<"] = "&lt;", [">"] = "&gt;", ["&"] = "&amp;", ['"'] = "&quot;",
  ["\194\160"] = "&nbsp;" }
local ucfirst = host.ucfirst

local namespaceNames = { [-2] = "Media", [-1] = "Special", [0] = "", [1] = "Talk", [2] = "User",
  [3] = "User talk", [4] = "Project", [5] = "Project talk", [6] = "File", [7] = "File talk",
  [8] = "MediaWiki", [9] = "MediaWiki talk", [10] = "Template", [11] = "Template talk",
  [12] = "Help", [13] = "Help talk", [14] = "Category", [15] = "Category talk",
  [828] = "Module", [829] = "Module talk" }
local namespaceIds = { image = 6, ["image talk"] = 7, wp = 4, project = 4 }
for id, name in pairs(namespaceNames) do namespaceIds[name:lower()] = id end

---------------------------------------------------------------------------------------------
-- mw.text
builders.text = function()
local text = {}
function text.encode(s, charset)
  s = tostring(s)
  if charset then
    return (mw.ustring.gsub(s, "[" .. charset .. "]", function(c)
      return encodeChars[c] or ("&#" .. mw.ustring.codepoint(c) .. ";")
    end))
  end
  s = s:gsub("[<>&\"]", encodeChars):gsub("\194\160", "&nbsp;")
  return s
end

function text.trim(s, charset)
  s = tostring(s)
  if charset then
    return (s:gsub("^[" .. charset .. "]*(.-)[" .. charset .. "]*$", "%1"))
  end
  return (s:gsub("^[\t\r\n\f ]+", ""):gsub("[\t\r\n\f ]+$", ""))
end

function text.gsplit(s, pattern, plain)
  local start, done = 1, false
  return function()
    if done then return nil end
    local a, b = mw.ustring.find(s, pattern, start, plain)
    if not a or b < a then
      done = true
      return mw.ustring.sub(s, start)
    end
    local piece = mw.ustring.sub(s, start, a - 1)
    start = b + 1
    return piece
  end
end

function text.split(s, pattern, plain)
  local t = {}
  for piece in text.gsplit(s, pattern, plain) do t[#t + 1] = piece end
  return t
end

local nowikiChars = { ['"'] = "&#34;", ["&"] = "&#38;", ["'"] = "&#39;", ["<"] = "&#60;",
  ["="] = "&#61;", [">"] = "&#62;", ["["] = "&#91;", ["]"] = "&#93;", ["{"] = "&#123;",
  ["|"] = "&#124;", ["}"] = "&#125;" }
function text.nowiki(s)
  s = tostring(s):gsub('["&\'<=>%[%]{|}]', nowikiChars)
  s = s:gsub("^#", "&#35;"):gsub("\n#", "\n&#35;"):gsub("^%*", "&#42;"):gsub("\n%*", "\n&#42;")
  s = s:gsub("^:", "&#58;"):gsub("\n:", "\n&#58;"):gsub("^;", "&#59;"):gsub("\n;", "\n&#59;")
  s = s:gsub("^ ", "&#32;"):gsub("\n ", "\n&#32;"):gsub("^%-%-%-%-", "&#45;---")
  s = s:gsub("\n%-%-%-%-", "\n&#45;---"):gsub("://", "&#58;//"):gsub("ISBN ", "ISBN&#32;")
  s = s:gsub("RFC ", "RFC&#32;"):gsub("PMID ", "PMID&#32;"):gsub("__", "_&#95;")
  return s
end

local named = { lt = "<", gt = ">", amp = "&", quot = '"', apos = "'", nbsp = "\194\160",
  ndash = "\226\128\147", mdash = "\226\128\148", hellip = "\226\128\166", minus = "\226\136\146",
  times = "\195\151", copy = "\194\169", reg = "\194\174", deg = "\194\176", middot = "\194\183" }
function text.decode(s, decodeNamedEntities)
  s = tostring(s):gsub("&#[xX](%x+);", function(h) return host.char(tonumber(h, 16)) end)
  s = s:gsub("&#(%d+);", function(d)
    local n = tonumber(d)
    if n > 0x10FFFF then return nil end
    return host.char(n)
  end)
  if decodeNamedEntities then
    s = s:gsub("&(%a+);", function(name) return named[name] end)
  else
    s = s:gsub("&(%a+);", function(name)
      if name == "lt" or name == "gt" or name == "amp" or name == "quot" or name == "nbsp" then
        return named[name]
      end
    end)
  end
  return s
end

function text.tag(name, attrs, content)
  if type(name) == "table" then
    name, attrs, content = name.name, name.attrs, name.content
  end
  checkType("tag", 1, name, "string")
  local t = { "<" .. name }
  if attrs then
    local keys = {}
    for k in pairs(attrs) do keys[#keys + 1] = k end
    table.sort(keys)
    for _, k in ipairs(keys) do
      local v = attrs[k]
      if v == true then
        t[#t + 1] = " " .. k
      elseif v then
        t[#t + 1] = " " .. k .. '="' .. text.encode(tostring(v)) .. '"'
      end
    end
  end
  if content == false then
    t[#t + 1] = " />"
  else
    t[#t + 1] = ">"
    if content then t[#t + 1] = content .. "</" .. name .. ">" end
  end
  return table.concat(t)
end

function text.listToText(list, separator, conjunction)
  separator = separator or ", "
  conjunction = conjunction or " and "
  local n = #list
  if n == 0 then return "" end
  if n == 1 then return list[1] end
  return table.concat(list, separator, 1, n - 1) .. conjunction .. list[n]
end

function text.truncate(s, length, ellipsis, adjustLength)
  ellipsis = ellipsis or "…"
  local n = mw.ustring.len(s)
  local limit = math.abs(length)
  if n <= limit then return s end
  if adjustLength then
    limit = limit - mw.ustring.len(ellipsis)
    if limit < 0 then limit = 0 end
  end
  if length >= 0 then return mw.ustring.sub(s, 1, limit) .. ellipsis end
  return ellipsis .. mw.ustring.sub(s, n - limit + 1)
end

-- Where the wiki leaves a strip marker (an extension tag's output: <nowiki>, <pre>, <ref>, …)
-- a module here sees the tag as written. These read such tags as the markers they stand for,
-- and remove the wiki's own markers should a text hold any.
local markerTags = { nowiki = true, pre = true, ref = true, references = true, gallery = true,
  indicator = true, langconvert = true, math = true, chem = true, ce = true,
  syntaxhighlight = true, source = true, poem = true, templatestyles = true, templatedata = true,
  score = true, timeline = true, graph = true, mapframe = true, maplink = true, hiero = true,
  section = true, categorytree = true, inputbox = true, charinsert = true, imagemap = true }

-- s with each marker tag's span replaced by replace(name, content, whole). Linear: every
-- closer is looked for once its opener is met, and a name whose closer is not ahead is not
-- looked for again.
local function replaceMarkerTags(s, replace)
  s = tostring(s)
  local lower = s:lower()
  local out, pos, unclosed = {}, 1, {}
  while true do
    local a, b, name, selfClosing = lower:find("<(%a+)[^<>]-(/?)>", pos)
    if not a then break end
    local close, closeEnd
    if markerTags[name] and selfClosing == "" and not unclosed[name] then
      close, closeEnd = lower:find("</" .. name .. "%s*>", b + 1)
      if not close then unclosed[name] = true end
    end
    out[#out + 1] = s:sub(pos, a - 1)
    if markerTags[name] and selfClosing == "/" then
      out[#out + 1] = replace(name, "", s:sub(a, b))
      pos = b + 1
    elseif close then
      out[#out + 1] = replace(name, s:sub(b + 1, close - 1), s:sub(a, closeEnd))
      pos = closeEnd + 1
    else
      out[#out + 1] = s:sub(a, b)
      pos = b + 1
    end
  end
  out[#out + 1] = s:sub(pos)
  return table.concat(out)
end

local tagChars = { ["<"] = "&lt;", [">"] = "&gt;" }
function text.unstripNoWiki(s)
  return (replaceMarkerTags(s, function(name, content, whole)
    if name ~= "nowiki" then return whole end
    return (content:gsub("[<>]", tagChars))
  end))
end
function text.killMarkers(s)
  s = replaceMarkerTags(s, function() return "" end)
  return (s:gsub("\127'\"`UNIQ%-%-.-%-QINU`\"'\127", ""))
end
function text.unstrip(s) return text.killMarkers(text.unstripNoWiki(s)) end

local function jsonString(s)
  return '"' .. s:gsub('[%c"\\]', function(c)
    local map = { ['"'] = '\\"', ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r", ["\t"] = "\\t",
      ["\b"] = "\\b", ["\f"] = "\\f" }
    return map[c] or string.format("\\u%04x", c:byte())
  end) .. '"'
end

function text.jsonEncode(value)
  local function encode(v, depth)
    if depth > 100 then error("mw.text.jsonEncode: nested too deeply", 0) end
    local kind = type(v)
    if kind == "nil" then return "null" end
    if kind == "boolean" then return tostring(v) end
    if kind == "number" then
      if v ~= v or v == math.huge or v == -math.huge then error("mw.text.jsonEncode: cannot encode " .. tostring(v), 0) end
      if v == math.floor(v) and math.abs(v) < 1e15 then return string.format("%d", v) end
      return string.format("%.14g", v)
    end
    if kind == "string" then return jsonString(v) end
    if kind ~= "table" then error("mw.text.jsonEncode: cannot encode " .. kind, 0) end
    local n, count = #v, 0
    for _ in pairs(v) do count = count + 1 end
    local parts = {}
    if count == n and (n > 0 or next(v) == nil) then
      for i = 1, n do parts[i] = encode(v[i], depth + 1) end
      return "[" .. table.concat(parts, ",") .. "]"
    end
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = tostring(k) end
    table.sort(keys)
    for _, k in ipairs(keys) do
      local x = v[k]
      if x == nil then x = v[tonumber(k)] end
      parts[#parts + 1] = jsonString(k) .. ":" .. encode(x, depth + 1)
    end
    return "{" .. table.concat(parts, ",") .. "}"
  end
  return encode(value, 0)
end

function text.jsonDecode(s)
  local pos = 1
  local function fail(what) error("mw.text.jsonDecode: " .. what .. " at " .. pos, 0) end
  local function skip() pos = s:find("[^ \t\r\n]", pos) or #s + 1 end
  local value
  local function str()
    local out = {}
    pos = pos + 1
    while true do
      local c = s:sub(pos, pos)
      if c == "" then fail("unterminated string") end
      if c == '"' then pos = pos + 1; return table.concat(out) end
      if c == "\\" then
        local e = s:sub(pos + 1, pos + 1)
        local map = { b = "\b", f = "\f", n = "\n", r = "\r", t = "\t", ['"'] = '"', ["\\"] = "\\", ["/"] = "/" }
        if e == "u" then
          out[#out + 1] = host.char(tonumber(s:sub(pos + 2, pos + 5), 16) or fail("bad escape"))
          pos = pos + 6
        else
          out[#out + 1] = map[e] or fail("bad escape")
          pos = pos + 2
        end
      else
        out[#out + 1] = c
        pos = pos + 1
      end
    end
  end
  function value(depth)
    if depth > 100 then fail("nested too deeply") end
    skip()
    local c = s:sub(pos, pos)
    if c == "{" then
      local t = {}
      pos = pos + 1
      skip()
      if s:sub(pos, pos) == "}" then pos = pos + 1; return t end
      while true do
        skip()
        if s:sub(pos, pos) ~= '"' then fail("expected a key") end
        local k = str()
        skip()
        if s:sub(pos, pos) ~= ":" then fail("expected ':'") end
        pos = pos + 1
        t[k] = value(depth + 1)
        skip()
        local d = s:sub(pos, pos)
        pos = pos + 1
        if d == "}" then return t end
        if d ~= "," then fail("expected ',' or '}'") end
      end
    elseif c == "[" then
      local t = {}
      pos = pos + 1
      skip()
      if s:sub(pos, pos) == "]" then pos = pos + 1; return t end
      while true do
        t[#t + 1] = value(depth + 1)
        skip()
        local d = s:sub(pos, pos)
        pos = pos + 1
        if d == "]" then return t end
        if d ~= "," then fail("expected ',' or ']'") end
      end
    elseif c == '"' then
      return str()
    elseif s:sub(pos, pos + 3) == "true" then pos = pos + 4; return true
    elseif s:sub(pos, pos + 4) == "false" then pos = pos + 5; return false
    elseif s:sub(pos, pos + 3) == "null" then pos = pos + 4; return nil
    end
    local number = s:match("^-?%d+%.?%d*[eE]?[-+]?%d*", pos)
    if not number or number == "" then fail("unexpected character") end
    pos = pos + #number
    return tonumber(number) or fail("bad number")
  end
  local result = value(0)
  skip()
  if pos <= #s then fail("trailing text") end
  return result
end


return text
end
---------------------------------------------------------------------------------------------
-- mw.ustring: code points over UTF-8; patterns are Lua's, matched over code points (in C).
local ustring = {}
mw.ustring = ustring
ustring.maxPatternLength = 10000
ustring.maxStringLength = 2097152
ustring.len = host.len
ustring.sub = host.sub
ustring.codepoint = host.codepoint
ustring.char = host.char
ustring.upper = host.upper
ustring.lower = host.lower
ustring.rep = string.rep
ustring.format = string.format
ustring.byte = string.byte
function ustring.isutf8(s)
  return not s:find("[\192\193\245-\255]") and host.len(s) >= 0
end
function ustring.toNFC(s) return s end
function ustring.toNFD(s) return s end

ustring.find = host.find
ustring.match = host.match
ustring.gmatch = host.gmatch
ustring.gsub = host.gsub

function ustring.gcodepoint(s, i, j)
  local points = { host.codepoint(s, i or 1, j or -1) }
  local k = 0
  return function()
    k = k + 1
    return points[k]
  end
end

---------------------------------------------------------------------------------------------
-- mw.uri
builders.uri = function()
local uri = {}
function uri.encode(s, kind)
  kind = kind or "QUERY"
  local keep = kind == "PATH" and "[^%w%-%._~/]" or kind == "WIKI" and "[^%w%-%._~/:!$()*,;@]"
    or "[^%w%-%._~]"
  s = tostring(s)
  if kind == "WIKI" then s = s:gsub(" ", "_") end
  s = s:gsub(keep, function(c)
    if kind == "QUERY" and c == " " then return "+" end
    return string.format("%%%02X", c:byte())
  end)
  return s
end
function uri.decode(s, kind)
  kind = kind or "QUERY"
  s = tostring(s)
  if kind == "QUERY" then s = s:gsub("%+", " ") end
  s = s:gsub("%%(%x%x)", function(h) return string.char(tonumber(h, 16)) end)
  if kind == "WIKI" then s = s:gsub("_", " ") end
  return s
end
function uri.anchorEncode(s)
  s = tostring(s):gsub("%b[]", function(link)
    local inner = link:match("^%[%[([^%]|]*)|?([^%]]*)%]%]$")
    return link
  end)
  s = s:gsub("%[%[([^%]|]-)|([^%]]-)%]%]", "%2"):gsub("%[%[([^%]]-)%]%]", "%1")
  s = mw.text.decode(s, true):gsub("<[^>]*>", ""):gsub("[\t\r\n ]+", " ")
  s = mw.text.trim(s):gsub(" ", "_")
  return s
end
function uri.localUrl(page, query)
  local url = "/wiki/" .. uri.encode(page, "WIKI")
  if type(query) == "table" then
    local parts = {}
    for k, v in pairs(query) do parts[#parts + 1] = uri.encode(k) .. "=" .. uri.encode(v) end
    table.sort(parts)
    query = table.concat(parts, "&")
  end
  if query and query ~= "" then url = "/w/index.php?title=" .. uri.encode(page, "WIKI") .. "&" .. query end
  return url
end
uri.fullUrl = uri.localUrl
uri.canonicalUrl = uri.localUrl


return uri
end
---------------------------------------------------------------------------------------------
-- mw.site
builders.site = function()
local site = { siteName = host.siteName, server = "", scriptPath = "/w", stylePath = "/w/skins",
  currentVersion = "1.39", namespaces = {}, contentNamespaces = {}, subjectNamespaces = {},
  talkNamespaces = {}, stats = { pages = 0, articles = 0, files = 0, edits = 0, users = 0,
    activeUsers = 0, admins = 0 } }
for id, name in pairs(namespaceNames) do
  local ns = { id = id, name = name, canonicalName = name, hasSubpages = id ~= 0 and id ~= 6,
    isContent = id == 0, isIncludable = true, isMovable = id >= 0, isSubject = id >= 0 and id % 2 == 0,
    isTalk = id > 0 and id % 2 == 1, aliases = {}, displayName = id == 0 and "(Main)" or name }
  if id >= 0 then ns.subject = id - id % 2; ns.talk = id - id % 2 + 1 end
  site.namespaces[id] = ns
  if name ~= "" then site.namespaces[name] = ns end
  if ns.isContent then site.contentNamespaces[id] = ns end
  if ns.isSubject then site.subjectNamespaces[id] = ns end
  if ns.isTalk then site.talkNamespaces[id] = ns end
end
site.namespaces.Main = site.namespaces[0]
function site.matchNamespaceName(name) return namespaceNames[namespaceIds[tostring(name):lower()]] end
function site.stats.pagesInCategory() return 0 end
function site.stats.pagesInNamespace() return 0 end
function site.stats.usersInGroup() return 0 end
function site.interwikiMap() return {} end


return site
end
---------------------------------------------------------------------------------------------
-- mw.title
builders.title = function()
local title = {}
function title.getCurrentTitle() return title.new(currentPageTitle) end


local titleMeta = {}
local function makeTitle(ns, name, fragment, interwiki)
  local nsText = namespaceNames[ns]
  local t = { namespace = ns, nsText = nsText, text = name, fragment = fragment or "",
    interwiki = interwiki or "", isContentPage = ns == 0, isTalkPage = ns > 0 and ns % 2 == 1,
    isExternal = false, isLocal = true, isSpecialPage = ns == -1, isRedirect = false,
    contentModel = ns == 828 and "Scribunto" or "wikitext", id = 0 }
  t.fullText = nsText ~= "" and (nsText .. ":" .. name) or name
  t.prefixedText = t.fullText
  t.dbKey = name:gsub(" ", "_")
  t.baseText, t.rootText, t.subpageText = name, name, name
  t.isSubpage = false
  if ns ~= 0 and ns ~= 6 and name:find("/", 1, true) then
    t.rootText = name:match("^[^/]*")
    t.baseText = name:match("^(.*)/")
    t.subpageText = name:match("([^/]*)$")
    t.isSubpage = true
  end
  t.subjectNsText = namespaceNames[ns >= 0 and ns - ns % 2 or ns]
  t.talkNsText = ns >= 0 and namespaceNames[ns - ns % 2 + 1] or nil
  return setmetatable(t, titleMeta)
end

titleMeta.__index = function(t, key)
  if key == "exists" then return title.getContent(t) ~= nil end
  if key == "basePageTitle" then return title.new(t.nsText .. ":" .. t.baseText) end
  if key == "rootPageTitle" then return title.new(t.nsText .. ":" .. t.rootText) end
  if key == "talkPageTitle" then
    return t.namespace >= 0 and makeTitle(t.namespace - t.namespace % 2 + 1, t.text) or nil
  end
  if key == "subjectPageTitle" then
    return makeTitle(t.namespace >= 0 and t.namespace - t.namespace % 2 or t.namespace, t.text)
  end
  if key == "protectionLevels" or key == "cascadingProtection" then return {} end
  return title[key]
end
titleMeta.__tostring = function(t) return t.prefixedText end
titleMeta.__eq = function(a, b) return a.prefixedText == b.prefixedText end
titleMeta.__lt = function(a, b) return a.prefixedText < b.prefixedText end

function title.new(text, defaultNamespace)
  if type(text) == "number" then return nil end
  text = tostring(text or "")
  local fragment = text:match("#(.*)$")
  text = text:gsub("#.*$", ""):gsub("_", " "):gsub("%s+", " ")
  text = mw.text.trim(text)
  if text:find("[<>%[%]{}|]") then return nil end
  local ns = 0
  if defaultNamespace ~= nil then
    ns = tonumber(defaultNamespace) or namespaceIds[tostring(defaultNamespace):lower()] or 0
  end
  if text:sub(1, 1) == ":" then ns = 0; text = mw.text.trim(text:sub(2)) else
    local prefix, rest = text:match("^([^:]+):(.*)$")
    if prefix and namespaceIds[mw.text.trim(prefix):lower()] then
      ns = namespaceIds[mw.text.trim(prefix):lower()]
      text = mw.text.trim(rest)
    end
  end
  if text == "" then return nil end
  return makeTitle(ns, ucfirst(text), fragment)
end
title.makeTitle = function(ns, text, fragment, interwiki)
  local id = tonumber(ns) or namespaceIds[tostring(ns):lower()]
  if not id or not namespaceNames[id] then return nil end
  local t = title.new(text, id)
  if t and fragment then t.fragment = fragment end
  return t
end
function title.equals(a, b) return a.prefixedText == b.prefixedText end
function title.compare(a, b)
  if a.prefixedText == b.prefixedText then return 0 end
  return a.prefixedText < b.prefixedText and -1 or 1
end
function title.inNamespace(t, ns) return t.namespace == (tonumber(ns) or namespaceIds[tostring(ns):lower()]) end
function title.inNamespaces(t, ...)
  for i = 1, select("#", ...) do if title.inNamespace(t, (select(i, ...))) then return true end end
  return false
end
function title.hasSubjectNamespace(t, ns) return t.subjectNsText == namespaceNames[tonumber(ns) or namespaceIds[tostring(ns):lower()]] end
function title.isSubpageOf(t, other) return t.namespace == other.namespace and t.text:sub(1, #other.text + 1) == other.text .. "/" end
function title.subPageTitle(t, text) return title.makeTitle(t.namespace, t.text .. "/" .. text) end
function title.partialUrl(t) return mw.uri.encode(t.text, "WIKI") end
function title.fullUrl(t, query) return mw.uri.fullUrl(t.fullText, query) end
function title.localUrl(t, query) return mw.uri.localUrl(t.fullText, query) end
function title.canonicalUrl(t, query) return mw.uri.canonicalUrl(t.fullText, query) end
-- A page's text as the page's templates come (what #ifexist sees); a module's as #invoke finds
-- it.
function title.getContent(t)
  if t.namespace < 0 or t.interwiki ~= "" then return nil end
  local text = host.pageText(t.fullText)
  if text == nil and t.namespace == 828 then text = host.moduleText(t.text) end
  return text
end


return title
end
---------------------------------------------------------------------------------------------
-- mw.html
builders.html = function()
local html = {}
local htmlMeta = { __index = html }
local selfClosing = { area = true, base = true, br = true, col = true, embed = true, hr = true,
  img = true, input = true, link = true, meta = true, param = true, source = true, track = true,
  wbr = true }

local function newNode(tagName, args, parent)
  if tagName ~= nil and (type(tagName) ~= "string" or not tagName:match("^[%w:_-]+$")) then
    error("Invalid tag name: " .. tostring(tagName), 3)
  end
  args = args or {}
  local node = setmetatable({ tagName = tagName, nodes = {}, attributes = {}, styles = {},
    parent = parent, selfClosing = tagName ~= nil and (selfClosing[tagName] or args.selfClosing) or false }, htmlMeta)
  return node
end

function html.create(tagName, args) return newNode(tagName, args, nil) end

function html:tag(tagName, args)
  local node = newNode(tagName, args, self)
  self.nodes[#self.nodes + 1] = node
  return node
end

function html:wikitext(...)
  for i = 1, select("#", ...) do
    local v = select(i, ...)
    if v ~= nil then self.nodes[#self.nodes + 1] = tostring(v) end
  end
  return self
end

function html:newline() self.nodes[#self.nodes + 1] = "\n"; return self end

function html:node(other)
  if other then
    other.parent = self
    self.nodes[#self.nodes + 1] = other
  end
  return self
end

local function setKeyed(list, name, value)
  for i, item in ipairs(list) do
    if item[1] == name then
      if value == nil then table.remove(list, i) else item[2] = value end
      return
    end
  end
  if value ~= nil then list[#list + 1] = { name, value } end
end

function html:attr(name, value)
  if type(name) == "table" then
    for k, v in pairs(name) do self:attr(k, v) end
    return self
  end
  if value == nil then return self end
  if name == "style" then return self:cssText(value) end
  if name == "class" then return self:addClass(value) end
  setKeyed(self.attributes, tostring(name), tostring(value))
  return self
end

function html:getAttr(name)
  for _, item in ipairs(self.attributes) do if item[1] == name then return item[2] end end
end

function html:addClass(class)
  if class == nil then return self end
  local classes = self.classes or {}
  self.classes = classes
  for c in tostring(class):gmatch("%S+") do
    local seen = false
    for _, have in ipairs(classes) do if have == c then seen = true end end
    if not seen then classes[#classes + 1] = c end
  end
  return self
end

function html:css(name, value)
  if type(name) == "table" then
    for k, v in pairs(name) do self:css(k, v) end
    return self
  end
  if value == nil then return self end
  setKeyed(self.styles, tostring(name), tostring(value))
  return self
end

function html:cssText(css)
  if css ~= nil then
    css = tostring(css)
    for rule in css:gmatch("[^;]+") do
      local name, value = rule:match("^%s*(.-)%s*:%s*(.-)%s*$")
      if name and name ~= "" then setKeyed(self.styles, name, value) end
    end
  end
  return self
end

function html:done() return self.parent or self end
function html:allDone()
  local node = self
  while node.parent do node = node.parent end
  return node
end

local function attrValue(v) return (v:gsub('[<>&"]', encodeChars)) end

local function render(node, out)
  if node.tagName then
    out[#out + 1] = "<" .. node.tagName
    if node.classes and #node.classes > 0 then
      out[#out + 1] = ' class="' .. attrValue(table.concat(node.classes, " ")) .. '"'
    end
    for _, a in ipairs(node.attributes) do out[#out + 1] = " " .. a[1] .. '="' .. attrValue(a[2]) .. '"' end
    if #node.styles > 0 then
      local css = {}
      for _, s in ipairs(node.styles) do css[#css + 1] = s[1] .. ":" .. s[2] .. ";" end
      out[#out + 1] = ' style="' .. attrValue(table.concat(css)) .. '"'
    end
    if node.selfClosing then out[#out + 1] = " />"; return end
    out[#out + 1] = ">"
  end
  for _, child in ipairs(node.nodes) do
    if type(child) == "string" then out[#out + 1] = child else render(child, out) end
  end
  if node.tagName then out[#out + 1] = "</" .. node.tagName .. ">" end
end

function html:__tostring() local out = {}; render(self, out); return table.concat(out) end
htmlMeta.__tostring = html.__tostring
html.__tostring = nil
function html:allToString() return tostring(self) end


return html
end
---------------------------------------------------------------------------------------------
-- mw.language: the content language, English.
builders.language = function()
local language = {}
local languageMeta = { __index = language }
local contentLanguage = setmetatable({ code = "en" }, languageMeta)
function language.getContentLanguage() return contentLanguage end
function language.new(code) return setmetatable({ code = code }, languageMeta) end
language.getLanguage = language.new
function language.fetchLanguageName(code) return code == "en" and "English" or "" end
function language.isValidCode(code) return type(code) == "string" and code:match("^[%w-]+$") ~= nil end
language.isKnownLanguageTag = language.isValidCode
language.isSupportedLanguage = language.isValidCode
function language:getCode() return self.code end
function language:isRTL() return false end
function language:getDir() return "ltr" end
function language:lc(s) return host.lower(s) end
function language:uc(s) return host.upper(s) end
function language:lcfirst(s) return host.lcfirst(s) end
function language:ucfirst(s) return host.ucfirst(s) end
function language:caseFold(s) return host.lower(s) end

function language:formatNum(n, options)
  local s = type(n) == "number" and (n == math.floor(n) and math.abs(n) < 1e15 and string.format("%d", n)
    or string.format("%.14g", n)) or tostring(n)
  if options and options.noCommafy then return s end
  local sign, int, rest = s:match("^([-+]?)(%d+)(.*)$")
  if not int then return s end
  int = int:reverse():gsub("(%d%d%d)", "%1,"):reverse():gsub("^,", "")
  return sign .. int .. rest
end

function language:parseFormattedNumber(s)
  if type(s) == "number" then return s end
  s = tostring(s):gsub(",", ""):gsub("\226\136\146", "-")
  return tonumber(s)
end

local months = { "January", "February", "March", "April", "May", "June", "July", "August",
  "September", "October", "November", "December" }
local days = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" }
function language:formatDate(format, timestamp, localTime)
  local t = host.now()
  if timestamp and timestamp ~= "" then
    local y, m, d, rest = tostring(timestamp):match("^%s*(%d%d%d%d)-(%d%d?)-(%d%d?)(.*)$")
    if not y then
      local d2, month, y2 = tostring(timestamp):match("^%s*(%d%d?) (%a+) (%d%d%d%d)%s*$")
      for i, name in ipairs(months) do if month == name then m = i end end
      if not m then error("bad argument #2 to 'formatDate' (not a valid timestamp)", 2) end
      y, d, rest = y2, d2, ""
    end
    local h, mi, s = rest:match("^[T ](%d%d?):(%d%d):?(%d*)")
    t = os.time({ year = tonumber(y), month = tonumber(m), day = tonumber(d), hour = tonumber(h) or 0,
      min = tonumber(mi) or 0, sec = tonumber(s) or 0 })
  end
  local d = os.date("*t", t)
  local codes = {
    Y = function() return tostring(d.year) end, y = function() return string.format("%02d", d.year % 100) end,
    n = function() return tostring(d.month) end, m = function() return string.format("%02d", d.month) end,
    F = function() return months[d.month] end, M = function() return months[d.month]:sub(1, 3) end,
    j = function() return tostring(d.day) end, d = function() return string.format("%02d", d.day) end,
    l = function() return days[d.wday] end, D = function() return days[d.wday]:sub(1, 3) end,
    N = function() return tostring((d.wday + 5) % 7 + 1) end, w = function() return tostring(d.wday - 1) end,
    z = function() return tostring(d.yday - 1) end,
    H = function() return string.format("%02d", d.hour) end, G = function() return tostring(d.hour) end,
    i = function() return string.format("%02d", d.min) end, s = function() return string.format("%02d", d.sec) end,
    U = function() return string.format("%d", t) end,
    L = function() local y = d.year; return (y % 4 == 0 and (y % 100 ~= 0 or y % 400 == 0)) and "1" or "0" end,
  }
  local out, i = {}, 1
  while i <= #format do
    local c = format:sub(i, i)
    if c == "\\" then out[#out + 1] = format:sub(i + 1, i + 1); i = i + 2
    elseif c == '"' then
      local close = format:find('"', i + 1, true)
      if close then out[#out + 1] = format:sub(i + 1, close - 1); i = close + 1
      else out[#out + 1] = c; i = i + 1 end
    else
      out[#out + 1] = codes[c] and codes[c]() or c
      i = i + 1
    end
  end
  return table.concat(out)
end

function language:plural(n, ...)
  local forms = { ... }
  if type(forms[1]) == "table" then forms = forms[1] end
  if tonumber(n) == 1 then return forms[1] end
  return forms[2] or forms[1]
end
language.convertPlural = language.plural
function language:grammar(_, word) return word end
function language:gender(_, ...) return (...) end
function language:formatDuration(seconds) return tostring(seconds) .. " seconds" end


return language
end
---------------------------------------------------------------------------------------------
-- mw.message: messages the wiki does not have here show as their key.
builders.message = function()
local message = {}
local messageMeta = { __index = message }
function message.new(key, ...) return setmetatable({ key = key, params = { ... } }, messageMeta) end
function message.newRawMessage(text, ...) return setmetatable({ raw = text, params = { ... } }, messageMeta) end
function message:params(...) for i = 1, select("#", ...) do self.params[#self.params + 1] = select(i, ...) end return self end
function message:inLanguage() return self end
function message:exists() return self.raw ~= nil end
function message:isBlank() return self.raw == nil or self.raw == "" end
function message:isDisabled() return self:isBlank() end
function message:plain()
  if not self.raw then return "⧼" .. tostring(self.key) .. "⧽" end
  return (self.raw:gsub("%$(%d+)", function(i) return tostring(self.params[tonumber(i)] or "$" .. i) end))
end
message.text = message.plain
message.escaped = function(self) return mw.text.encode(self:plain()) end
message.parse = message.plain
messageMeta.__tostring = message.plain


return message
end
---------------------------------------------------------------------------------------------
-- mw.hash: md5, sha1 and sha256 (in C).
builders.hash = function()
  return { hashValue = host.hashValue, listAlgorithms = host.listAlgorithms }
end
---------------------------------------------------------------------------------------------
setmetatable(mw, { __index = function(t, key)
  local build = builders[key]
  if build then
    local value = build()
    rawset(t, key, value)
    return value
  end
end })

-- Frames.
local frameMeta = {}
frameMeta.__index = frameMeta
local currentFrame

-- frame.args as the wiki gives it: an empty table whose metatable reads the arguments, so `#`,
-- next and table.concat see nothing while indexing, pairs and ipairs do. args[1] and args["1"]
-- are the same argument. `names` lists them in order, `values` holds them by name as text.
local function frameArgs(names, values)
  local function get(_, name) return values[tostring(name)] end
  local function inext(_, i)
    local v = values[tostring(i + 1)]
    if v ~= nil then return i + 1, v end
  end
  return setmetatable({}, {
    __index = get,
    __pairs = function()
      local k = 0
      return function()
        k = k + 1
        local name = names[k]
        if name ~= nil then return name, values[tostring(name)] end
      end
    end,
    __ipairs = function() return inext, nil, 0 end,
  })
end

local function newFrame(titleText, args, parent)
  return setmetatable({ args = args, title = titleText, parentFrame = parent }, frameMeta)
end

function frameMeta:getParent() return self.parentFrame end
function frameMeta:getTitle() return self.title end

function frameMeta:newChild(options)
  options = options or {}
  local names, values = {}, {}
  for k, v in pairs(options.args or {}) do
    if type(k) ~= "string" and type(k) ~= "number" then error("frame:newChild: argument keys must be strings or numbers", 2) end
    local name = tostring(k)
    if name:match("^[1-9]%d*$") and #name < 10 then k = tonumber(name) end
    if values[name] == nil then names[#names + 1] = k end
    values[name] = tostring(v)
  end
  table.sort(names, function(a, b)
    if type(a) ~= type(b) then return type(a) == "number" end
    return a < b
  end)
  return newFrame(options.title and tostring(options.title) or self.title, frameArgs(names, values), self)
end

function frameMeta:getArgument(name)
  local v = self.args[tonumber(name) or name]
  if v == nil then return nil end
  return { expand = function() return v end }
end

function frameMeta:argumentPairs() return pairs(self.args) end

local function stringArgs(args)
  local out = {}
  for k, v in pairs(args or {}) do
    if type(k) ~= "string" and type(k) ~= "number" then error("frame: argument keys must be strings or numbers", 3) end
    out[tostring(k)] = tostring(v)
  end
  return out
end

function frameMeta:preprocess(s)
  if type(s) == "table" then s = s.text end
  return host.preprocess(self.title, stringArgs(self.args), tostring(s))
end

-- A call written out with every value passed as a parameter of a frame of its own, so no value
-- is read as markup again.
local function callText(head, separator, args)
  local pieces, values, n = { "{{", head }, {}, 0
  local sep = separator
  local positional = 0
  while args[positional + 1] ~= nil do
    positional = positional + 1
    n = n + 1
    values[tostring(n)] = tostring(args[positional])
    pieces[#pieces + 1] = sep .. "{{{" .. n .. "}}}"
    sep = "|"
  end
  local keys = {}
  for k in pairs(args) do
    if not (type(k) == "number" and k >= 1 and k <= positional and k == math.floor(k)) then keys[#keys + 1] = k end
  end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  for _, k in ipairs(keys) do
    n = n + 1
    values[tostring(n)] = tostring(args[k])
    pieces[#pieces + 1] = sep .. tostring(k) .. "={{{" .. n .. "}}}"
    sep = "|"
  end
  pieces[#pieces + 1] = "}}"
  return table.concat(pieces), values
end

function frameMeta:expandTemplate(options)
  if type(options) ~= "table" or options.title == nil then error("frame:expandTemplate: a title is required", 2) end
  local name = tostring(options.title)
  if type(options.title) == "table" and options.title.namespace then
    name = options.title.namespace == 10 and options.title.text or (":" .. options.title.fullText)
  end
  local call, values = callText(name, "|", options.args or {})
  return host.preprocess(self.title, values, call)
end

function frameMeta:callParserFunction(name, args, ...)
  if type(name) == "table" then name, args = name.name, name.args end
  if type(args) ~= "table" then args = { args, ... } end
  name = tostring(name)
  local call, values = callText(name, name:find(":", 1, true) and "|" or ":", args)
  return host.preprocess(self.title, values, call)
end

function frameMeta:extensionTag(name, content, args)
  if type(name) == "table" then name, content, args = name.name, name.content, name.args end
  return mw.text.tag(tostring(name), type(args) == "table" and args or nil, content ~= nil and tostring(content) or "")
end

function mw.getCurrentFrame() return currentFrame end

---------------------------------------------------------------------------------------------
-- The entry point the runtime calls.
return function(moduleName, functionName, argNames, argValues, parentTitle, parentNames,
    parentValues, pageTitle)
  currentPageTitle = pageTitle ~= "" and pageTitle or "Main Page"
  local chunk = host.loadModule(moduleName)
  if not chunk then plainError('Script error: No such module "' .. moduleName .. '".') end
  local exports = chunk()
  loaded["Module:" .. moduleName] = exports
  if type(exports) ~= "table" then
    plainError("Script error: The module returned a " .. type(exports) .. " value. It is supposed to return an export table.")
  end
  local fn = exports[functionName]
  if fn == nil then plainError('Script error: The function "' .. functionName .. '" does not exist.') end
  if type(fn) ~= "function" then plainError('Script error: "' .. functionName .. '" is not a function.') end
  local parent = newFrame(parentTitle, frameArgs(parentNames, parentValues), nil)
  currentFrame = newFrame("Module:" .. moduleName, frameArgs(argNames, argValues), parent)
  local results = { fn(currentFrame) }
  local out = {}
  for i = 1, table.maxn(results) do
    if results[i] ~= nil then out[#out + 1] = tostring(results[i]) end
  end
  return table.concat(out)
end
