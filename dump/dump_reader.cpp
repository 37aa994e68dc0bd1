// dump_reader.cpp - see dump_reader.h.
//
// The reader keeps one page (and, for the newest-revision choice, one finished revision beside the
// one being read), so its memory is that of the largest page, whatever the dump's size.
#include "dump_reader.h"

#include <expat.h>

#include <cstring>
#include <new>
#include <vector>

#include "wt_text.h"

namespace wtcore_tool {
namespace {

constexpr size_t k_read_size = 1 << 18;

void append_carrier(std::string &out, unsigned char byte) {
    const char carrier[4] = {'\xF4', '\x8F', static_cast<char>(0xBC | (byte >> 6)),
                             static_cast<char>(0x80 | (byte & 0x3F))};
    out.append(carrier, 4);
}

// One unit at `p`: a valid character copied, or one byte carried. Returns the bytes consumed, or
// 0 when a sequence is cut by the end of the data and more may follow.
size_t wrap_unit(const unsigned char *p, size_t n, bool last, std::string &out) {
    unsigned char c = p[0];
    if (c < 0x80) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            append_carrier(out, c);
        else
            out += static_cast<char>(c);
        return 1;
    }
    size_t need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    bool valid = c >= 0xC2 && c <= 0xF4;
    unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    for (size_t k = 1; valid && k < need; ++k) {
        if (k >= n) {
            if (!last) return 0;
            valid = false;
            break;
        }
        unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        valid = p[k] >= lo && p[k] <= hi;
    }
    if (!valid) {
        append_carrier(out, c);
        return 1;
    }
    // Non-characters XML refuses, and characters of the carrier block itself, travel as bytes,
    // so unwrapping gives back exactly what was there.
    bool refused =
        (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) || (c == 0xF4 && p[1] == 0x8F && p[2] >= 0xBC);
    if (refused) {
        for (size_t k = 0; k < need; ++k) append_carrier(out, p[k]);
    } else {
        out.append(reinterpret_cast<const char *>(p), need);
    }
    return need;
}

bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80; }

}  // namespace

void ByteCarrier::wrap(const char *data, size_t size, bool last, std::string &out) {
    auto p = reinterpret_cast<const unsigned char *>(data);
    size_t i = 0;
    if (!held_.empty()) {
        // Complete the cut sequence with the first bytes of this piece.
        size_t taken = std::min<size_t>(size, 4);
        std::string joined = held_ + std::string(data, taken);
        auto q = reinterpret_cast<const unsigned char *>(joined.data());
        size_t at = 0;
        while (at < held_.size()) {
            size_t used = wrap_unit(q + at, joined.size() - at, last, out);
            if (used == 0) {
                held_ = joined.substr(at);
                return;
            }
            at += used;
        }
        i = at - held_.size();
        held_.clear();
    }
    while (i < size) {
        size_t run = i;
        while (run < size && is_plain(p[run])) ++run;
        out.append(data + i, run - i);
        i = run;
        if (i == size) break;
        size_t used = wrap_unit(p + i, size - i, last, out);
        if (used == 0) {
            held_.assign(data + i, size - i);
            return;
        }
        i += used;
    }
}

bool ByteCarrier::unwrap(const char *data, size_t size, std::string &out) {
    bool found = false;
    size_t i = 0;
    while (i < size) {
        const void *hit = std::memchr(data + i, '\xF4', size - i);
        size_t at = hit ? static_cast<size_t>(static_cast<const char *>(hit) - data) : size;
        out.append(data + i, at - i);
        i = at;
        if (i == size) break;
        auto p = reinterpret_cast<const unsigned char *>(data + i);
        if (i + 3 < size && p[1] == 0x8F && (p[2] & 0xFC) == 0xBC && (p[3] & 0xC0) == 0x80) {
            out += static_cast<char>(((p[2] & 0x03) << 6) | (p[3] & 0x3F));
            found = true;
            i += 4;
        } else {
            out += data[i++];
        }
    }
    return found;
}

