// Many threads converting at once give exactly the serial results: nothing is shared.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "page_support.h"

namespace wt_page_test {
namespace {

struct outputs {
    std::string html, metadata, text, core;
};

outputs convert(const std::string &doc) {
    outputs o;
    rendered h = render(doc);
    o.html = h.body;
    o.metadata = h.metadata;
    o.text = text(doc);
    wtpage_error error;
    result_ptr core(wtpage_core_html(doc.data(), doc.size(), &error));
    if (core) o.core.assign(core->body, core->body_length);
    return o;
}

TEST(Threads, ManyThreadsEqualSerial) {
    const std::vector<document> &docs = documents();
    std::vector<outputs> serial;
    for (const document &d : docs) serial.push_back(convert(d.text));
    constexpr int k_threads = 8, k_rounds = 3;
    std::atomic<size_t> next{0};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < k_threads; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < docs.size() * k_rounds;) {
                size_t k = (i * 7919) % docs.size();  // threads meet different documents
                outputs o = convert(docs[k].text);
                const outputs &s = serial[k];
                if (o.html != s.html || o.metadata != s.metadata || o.text != s.text ||
                    o.core != s.core)
                    ++mismatches;
            }
        });
    for (std::thread &t : pool) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace wt_page_test
