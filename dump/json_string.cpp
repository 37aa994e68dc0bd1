// json_string.cpp - see json_string.h. The escaping is the core's own writer's (wt_buffer), so
// every JSON string this project writes is escaped one way.
#include "json_string.h"

#include <new>

#include "wt_buffer.h"

namespace wtcore_tool {

void append_json_string(std::string &out, std::string_view text) {
    wt_buf quoted = {};
    if (!wt_buf_append_json_string(&quoted, text.data(), text.size())) {
        wt_buf_free(&quoted);
        throw std::bad_alloc();
    }
    out.append(quoted.data, quoted.length);
    wt_buf_free(&quoted);
}

}  // namespace wtcore_tool
