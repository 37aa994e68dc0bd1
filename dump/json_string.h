// json_string.h - the tool's one writer of JSON strings.
#ifndef WTCORE_TOOL_JSON_STRING_H
#define WTCORE_TOOL_JSON_STRING_H

#include <string>
#include <string_view>

namespace wtcore_tool {

// Appends `text` as a quoted JSON string, as the core writes one: '"', '\\' and the control bytes
// escaped, and each maximal ill-formed UTF-8 subpart written as U+FFFD, so the JSON is UTF-8
// whatever the bytes.
void append_json_string(std::string &out, std::string_view text);

}  // namespace wtcore_tool

#endif
