// page_md5.h - the MD5 digest, for the wiki's hashed upload paths of files (internal).
#pragma once

#include <cstdint>

// Writes the 32 lower-case hex digits of the MD5 digest of data[0, length) to hex (no NUL).
void md5_hex(const char *data, uint64_t length, char hex[32]);
