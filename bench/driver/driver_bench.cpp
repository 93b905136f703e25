// Figures of the citation driver, end to end (render requests, driver,
// element renderer, text and HTML outputs), over a generated library of
// realistic entries: articles in journals, books, chapters in edited books,
// theses and web pages, with one to six authors. Every tenth entry shares
// its first author and year with its neighbour, so disambiguation has work
// (year suffixes, added names or given names, by style).
//   - the full bibliography as Document.full_bibliography renders it (every
//     entry cited once for disambiguation, no citation output kept, then the
//     bibliography as text and HTML) in apa, ieee, chicago-author-date and modern-language-association:
//     entries/s, target >= 20,000/s;
//   - 10,000 citations of one to three cites each, with the bibliography of
//     the cited entries: cites/s, target >= 50,000/s;
//   - the time of the full apa bibliography at 10,000 entries over the time
//     at 1,000: target <= 11x.
// The machine's load is printed beside the figures; on a shared machine,
// compare builds by instruction counts instead (valgrind --tool=callgrind
// --toggle-collect='tessel::render::run_citation_driver*' driver_bench apa).
// Each figure is the best of three runs.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "library/load.hpp"
#include "render/html.hpp"
#include "render/request.hpp"
#include "style/archive.hpp"
#include "style/cache.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* const families[] = {
    "Smith",  "Johnson", "Williams", "Brown",   "Jones",    "Garcia",  "Miller",   "Davis",    "Rodriguez", "Martinez",
    "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Thomas",  "Taylor",   "Moore",    "Jackson",   "Martin",
    "Lee",    "Perez",   "Thompson", "White",   "Harris",   "Sanchez", "Clark",    "Ramirez",  "Lewis",     "Robinson",
    "Walker", "Young",   "Allen",    "King",    "Wright",   "Scott",   "Torres",   "Nguyen",   "Hill",      "Flores",
    "Green",  "Adams",   "Nelson",   "Baker",   "Hall",     "Rivera",  "Campbell", "Mitchell", "Carter",    "Roberts",
    "Müller", "Schmidt", "Schneider", "Fischer", "Weber",   "Meyer",   "Wagner",   "Becker",   "Schulz",    "Hoffmann",
    "Rossi",  "Russo",   "Ferrari",  "Esposito", "Bianchi", "Romano",  "Colombo",  "Ricci",    "Marino",    "Greco",
    "Dubois", "Durand",  "Lefebvre", "Moreau",  "Laurent",  "Simon",   "Michel",   "Leroy",    "Roux",      "David",
    "Kim",    "Park",    "Choi",     "Jung",    "Kang",     "Cho",     "Yoon",     "Jang",     "Lim",       "Han",
    "Sato",   "Suzuki",  "Takahashi", "Tanaka", "Watanabe", "Ito",     "Yamamoto", "Nakamura", "Kobayashi", "Kato",
};
const char* const givens[] = {
    "James", "Mary",  "John",  "Patricia", "Robert", "Jennifer", "Michael", "Linda", "William", "Elizabeth",
    "David", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah", "Charles", "Karen",
    "Anna",  "Lukas", "Sofia", "Marco",  "Chiara", "Jean-Luc", "Marie", "Min-Jun", "Seo-Yeon", "Hiroshi",
    "Yuki",  "Ana",   "Carlos", "Lucía", "Pieter", "Ingrid",  "Olga",   "Ivan",   "Fatima", "Omar",
};
const char* const words[] = {
    "analysis", "citation", "networks", "learning", "library", "metadata", "retrieval", "indexing", "semantic",
    "archives", "digital", "scholarly", "communication", "evaluation", "models", "systems", "methods", "data",
    "knowledge", "graphs", "history", "theory", "practice", "open", "access", "science", "measurement", "impact",
};
const char* const journals[] = {
    "Journal of Documentation", "Scientometrics", "Information Processing and Management", "Library Trends",
    "Journal of the Association for Information Science and Technology", "College and Research Libraries",
    "Journal of Informetrics", "Quantitative Science Studies", "Aslib Journal of Information Management",
};
const char* const publishers[] = {"Oxford University Press", "MIT Press", "Springer", "Routledge", "Elsevier",
                                  "Cambridge University Press", "De Gruyter"};
const char* const places[] = {"Oxford", "Cambridge, MA", "Berlin", "London", "Amsterdam", "New York"};

// Family names beyond the common ones: three syllables, some 15,000
// combinations, so that first authors rarely share a year by chance.
const char* const starts[] = {"Ber", "Cal", "Dan", "El", "Fer", "Gal", "Hal", "Ist", "Jar", "Kor", "Lan", "Mor",
                              "Nor", "Ost", "Pal", "Quin", "Ros", "Sal", "Tor", "Ul", "Val", "Wes", "Yar", "Zan",
                              "Brem", "Crom", "Dros", "Fal", "Grim", "Hol"};
const char* const middles[] = {"a", "e", "i", "o", "u", "an", "en", "in", "on", "ar", "er", "or", "ad", "ed", "il",
                               "ol", "ul", "am", "em", "om"};
