/*
 * wasm_simd_string.c - memchr and strlen sixteen bytes at a time, for the WebAssembly module.
 *
 * The converters find line feeds, closers and document ends with these; wasi-libc's versions read
 * a word at a time. Each load is one aligned 16-byte block, which never crosses the end of linear
 * memory (its size is a whole number of 64 KiB pages), so reading the rest of the block around the
 * string is safe here; bytes outside it are masked off.
 */
#include <stddef.h>
#include <stdint.h>
#include <wasm_simd128.h>

static unsigned hits(const unsigned char *block, v128_t needle) {
    return (unsigned)wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(block), needle));
}

void *memchr(const void *bytes, int byte, size_t count) {
    const unsigned char *start = bytes;
    if (count == 0) return NULL;
    size_t skew = (uintptr_t)start & 15;
    const unsigned char *block = start - skew;
    v128_t needle = wasm_i8x16_splat((int8_t)byte);
    unsigned mask = hits(block, needle) >> skew;
    size_t seen = 16 - skew;
    while (mask == 0) {
        if (seen >= count) return NULL;
        block += 16;
        mask = hits(block, needle);
        if (mask != 0) {
            size_t at = seen + (size_t)__builtin_ctz(mask);
            return at < count ? (void *)(start + at) : NULL;
        }
        seen += 16;
    }
    size_t at = (size_t)__builtin_ctz(mask);
    return at < count ? (void *)(start + at) : NULL;
}

size_t strlen(const char *text) {
    const unsigned char *start = (const unsigned char *)text;
    size_t skew = (uintptr_t)start & 15;
    const unsigned char *block = start - skew;
    v128_t zero = wasm_i8x16_splat(0);
    unsigned mask = hits(block, zero) >> skew;
    if (mask != 0) return (size_t)__builtin_ctz(mask);
    for (;;) {
        block += 16;
        mask = hits(block, zero);
        if (mask != 0) return (size_t)(block - start) + (size_t)__builtin_ctz(mask);
    }
}
