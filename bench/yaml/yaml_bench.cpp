// Throughput of library_from_yaml on a generated library, against libyaml's
// bare event parse of the same text (the floor under any read), the time a
// small alias bomb takes to fail, and the time hostile shapes take to fail
// at two sizes: deep nesting must fail after the first 129 levels whatever
// the size, and wide input in time linear in its size (target: 5 ms per
// 64 KB at most).
//
// Usage: yaml_bench [size_mb] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrine/io/yaml.hpp"
#include "platform/yaml/document.hpp"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double best_seconds(int rounds, F&& run) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// A fixed pseudo-random sequence, so every run reads the same text.
struct Rng {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

const char* const families[] = {"Smith", "Müller", "van der Berg", "García", "Nakamura", "O'Brien", "Novák", "Dubois", "Kowalski", "Andersen"};
const char* const givens[] = {"Anna", "John", "Marie-Claire", "Jürgen", "Li", "Sven", "Olga", "Pedro", "Ada", "Kenji"};
const char* const words[] = {"analysis", "of", "Bayesian", "networks", "in", "the", "{DNA}", "sequencing", "for", "$n$-body",
                             "systems", "a", "survey", "learning", "robust", "models", "quantum", "graphs", "theory", "data"};
const char* const types[] = {"article", "book", "chapter", "thesis", "report", "web", "proceedings", "misc"};

void title(Rng& rng, std::string& out) {
    int n = 4 + static_cast<int>(rng.below(8));
    for (int i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += words[rng.below(20)];
    }
}

void person(Rng& rng, std::string& out) {
    out += families[rng.below(10)];
    out += ", ";
    out += givens[rng.below(10)];
}

// About size bytes of entries in the common block style.
std::string generate(std::size_t size) {
    Rng rng;
    std::string out;
    out.reserve(size + 4096);
    out += "# generated benchmark library\n";
    for (int n = 0; out.size() < size; ++n) {
        out += std::string("entry") + std::to_string(n) + ":\n";
        const char* type = types[rng.below(8)];
        out += "  type: ";
        out += type;
        out += "\n  title: ";
        if (rng.below(4) == 0) {
            out += "{value: \"";
            title(rng, out);
            out += "\", short: Short}";
        } else {
            out += "\"";
            title(rng, out);
            out += "\"";
        }
        out += "\n  author:\n";
        for (int a = 0, k = 1 + static_cast<int>(rng.below(4)); a < k; ++a) {
            out += "    - \"";
            person(rng, out);
            out += "\"\n";
        }
        if (rng.below(5) == 0) out += "  editor: {name: Doe, given-name: Jane, prefix: de}\n";
        out += std::string("  date: ") + std::to_string(1950 + rng.below(75)) + std::string("-") + std::to_string(1 + rng.below(12)) + "-" +
               std::to_string(1 + rng.below(28)) + "\n";
        out += "  publisher: {name: Springer, location: Berlin}\n";
        out += std::string("  volume: ") + std::to_string(1 + rng.below(60)) + "\n";
        out += std::string("  page-range: ") + std::to_string(1 + rng.below(300)) + std::string("-") + std::to_string(301 + rng.below(300)) + "\n";
        out += std::string("  url: https://doi.org/10.") + std::to_string(1000 + rng.below(9000)) + std::string("/x") + std::to_string(n) + "\n";
        out += std::string("  serial-number:\n    doi: 10.") + std::to_string(1000 + rng.below(9000)) + std::string("/x") + std::to_string(n) +
               "\n    isbn: 978-3-16-148410-0\n";
        out += "  language: en-US\n";
        if (rng.below(3) == 0) out += "  note: 'An {annotated} note with $x^2$ inside.'\n";
        if (std::string_view(type) == "article" || std::string_view(type) == "chapter") {
            out += "  parent:\n    title: \"";
            title(rng, out);
            out += std::string("\"\n    issue: ") + std::to_string(1 + rng.below(12)) + "\n";
        }
    }
    return out;
}

std::string alias_bomb() {
    std::string text = "a0: &a0 {type: book, parent: [{}, {}, {}, {}, {}, {}, {}, {}, {}]}\n";
    for (int i = 1; i <= 9; ++i) {
        std::string prev = std::string("*a") + std::to_string(i - 1);
        std::string name = std::string("a") + std::to_string(i);
        text += name + ": &" + name + " {type: book, parent: [";
        for (int j = 0; j < 9; ++j) text += (j ? ", " : "") + prev;
        text += "]}\n";
    }
    return text;
}

// Hostile shapes of about size bytes.
std::string repeated(std::string head, std::string_view unit, std::size_t size) {
    while (head.size() < size) head += unit;
    return head;
}

// Block mappings nested by indentation, one level per line: the text grows
// with the square of the depth.
std::string indented(std::string head, std::string_view key, std::size_t indent, std::size_t size) {
    for (std::size_t level = 1; head.size() < size; ++level) {
        head.append(level * indent, ' ');
        head += key;
        head += ":\n";
    }
    return head;
}

struct Shape {
    const char* name;
    std::string (*make)(std::size_t size);
};

const Shape hostile_shapes[] = {
    {"flow sequences, nested", [](std::size_t n) { return repeated("k: ", "[", n); }},
    {"flow mappings, nested", [](std::size_t n) { return repeated("k: ", "{", n); }},
    {"flow sequences under parent", [](std::size_t n) { return repeated("k: {type: misc, parent: ", "[", n); }},
    {"flow sequences under an unknown key", [](std::size_t n) { return repeated("k: {type: misc, other: ", "[", n); }},
    {"block sequences by column", [](std::size_t n) { return repeated("", "- ", n); }},
    {"block mappings by column", [](std::size_t n) { return repeated("", "? ", n); }},
    {"block mappings by indentation", [](std::size_t n) { return indented("k:\n", "a", 1, n); }},
    {"nested parent: mappings", [](std::size_t n) { return indented("k:\n  type: misc\n", "parent", 2, n); }},
    {"wide flow sequence, unclosed", [](std::size_t n) { return repeated("k: {type: misc, other: [", "{}, ", n); }},
};

}  // namespace