const char* const ends[] = {"berg", "mann", "son", "sen", "ski", "vich", "ford", "ley", "ton", "wood", "dale", "ridge",
                            "worth", "field", "stein", "hoff", "ez", "ini", "elli", "ard", "ault", "ier", "ov", "ak",
                            "ic"};

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    template <class T, std::size_t N>
    const T& any(const T (&list)[N]) {
        return list[pick(N)];
    }

    std::string family() {
        if (pick(5) == 0) return any(families);
        return std::string(any(starts)) + any(middles) + any(ends);
    }
    std::string person() { return family() + ", " + any(givens); }
    std::string title() {
        std::string out;
        const std::size_t n = 3 + pick(6);
        for (std::size_t i = 0; i < n; ++i) {
            std::string w = any(words);
            if (i == 0) w[0] = static_cast<char>(w[0] - 32);
            out += (i ? " " : "") + w;
        }
        return out;
    }

    // One entry; shared: the first author and year of the previous entry.
    std::string entry(std::size_t i, std::string& first_author, int& year, bool shared) {
        if (!shared) {
            first_author = person();
            year = 1990 + static_cast<int>(pick(34));
        }
        std::string authors = first_author;
        const std::size_t more = pick(4) == 0 ? pick(6) : pick(3);
        for (std::size_t k = 0; k < more; ++k) authors += " and " + person();
        const std::string key = "k" + std::to_string(i);
        const std::size_t kind = pick(20);
        std::string out;
        if (kind < 12) {
            out = "@article{" + key + ",\n  author = {" + authors + "},\n  title = {" + title() +
                  "},\n  journaltitle = {" + any(journals) + "},\n  volume = {" + std::to_string(1 + pick(80)) +
                  "},\n  number = {" + std::to_string(1 + pick(12)) + "},\n  pages = {" +
                  std::to_string(1 + pick(400)) + "--" + std::to_string(401 + pick(400)) + "},\n";
            if (pick(2)) out += "  doi = {10." + std::to_string(1000 + pick(9000)) + "/" + key + "},\n";
        } else if (kind < 16) {
            out = "@book{" + key + ",\n  author = {" + authors + "},\n  title = {" + title() +
                  "},\n  publisher = {" + any(publishers) + "},\n  location = {" + any(places) + "},\n";
            if (pick(3) == 0) out += "  edition = {" + std::to_string(2 + pick(4)) + "},\n";
        } else if (kind < 18) {
            out = "@incollection{" + key + ",\n  author = {" + authors + "},\n  title = {" + title() +
                  "},\n  booktitle = {" + title() + "},\n  editor = {" + person() + " and " + person() +
                  "},\n  publisher = {" + any(publishers) + "},\n  location = {" + any(places) +
                  "},\n  pages = {" + std::to_string(1 + pick(200)) + "--" + std::to_string(201 + pick(100)) +
                  "},\n";
        } else if (kind < 19) {
            out = "@thesis{" + key + ",\n  author = {" + first_author + "},\n  title = {" + title() +
                  "},\n  type = {PhD thesis},\n  institution = {University of " + any(places) + "},\n";
        } else {
            out = "@online{" + key + ",\n  author = {" + authors + "},\n  title = {" + title() +
                  "},\n  url = {https://example.org/" + key + "},\n  urldate = {2023-05-0" +
                  std::to_string(1 + pick(9)) + "},\n";
        }
        out += "  date = {" + std::to_string(year) + "},\n}\n";
        return out;
    }

private:
    std::mt19937 rng_;
};

std::string generate_bibtex(std::size_t n) {
    Generator gen(20240501);
    std::string out;
    std::string author;
    int year = 0;
    for (std::size_t i = 0; i < n; ++i) out += gen.entry(i, author, year, i % 10 == 1);
    return out;
}

template <class F>
double best_of_three(F run) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point start = Clock::now();
        run();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// The load averages of the machine, read beside each figure.
std::string load_text() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1) return "load unknown";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "load %.2f (5 min %.2f)", load[0], load[1]);
    return buffer;
}

double full_bibliography_seconds(const tessel::render::DocumentData& document) {
    std::size_t items = 0;
    const double seconds = best_of_three([&] {
        // As Document.full_bibliography asks.
        auto result = tessel::render::render_full_bibliography(document);
        if (!result) std::abort();
        items = result->text.size();
    });
    if (items == 0) std::abort();
    return seconds;
}

