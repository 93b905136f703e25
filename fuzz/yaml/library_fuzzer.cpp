// Reads arbitrary bytes as a YAML library and checks what must hold for
// every text: the read ends with a library or one non-empty message, entries
// carry their cite keys down to every parent, and buffering the whole
// document never replays more than the budget allows (100 events per event
// of the document), however the text aliases its anchors.
//
// Run: yaml_library_fuzzer -max_len=16384 -timeout=5 -dict=fuzz/yaml/yaml.dict fuzz/yaml/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "kestrine/io/yaml.hpp"
#include "platform/yaml/yaml.hpp"

namespace {

using namespace tessel;

#define FUZZ_CHECK(cond)                                                         \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                        \
        }                                                                        \
    } while (0)

void check_keys(const types::Entry& entry, std::string_view key) {
    std::vector<const types::Entry*> pending{&entry};
    while (!pending.empty()) {
        const types::Entry* e = pending.back();
        pending.pop_back();
        FUZZ_CHECK(e->key == key);
        for (const types::Entry& parent : e->parents) pending.push_back(&parent);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    auto library = io::library_from_yaml(text);
    if (library) {
        for (const auto& [key, entry] : *library) check_keys(entry, key);
    } else {
        FUZZ_CHECK(!library.error().message.empty());
    }

    yaml::Document document = yaml::Document::load(text);
    yaml::Reader reader(document);
    auto buffered = reader.buffer(yaml::Path::root());
    if (buffered) {
        std::size_t events = document.events().size();
        FUZZ_CHECK(buffered->size() <= events + 100 * (events > 0 ? events : 1));
    } else {
        FUZZ_CHECK(!buffered.error().to_string().empty());
    }
    return 0;
}
