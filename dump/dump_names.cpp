// dump_names.cpp - see dump_names.h.
#include "dump_names.h"

#include "utf8.h"
#include "wt_text.h"

namespace wtcore_tool {
namespace {

constexpr char k_hex[] = "0123456789abcdef";
constexpr char k_hex_upper[] = "0123456789ABCDEF";

uint64_t fnv1a(std::string_view bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

void append_escape(std::string &out, unsigned char c) {
    out += '%';
    out += k_hex_upper[c >> 4];
    out += k_hex_upper[c & 15];
}

// ASCII letters only: what every case-insensitive file system folds alike.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char &c : out) c = ascii_lower(c);
    return out;
}

}  // namespace

std::string safe_stem(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    auto p = reinterpret_cast<const unsigned char *>(title.data());
    for (size_t i = 0; i < title.size();) {
        unsigned char c = p[i];
        Utf8Step step = read_utf8(p + i, title.size() - i);
        size_t length = step.well_formed ? step.length : 0;
        if (c == ' ') {
            out += '_';
        } else if (length == 0 || c == '/' || c == '%' || c < 0x20 || c == 0x7F ||
                   (c == '.' && out.empty())) {
            append_escape(out, c);  // invalid UTF-8 too, so every name is valid UTF-8
            length = 1;
        } else {
            out.append(title.data() + i, length);
        }
        i += length;
    }
    if (out.empty()) out = "%20";
    if (out.size() <= k_stem_limit) return out;
    // Cut before k_stem_limit - 17 bytes, never inside a UTF-8 sequence or a %XX escape.
    size_t cut = k_stem_limit - 17;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    if (cut >= 1 && out[cut - 1] == '%') cut -= 1;
    if (cut >= 2 && out[cut - 2] == '%') cut -= 2;
    out.resize(cut);
    out += '~';
    uint64_t hash = fnv1a(title);
    for (int shift = 60; shift >= 0; shift -= 4) out += k_hex[(hash >> shift) & 15];
    return out;
}

std::string PageNamer::path_for(std::string_view title, std::string_view unique_suffix) {
    std::string stem = safe_stem(title);
    std::string key = folded(stem);
    uint64_t shard_hash = fnv1a(key);
    std::string shard{k_hex[(shard_hash >> 4) & 15], k_hex[shard_hash & 15]};
    ++count_;
    std::string name = stem;
    for (int attempt = 0;; ++attempt) {
        if (taken_.insert(fnv1a(shard + "/" + folded(name))).second) break;
        std::string suffix = attempt == 0 && !unique_suffix.empty()
                                 ? std::string(unique_suffix)
                                 : std::to_string(count_) + "-" + std::to_string(attempt);
        name = stem + "~" + safe_stem(suffix);
    }
    return shard + "/" + name + extension_;
}

}  // namespace wtcore_tool