int main(int argc, char** argv) {
    std::size_t size_mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    std::string text = generate(size_mb << 20);
    double mb = static_cast<double>(text.size()) / (1 << 20);

    // Rounds alternate the two reads so that both see the same machine load;
    // each library is released outside the timed part: the figure is the
    // reading, as a caller that keeps the library sees it.
    std::size_t events = 0, entries = 0;
    double bare = 1e30, full = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        events = tessel::yaml::count_events(text);
        bare = std::min(bare, std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        auto library = tessel::io::library_from_yaml(text);
        full = std::min(full, std::chrono::duration<double>(Clock::now() - start).count());
        if (!library) {
            std::fprintf(stderr, "read failed: %s\n", library.error().message.c_str());
            return 1;
        }
        entries = library->size();
    }

    std::printf("input: %.1f MB, %zu entries, %zu events\n", mb, entries, events);
    std::printf("libyaml event parse:  %7.1f MB/s\n", mb / bare);
    std::printf("library_from_yaml:    %7.1f MB/s  (%.0f%% of the bare parse; target >= 50%%)\n", mb / full,
                100.0 * bare / full);

    std::string bomb = alias_bomb();
    std::string message;
    double bomb_time = best_seconds(rounds, [&] {
        auto library = tessel::io::library_from_yaml(bomb);
        message = library ? "no error" : library.error().message;
    });
    std::printf("alias bomb (%zu bytes): failed in %.2f ms (target < 10 ms): %s\n", bomb.size(), bomb_time * 1e3,
                message.c_str());

    std::printf("hostile shapes (target <= 5 ms per 64 KB):\n");
    for (const Shape& shape : hostile_shapes) {
        for (std::size_t size : {std::size_t{64} << 10, std::size_t{4} << 20}) {
            std::string hostile = shape.make(size);
            double seconds = best_seconds(rounds, [&] {
                auto library = tessel::io::library_from_yaml(hostile);
                message = library ? "no error" : library.error().message;
            });
            std::printf("  %-36s %5zu KB: %8.3f ms, %6.3f ms per 64 KB: %.90s\n", shape.name, hostile.size() >> 10,
                        seconds * 1e3, seconds * 1e3 * 65536.0 / static_cast<double>(hostile.size()), message.c_str());
        }
    }
    return 0;
}