namespace {

// Elements the reader looks at, by where they stand; everything else is skipped.
enum class Tag {
    other,
    mediawiki,
    siteinfo,
    namespaces,
    name_space,
    page,
    title,
    ns,
    page_id,
    redirect,
    revision,
    revision_id,
    timestamp,
    text
};

Tag classify(Tag parent, std::string_view name, bool root) {
    if (root) return name == "mediawiki" ? Tag::mediawiki : Tag::other;
    switch (parent) {
        case Tag::mediawiki:
            if (name == "siteinfo") return Tag::siteinfo;
            if (name == "page") return Tag::page;
            break;
        case Tag::siteinfo:
            if (name == "namespaces") return Tag::namespaces;
            break;
        case Tag::namespaces:
            if (name == "namespace") return Tag::name_space;
            break;
        case Tag::page:
            if (name == "title") return Tag::title;
            if (name == "ns") return Tag::ns;
            if (name == "id") return Tag::page_id;
            if (name == "redirect") return Tag::redirect;
            if (name == "revision") return Tag::revision;
            break;
        case Tag::revision:
            if (name == "id") return Tag::revision_id;
            if (name == "timestamp") return Tag::timestamp;
            if (name == "text") return Tag::text;
            break;
        default: break;
    }
    return Tag::other;
}

const char *attribute(const XML_Char **attributes, std::string_view name) {
    for (size_t i = 0; attributes[i] != nullptr; i += 2)
        if (name == attributes[i]) return attributes[i + 1];
    return nullptr;
}

bool parse_integer(const std::string &text, int64_t &value) {
    size_t i = 0, end = text.size();
    while (i < end && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t')) ++i;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\n' || text[end - 1] == '\t'))
        --end;
    bool negative = i < end && text[i] == '-';
    if (negative) ++i;
    if (i == end || end - i > 18) return false;
    int64_t v = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

bool same_ascii_folded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && equal_folded(a.data(), b.data(), a.size());
}

class Reader {
  public:
    Reader(const ReadOptions &options, const std::function<void(const SiteInfo &)> &on_site,
           const std::function<bool(DumpPage &)> &on_page)
        : options_(options), on_site_(on_site), on_page_(on_page) {}

