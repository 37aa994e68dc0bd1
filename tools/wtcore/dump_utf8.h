// dump_utf8.h - the length of one well-formed UTF-8 sequence.
#ifndef WTCORE_TOOL_DUMP_UTF8_H
#define WTCORE_TOOL_DUMP_UTF8_H

#include <cstddef>

namespace wtcore_tool {

// Bytes of the well-formed UTF-8 sequence at `p` (1 for ASCII), or 0 when there is none within
// the `n` bytes there (a stray or overlong byte, a surrogate, a cut sequence).
inline size_t utf8_length(const unsigned char *p, size_t n) {
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    if (c < 0xC2 || c > 0xF4) return 0;
    size_t need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n < need) return 0;
    unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < low || p[1] > high) return 0;
    for (size_t k = 2; k < need; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return need;
}

}  // namespace wtcore_tool

#endif