// Citations of one to three cites, keys drawn uniformly from the first
// `entries` keys, a quarter of the cites with a page locator.
std::vector<tessel::render::CitationCites> make_citations(std::size_t count, std::size_t entries, std::size_t& cites) {
    std::mt19937 rng(7);
    std::vector<tessel::render::CitationCites> citations;
    cites = 0;
    for (std::size_t i = 0; i < count; ++i) {
        tessel::render::CitationCites citation;
        const std::size_t n = 1 + rng() % 3;
        for (std::size_t k = 0; k < n; ++k) {
            citation.push_back(tessel::render::CiteInput{"k" + std::to_string(rng() % entries), std::nullopt, std::nullopt});
            if (rng() % 4 == 0) citation.back().locator = std::to_string(1 + rng() % 300);
        }
        cites += n;
        citations.push_back(std::move(citation));
    }
    return citations;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessel;
    (void)style::bundled_locales();  // decoded once per process, not part of a render

    auto load = [](std::size_t n) {
        auto loaded = library::parse_library(generate_bibtex(n), "bib", true, false);
        if (!loaded) {
            std::fprintf(stderr, "library: %s\n", loaded.error().c_str());
            std::exit(1);
        }
        return std::move(loaded->library);
    };
    const types::Library large = load(10'000);
    const types::Library small = load(1'000);
    std::printf("library: %zu entries (and %zu for the scaling figure)\n", large.size(), small.size());

    // 10,000 citations of one to three cites, keys drawn uniformly.
    std::size_t cites = 0;
    const std::vector<render::CitationCites> citations = make_citations(10'000, large.size(), cites);

    // "driver_bench STYLE [small] [cites|full]": one full bibliography of
    // that style (or the citations, or the full bibliography with its
    // outputs), for a profiler; "small" takes the library of 1,000 entries
    // (and 1,000 citations over it) to compare with.
    if (argc > 1) {
        auto style = style::load_bundled_style(argv[1]);
        if (!style) return 1;
        if (argc > 2 && std::string(argv[2]) == "small") {
            const render::DocumentData document{&small, *style, std::nullopt};
            if (argc > 3) {
                std::size_t small_cites = 0;
                return render::render_document(document, make_citations(1'000, small.size(), small_cites)) ? 0 : 1;
            }
            return render::run_citation_driver(document, {}, true, false) ? 0 : 1;
        }
        const render::DocumentData document{&large, *style, std::nullopt};
        // "driver_bench STYLE dump": the citations and the bibliography as
        // text and HTML, to compare the output of two builds.
        if (argc > 2 && std::string(argv[2]) == "dump") {
            auto out = render::render_document(document, citations);
            if (!out) return 1;
            for (const render::RenderedOutput& citation : out->citations)
                std::printf("%s\n%s\n", citation.text.c_str(), citation.html.c_str());
            std::printf("%s\n%s\n", out->bibliography.text.c_str(), out->bibliography.html.c_str());
            return 0;
        }
        // "driver_bench STYLE full dump": the full bibliography as text and
        // HTML.
        if (argc > 3 && std::string(argv[2]) == "full" && std::string(argv[3]) == "dump") {
            auto result = render::run_citation_driver(document, {}, true);
            if (!result) return 1;
            std::optional<std::vector<engine::BibliographyItem>> bib;
            if (result->bibliography) bib = std::move(result->bibliography->items);
            const render::RenderedOutput out = render::render_items_html(std::move(bib));
            std::printf("%s\n%s\n", out.text.c_str(), out.html.c_str());
            return 0;
        }
        // "driver_bench STYLE full": the full bibliography as
        // Document.full_bibliography renders it, outputs included.
        if (argc > 2 && std::string(argv[2]) == "full") return render::render_full_bibliography(document) ? 0 : 1;
        if (argc > 2) return render::render_document(document, citations) ? 0 : 1;
        return render::run_citation_driver(document, {}, true, false) ? 0 : 1;
    }

    const char* const styles[] = {"apa", "ieee", "chicago-author-date", "modern-language-association"};
    for (const char* name : styles) {
        auto style = style::load_bundled_style(name);
        if (!style) return 1;
        const render::DocumentData document{&large, *style, std::nullopt};
        const double seconds = full_bibliography_seconds(document);
        std::printf("full bibliography, %-28s %8.0f entries/s (target >= 20,000/s), %.3f s; %s\n", name,
                    static_cast<double>(large.size()) / seconds, seconds, load_text().c_str());
    }

    for (const char* name : styles) {
        auto style = style::load_bundled_style(name);
        if (!style) return 1;
        const render::DocumentData document{&large, *style, std::nullopt};
        const double seconds = best_of_three([&] {
            auto out = render::render_document(document, citations);
            if (!out) std::abort();
        });
        std::printf("10,000 citations, %-29s %8.0f cites/s (target >= 50,000/s), %zu cites in %.3f s; %s\n", name,
                    static_cast<double>(cites) / seconds, cites, seconds, load_text().c_str());
    }

    auto apa = style::load_bundled_style("apa");
    if (!apa) return 1;
    const double t_small = full_bibliography_seconds(render::DocumentData{&small, *apa, std::nullopt});
    const double t_large = full_bibliography_seconds(render::DocumentData{&large, *apa, std::nullopt});
    std::printf("scaling, apa full bibliography: 1,000 entries %.3f s, 10,000 entries %.3f s: %.1fx (target <= 11x); %s\n",
                t_small, t_large, t_large / t_small, load_text().c_str());
    return 0;
}
