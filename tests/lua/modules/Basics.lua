-- Frames, arguments and the frame's callbacks.
local p = {}

function p.hello(frame) return "Hello, " .. (frame.args[1] or "world") .. "!" end

function p.args(frame)
  local out = {}
  for i, v in ipairs(frame.args) do out[#out + 1] = i .. "=[" .. v .. "]" end
  out[#out + 1] = "name=[" .. tostring(frame.args.name) .. "]"
  return table.concat(out, " ")
end

-- frame.args has no entries of its own: length, next and table.concat see nothing, indexing (by
-- number or its text), pairs and ipairs see the arguments.
function p.shape(frame)
  local function show(args)
    local listed, numbered = {}, {}
    for k, v in pairs(args) do listed[#listed + 1] = tostring(k) .. "=" .. v end
    for i, v in ipairs(args) do numbered[#numbered + 1] = i .. v end
    return #args .. "|" .. table.concat(args, ",") .. "|" .. tostring(next(args)) .. "|"
      .. tostring(args["1"]) .. tostring(args[2]) .. "|" .. table.concat(listed, " ") .. "|"
      .. table.concat(numbered, " ")
  end
  local child = frame:newChild { args = { "x", k = "y" } }
  return show(frame.args) .. " / " .. show(child.args)
end

function p.parent(frame)
  local parent = frame:getParent()
  return parent:getTitle() .. ": " .. tostring(parent.args[1]) .. "/" .. tostring(parent.args.k)
end

function p.expand(frame)
  return frame:expandTemplate { title = "Echo", args = { "a|b", x = "y" } }
end

function p.preprocess(frame)
  return frame:preprocess("<{{Echo|{{{1}}}}}>")
end

function p.parserFunction(frame)
  return frame:callParserFunction("#if", { "x", "yes", "no" })
end

function p.tag(frame) return frame:extensionTag("ref", "note", { name = "n" }) end

function p.title(frame)
  local t = mw.title.getCurrentTitle()
  return t.fullText .. "|" .. t.namespace
end

function p.useRequire(frame) return require("Module:Helper").shout(frame.args[1]) end

function p.data(frame) return mw.loadData("Module:Helper/data").greeting end

function p.leak(frame)
  local before = tostring(rawget(_G, "leaked"))
  leaked = "yes"
  string.leaked = "yes"
  return before .. "/" .. tostring(string.leaked)
end

function p.leakCheck(frame) return tostring(rawget(_G, "leaked")) .. "/" .. tostring(string.leaked) end

p.notFunction = "a string"

function p.fail(frame) error("broken on purpose") end

function p.nested(frame) return frame:preprocess("{{#invoke:Basics|hello|inner}}") end

function p.eval(frame)
  local chunk = loadstring("return " .. frame.args[1])
  return tostring(chunk())
end

function p.selfNest(frame) return "(" .. frame:preprocess("{{#invoke:Basics|selfNest}}") .. ")" end

return p
