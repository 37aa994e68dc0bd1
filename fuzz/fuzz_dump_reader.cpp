// fuzz_dump_reader.cpp - libFuzzer target for the dump reader of `wtcore --dump` and its page
// names. The input is the decompressed XML, handed over in pieces of 1 to 17 bytes (from its size),
// so sequences cut between reads are exercised too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dump_names.h"
#include "dump_reader.h"

namespace {

using namespace wtcore_tool;

[[noreturn]] void fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "fuzz_dump_reader: %s\n%s\n", what, detail.c_str());
    std::abort();
}

class MemorySource final : public DumpSource {
  public:
    MemorySource(const uint8_t *data, size_t size, size_t piece)
        : data_(data), size_(size), piece_(piece) {}
    size_t read(char *buffer, size_t capacity) override {
        size_t n = std::min({capacity, piece_, size_ - at_});
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return n;
    }

  private:
    const uint8_t *data_;
    size_t size_, at_ = 0, piece_;
};

bool valid_utf8(const std::string &s) {
    ByteCarrier carrier;
    std::string wrapped;
    carrier.wrap(s.data(), s.size(), true, wrapped);
    return wrapped == s;  // nothing needed carrying: valid UTF-8 without refused characters
}

void check_name(const std::string &title) {
    std::string stem = safe_stem(title);
    if (stem.empty() || stem.size() > k_stem_limit) fail("stem size", stem);
    if (stem[0] == '.') fail("stem starts with a dot", stem);
    for (char c : stem)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            fail("stem holds a separator or control byte", stem);
    if (!valid_utf8(stem)) fail("stem is not UTF-8", stem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const size_t piece = 1 + size % 17;
    const bool all_revisions = size % 2 == 1;

    // The carrier gives back every byte, however the input is cut.
    ByteCarrier carrier;
    std::string wrapped, back;
    size_t cut = size / 2;
    carrier.wrap(reinterpret_cast<const char *>(data), cut, false, wrapped);
    carrier.wrap(reinterpret_cast<const char *>(data) + cut, size - cut, true, wrapped);
    ByteCarrier::unwrap(wrapped.data(), wrapped.size(), back);
    if (back != std::string(reinterpret_cast<const char *>(data), size))
        fail("carrier round trip", back);

    MemorySource source(data, size, piece);
    ReadOptions options;
    options.all_revisions = all_revisions;
    PageNamer namer(".html");
    std::string error;
    bool ok = read_dump(
        source, options, [](const SiteInfo &) {},
        [&](DumpPage &page) {
            check_name(page.title);
            std::string path = namer.path_for(page.title, page.id);
            if (path.size() < 4 || path[2] != '/') fail("path without a shard", path);
            return true;
        },
        error);
    if (!ok && error.find(':') == std::string::npos) fail("error without a position", error);
    return 0;
}
