// URLs parsed per second, over three sets: typical http(s) URLs as
// bibliographies hold them, the conformance inputs that need no base URL,
// and hosts that need IDNA processing. Each set is parsed in a loop for a
// fixed time; the best of several rounds is printed.
//
// Usage: url_bench [seconds per round]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "json_cases.hpp"
#include "platform/url/url.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const char* const typical_urls[] = {
    "https://doi.org/10.1145/3368089.3409747",
    "https://arxiv.org/abs/2106.09685",
    "http://www.example.com/",
    "https://en.wikipedia.org/wiki/Uniform_Resource_Identifier",
    "https://www.nature.com/articles/s41586-021-03819-2",
    "https://github.com/typst/typst/issues/1234#issuecomment-1563",
    "https://scholar.google.com/scholar?hl=en&as_sdt=0%2C5&q=url+parsing&btnG=",
    "http://dx.doi.org/10.1007/978-3-030-58452-8_13",
    "https://link.springer.com/chapter/10.1007/978-3-030-58452-8_13",
    "https://www.ncbi.nlm.nih.gov/pmc/articles/PMC7115242/",
    "https://api.example.org:8443/v2/items?id=42&sort=desc",
    "http://user:secret@intranet.example.net/reports/2023/q4.pdf",
    "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s",
    "https://dl.acm.org/doi/pdf/10.1145/3314221.3314632",
    "http://archive.org/details/texts",
    "https://www.jstor.org/stable/10.2307/1234567?seq=1#metadata_info_tab_contents",
    "https://example.com/path/to/some/deeply/nested/resource/index.html",
    "http://localhost:8080/api/v1/health",
    "https://openreview.net/forum?id=YicbFdNTTy",
    "https://proceedings.neurips.cc/paper/2020/file/1457c0d6bfcb4967418bfb8ac142f64a-Paper.pdf",
};

const char* const idna_urls[] = {
    "https://b\xC3\xBC" "cher.example/",
    "http://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/",
    "https://stra\xC3\x9F" "e.de/weg",
    "http://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/",
    "https://xn--bcher-kva.example/",
    "http://caf\xC3\xA9.fr/menu?lang=fr",
};

template <class F>
double best_rate(std::size_t per_pass, double seconds, F&& pass) {
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        std::size_t count = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            pass();
            count += per_pass;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < seconds);
        best = std::max(best, static_cast<double>(count) / elapsed);
    }
    return best;
}

double rate_of(const std::vector<std::string>& inputs, double seconds, std::size_t& sink) {
    return best_rate(inputs.size(), seconds, [&] {
        for (const std::string& input : inputs) {
            const auto url = tessel::url::parse(input);
            sink += url.ok() ? url->href().size() : 1;
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.4;

    std::string problem;
    const auto cases = tessel::url::testing::read_conformance_file("urltestdata.json", &problem);
    if (!cases) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    std::vector<std::string> conformance;
    for (const auto& c : *cases)
        if (!c.get("base")) conformance.push_back(c.get("input").value_or(""));

    const std::vector<std::string> typical(std::begin(typical_urls), std::end(typical_urls));
    const std::vector<std::string> idna(std::begin(idna_urls), std::end(idna_urls));

    std::size_t sink = 0;
    const double typical_rate = rate_of(typical, seconds, sink);
    const double conformance_rate = rate_of(conformance, seconds, sink);
    const double idna_rate = rate_of(idna, seconds, sink);

    std::printf("typical http(s) URLs:     %6.2f million URLs/s  (target >= 2)\n", typical_rate / 1e6);
    std::printf("conformance inputs (%zu): %6.2f million URLs/s\n", conformance.size(), conformance_rate / 1e6);
    std::printf("internationalised hosts:  %6.2f million URLs/s\n", idna_rate / 1e6);
    return sink == 42 ? 2 : 0;
}