    bool run(DumpSource &source, std::string &error) {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        if (parser == nullptr) {
            error = "1:1: out of memory";
            return false;
        }
        parser_ = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, on_start, on_end);
        XML_SetCharacterDataHandler(parser, on_characters);
        std::vector<char> raw(k_read_size);
        std::string wrapped;
        ByteCarrier carrier;
        bool ok = true;
        for (;;) {
            size_t n = source.read(raw.data(), raw.size());
            bool last = n == 0;
            if (last && !source.error().empty()) {
                error = position() + source.error();
                ok = false;
                break;
            }
            wrapped.clear();
            carrier.wrap(raw.data(), n, last, wrapped);
            if (XML_Parse(parser, wrapped.data(), static_cast<int>(wrapped.size()), last) !=
                XML_STATUS_OK) {
                ok = stopped_ && failure_.empty();
                if (!ok) error = describe_error(last);
                if (!ok && !stopped_) blame_source(source, raw, error);
                break;
            }
            if (last) break;
        }
        XML_ParserFree(parser);
        return ok;
    }

  private:
    std::string position() const {
        return std::to_string(XML_GetCurrentLineNumber(parser_)) + ":" +
               std::to_string(XML_GetCurrentColumnNumber(parser_) + 1) + ": ";
    }

    std::string describe_error(bool last) {
        if (!failure_.empty()) return failure_;
        XML_Error code = XML_GetErrorCode(parser_);
        std::string reason = XML_ErrorString(code);
        if (last && (code == XML_ERROR_NO_ELEMENTS || code == XML_ERROR_UNCLOSED_TOKEN ||
                     code == XML_ERROR_PARTIAL_CHAR || code == XML_ERROR_UNCLOSED_CDATA_SECTION))
            reason = "the dump ends early (" + reason + ")";
        return position() + reason;
    }

    // XML broken by corrupt compressed data: the decoder finds the fault a little after the
    // garbage it gave, so a little more is read to tell the real cause.
    static void blame_source(DumpSource &source, std::vector<char> &raw, std::string &error) {
        constexpr size_t k_look_ahead = size_t{4} << 20;
        for (size_t read = 0; read < k_look_ahead && source.error().empty();) {
            size_t n = source.read(raw.data(), raw.size());
            if (n == 0) break;
            read += n;
        }
        if (source.error().empty()) return;
        size_t reason = error.find(": ");
        error.insert(reason + 2, source.error() + ", so the XML is broken: ");
    }

    void stop(const std::string &failure) {
        if (!failure.empty() && failure_.empty()) failure_ = position() + failure;
        stopped_ = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    // Nothing may be thrown through expat: memory running out stops the reading instead.
    void out_of_memory() noexcept {
        try {
            stop("out of memory");
        } catch (...) {
            stopped_ = true;
            XML_StopParser(parser_, XML_FALSE);
        }
    }
    static void on_start(void *data, const XML_Char *name, const XML_Char **attributes) {
        auto *reader = static_cast<Reader *>(data);
        try {
            reader->start(name, attributes);
        } catch (const std::bad_alloc &) {
            reader->out_of_memory();
        }
    }
    static void on_end(void *data, const XML_Char *) {
        auto *reader = static_cast<Reader *>(data);
        try {
            reader->end();
        } catch (const std::bad_alloc &) {
            reader->out_of_memory();
        }
    }
    static void on_characters(void *data, const XML_Char *text, int length) {
        auto *reader = static_cast<Reader *>(data);
        try {
            reader->characters(text, static_cast<size_t>(length));
        } catch (const std::bad_alloc &) {
            reader->out_of_memory();
        }
    }

    void start(std::string_view name, const XML_Char **attributes) {
        Tag parent = stack_.empty() ? Tag::other : stack_.back();
        Tag tag = classify(parent, name, stack_.empty());
        if (stack_.empty() && tag != Tag::mediawiki) {
            stop("not an XML export dump: the root element is '" + std::string(name) +
                 "', not 'mediawiki'");
            return;
        }
        // Past the depths the reader looks at, only the count matters.
        if (parent == Tag::other && !stack_.empty()) {
            ++skipped_depth_;
            return;
        }
        stack_.push_back(tag);
        switch (tag) {
            case Tag::page:
                page_ = DumpPage{};
                page_.line = XML_GetCurrentLineNumber(parser_);
                page_.column = XML_GetCurrentColumnNumber(parser_) + 1;
                page_has_ns_ = false;
                have_best_ = false;
                page_too_large_ = false;
                revisions_ = 0;
                break;
            case Tag::revision:
                revision_ = DumpRevision{};
                revision_odd_ = false;
                revision_too_large_ = false;
                break;
            case Tag::redirect:
                page_.is_redirect = true;
                if (const char *target = attribute(attributes, "title"))
                    page_odd_ |= ByteCarrier::unwrap(target, std::strlen(target), page_.redirect);
                break;
            case Tag::text:
                if (const char *deleted = attribute(attributes, "deleted"))
                    revision_.deleted = *deleted != '\0';
                break;
            case Tag::name_space:
                field_.clear();
                namespace_key_ = 0;
                if (const char *key = attribute(attributes, "key"))
                    parse_integer(key, namespace_key_);
                break;
            case Tag::title:
            case Tag::ns:
            case Tag::page_id:
            case Tag::revision_id:
            case Tag::timestamp: field_.clear(); break;
            default: break;
        }
    }

    void characters(const char *text, size_t length) {
        if (skipped_depth_ > 0 || stack_.empty()) return;
        switch (stack_.back()) {
            case Tag::text:
                if (revision_too_large_) break;
                revision_odd_ |= ByteCarrier::unwrap(text, length, revision_.text);
                if (revision_.text.size() > options_.max_page_bytes) {
                    revision_too_large_ = true;
                    std::string().swap(revision_.text);
                }
                break;
            case Tag::title:
            case Tag::ns:
            case Tag::page_id:
            case Tag::revision_id:
            case Tag::timestamp:
            case Tag::name_space:
                if (field_too_large_) break;
                field_odd_ |= ByteCarrier::unwrap(text, length, field_);
                if (field_.size() > options_.max_page_bytes) {
                    field_too_large_ = true;
                    std::string().swap(field_);
                }
                break;
            default: break;
        }
    }

    void end() {
        if (skipped_depth_ > 0) {
            --skipped_depth_;
            return;
        }
        if (stack_.empty()) return;
        Tag tag = stack_.back();
        stack_.pop_back();
        if (field_too_large_) {
            page_too_large_ = true;
            field_too_large_ = false;
        }
        switch (tag) {
            case Tag::title:
                page_.title = std::move(field_);
                page_odd_ |= field_odd_;
                break;
            case Tag::ns: page_has_ns_ = parse_integer(field_, page_.ns); break;
            case Tag::page_id: page_.id = std::move(field_); break;
            case Tag::revision_id: revision_.id = std::move(field_); break;
            case Tag::timestamp: revision_.timestamp = std::move(field_); break;
            case Tag::name_space: site_.namespaces.emplace_back(namespace_key_, field_); break;
            case Tag::siteinfo: on_site_(site_); break;
            case Tag::revision: finish_revision(); break;
            case Tag::page: finish_page(); break;
            default: break;
        }
        field_odd_ = false;
    }

    void finish_revision() {
        ++revisions_;
        if (options_.all_revisions) {
            DumpPage copy;
            copy.title = page_.title;
            copy.ns = page_.ns;
            copy.id = page_.id;
            copy.is_redirect = page_.is_redirect;
            copy.redirect = page_.redirect;
            copy.revision = std::move(revision_);
            copy.odd_bytes = page_odd_ || revision_odd_;
            copy.too_large = page_too_large_ || revision_too_large_;
            copy.line = page_.line;
            copy.column = page_.column;
            emit(copy);
            return;
        }
        // The newest by timestamp wins; of equal ones, the later in the file.
        if (!have_best_ || revision_.timestamp >= best_.timestamp) {
            best_ = std::move(revision_);
            best_odd_ = revision_odd_;
            best_too_large_ = revision_too_large_;
            have_best_ = true;
        }
    }

    void finish_page() {
        if (!page_has_ns_) page_.ns = namespace_of(page_.title);
        if (options_.all_revisions) {
            if (revisions_ == 0) {
                page_.odd_bytes = page_odd_;
                page_.too_large = page_too_large_;
                emit(page_);
            }
        } else {
            if (have_best_) page_.revision = std::move(best_);
            page_.odd_bytes = page_odd_ || (have_best_ && best_odd_);
            page_.too_large = page_too_large_ || (have_best_ && best_too_large_);
            emit(page_);
        }
        page_odd_ = false;
    }

    void emit(DumpPage &page) {
        if (stopped_) return;
        if (options_.all_revisions && !page_has_ns_) page.ns = namespace_of(page.title);
        if (!on_page_(page)) stop("");
    }

    // A dump without <ns> (older schemas): the namespace named by the title's prefix.
    int64_t namespace_of(const std::string &title) const {
        size_t colon = title.find(':');
        if (colon == std::string::npos) return 0;
        std::string_view prefix(title.data(), colon);
        for (const auto &[key, name] : site_.namespaces)
            if (key != 0 && same_ascii_folded(prefix, name)) return key;
        return 0;
    }

    const ReadOptions &options_;
    const std::function<void(const SiteInfo &)> &on_site_;
    const std::function<bool(DumpPage &)> &on_page_;
    XML_Parser parser_ = nullptr;
    std::vector<Tag> stack_;
    size_t skipped_depth_ = 0;
    bool stopped_ = false;
    std::string failure_;

    SiteInfo site_;
    int64_t namespace_key_ = 0;
    std::string field_;
    bool field_odd_ = false;
    DumpPage page_;
    bool page_has_ns_ = false, page_odd_ = false;
    DumpRevision revision_, best_;
    bool revision_odd_ = false, best_odd_ = false, have_best_ = false;
    // Over the cap: the field being read, a field of the page, the revision being read, the best.
    bool field_too_large_ = false, page_too_large_ = false, revision_too_large_ = false,
         best_too_large_ = false;
    size_t revisions_ = 0;
};

}  // namespace

bool read_dump(DumpSource &source, const ReadOptions &options,
               const std::function<void(const SiteInfo &)> &on_site,
               const std::function<bool(DumpPage &)> &on_page, std::string &error) {
    Reader reader(options, on_site, on_page);
    return reader.run(source, error);
}

}  // namespace wtcore_tool
