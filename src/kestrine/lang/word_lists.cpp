// The word tables of the word rules, kept in byte order (checked at compile
// time, with no duplicates) and looked up through hash sets.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "kestrine/lang/case_folder.hpp"

namespace tessel::lang {
namespace {

// Lowered in titles. The single letters lower the letter of contractions
// such as "'s" and "'n'": the apostrophe is not part of a word's key.
constexpr std::array<std::string_view, 50> minor_words = {
    "A", "Above", "Across", "Against", "Among", "An", "And", "Around", "As", "At", "Behind",
    "Below", "Beneath", "Beside", "Between", "But", "By", "Down", "During", "For", "From",
    "Front", "In", "Inside", "Into", "M", "N", "Near", "Nor", "Of", "On", "Onto", "Or", "Over",
    "S", "Since", "So", "T", "The", "Till", "To", "Toward", "Under", "Underneath", "Until",
    "Up", "Via", "With", "Within", "Yet",
};

// Raised in sentences: places, nationalities and languages, months, week
// days, a few titles and "i".
constexpr std::array<std::string_view, 416> proper_nouns = {
    "ababa", "abidjan", "addis", "afghanistan", "africa", "african", "ahmedabad", "aires",
    "albania", "alexandria", "algeria", "algiers", "america", "american", "amsterdam",
    "andorra", "angeles", "angola", "antigua", "april", "arab", "arabia", "argentina",
    "armenia", "asia", "asian", "athens", "atlanta", "august", "australia", "australian",
    "austria", "azerbaijan", "baghdad", "bahamas", "bahrain", "bangalore", "bangkok",
    "bangladesh", "bangladeshi", "barbados", "barbuda", "barcelona", "beijing", "belarus",
    "belgium", "belize", "belo", "benin", "berlin", "bernardino", "bhutan", "birmingham",
    "bissau", "bogotá", "bolivia", "bonn", "bosnia", "boston", "botswana", "brasília", "brazil",
    "brazilian", "british", "brunei", "brussels", "bucharest", "budapest", "buenos", "bulgaria",
    "burma", "burundi", "cairo", "cambodia", "cameroon", "canada", "casablanca", "chad",
    "chengdu", "chennai", "chi", "chicago", "chile", "china", "chinese", "chongqing", "cologne",
    "colombia", "comoros", "congo", "congolese", "copenhagen", "croatia", "cuba", "cyprus",
    "czech", "czechia", "côte", "dakar", "dalian", "dallas", "dar", "december", "delhi",
    "denmark", "detroit", "dhaka", "djibouti", "dominica", "dominican", "dongguan", "douala",
    "dr", "dublin", "durban", "ecuador", "egypt", "egyptian", "el", "emirates", "england",
    "english", "equatorial", "eritrea", "estonia", "eswatini", "ethiopia", "ethiopian",
    "europe", "european", "february", "fiji", "filipino", "finland", "fortaleza", "foshan",
    "france", "francisco", "frankfurt", "french", "friday", "fukuoka", "gabon", "gambia",
    "georgia", "german", "germany", "ghana", "greece", "grenada", "grenadines", "guadalajara",
    "guangzhou", "guatemala", "guinea", "guyana", "hague", "haiti", "hamburg", "hangzhou",
    "hanoi", "harbin", "herzegovina", "ho", "holy", "honduras", "hong", "horizonte", "houston",
    "hungary", "hyderabad", "i", "ibadan", "iceland", "india", "indian", "indonesia",
    "indonesian", "iran", "iranian", "iraq", "ireland", "irish", "islands", "israel",
    "istanbul", "italian", "italy", "jakarta", "jamaica", "janeiro", "january", "japan",
    "japanese", "jinan", "jinjiang", "johannesburg", "jordan", "july", "june", "kano",
    "karachi", "kazakhstan", "kenya", "khartoum", "kiev", "kingdom", "kinshasa", "kiribati",
    "kitts", "kobe", "kolkata", "kong", "korea", "kuala", "kuwait", "kyoto", "kyrgyzstan",
    "lagos", "lahore", "lanka", "laos", "latvia", "lebanon", "leone", "lesotho", "liberia",
    "libya", "liechtenstein", "lima", "lisbon", "lithuania", "london", "los", "luanda", "lucia",
    "lumpur", "luxembourg", "lyon", "macedonia", "madagascar", "madrid", "malawi", "malaysia",
    "maldives", "mali", "malta", "manchester", "manila", "march", "marino", "marseille",
    "mauritania", "mauritius", "may", "medellín", "mexican", "mexico", "miami", "micronesia",
    "milan", "minh", "mogadishu", "moldova", "monaco", "monday", "mongolia", "montenegro",
    "monterrey", "montreal", "morocco", "moscow", "mozambique", "mr", "mrs", "mumbai", "munich",
    "myanmar", "nagoya", "nairobi", "namibia", "nanjing", "naples", "nauru", "nepal",
    "netherlands", "nevis", "nicaragua", "niger", "nigeria", "nigerian", "norway", "november",
    "oakland", "october", "oman", "osaka", "ouagadougou", "pakistan", "pakistani", "palau",
    "palestine", "panama", "papua", "paraguay", "paris", "paulo", "peru", "petersburg",
    "philadelphia", "philippines", "phoenix", "poland", "portugal", "prague", "pune", "qatar",
    "qingdao", "quanzhou", "recife", "republic", "rio", "riverside", "riyadh", "romania",
    "rome", "rotterdam", "ruhr", "russia", "russian", "rwanda", "saint", "salaam", "salvador",
    "samoa", "san", "santiago", "sao", "saturday", "saudi", "seattle", "senegal", "seoul",
    "september", "serbia", "seychelles", "shanghai", "shenyang", "shenzhen", "shishi", "sierra",
    "singapore", "slovakia", "slovenia", "sofia", "solomon", "somalia", "spain", "sri",
    "states", "stockholm", "sudan", "sunday", "surat", "suriname", "suzhou", "swaziland",
    "sweden", "switzerland", "syria", "são", "tajikistan", "tanzania", "tanzanian", "tehran",
    "thai", "thailand", "thursday", "tianjin", "tobago", "togo", "tokyo", "tome", "tonga",
    "toronto", "trinidad", "tuesday", "tunisia", "turin", "turkey", "turkish", "turkmenistan",
    "tuvalu", "uganda", "uk", "ukraine", "united", "uruguay", "us", "usa", "uzbekistan",
    "vanuatu", "venezuela", "vienna", "vietnam", "vietnamese", "vincent", "warsaw",
    "washington", "wednesday", "wuhan", "yangon", "yemen", "york", "zambia", "zimbabwe",
};

// Kept in lower case in titles before a capitalised word ("Ludwig van
// Beethoven"): the particles of the person model that are no English word.
constexpr std::array<std::string_view, 23> title_particles = {
    "da", "das", "de", "degli", "dei", "del", "della", "delle", "dello", "der", "des", "di",
    "dos", "du", "la", "le", "ter", "van", "vom", "von", "zu", "zum", "zur",
};

static_assert(std::ranges::is_sorted(minor_words) && std::ranges::adjacent_find(minor_words) == minor_words.end());
static_assert(std::ranges::is_sorted(proper_nouns) && std::ranges::adjacent_find(proper_nouns) == proper_nouns.end());
static_assert(std::ranges::is_sorted(title_particles) &&
              std::ranges::adjacent_find(title_particles) == title_particles.end());

// An open-addressing hash set over a word table, built at compile time: a
// lookup hashes the word once and compares with about one candidate, which
// matters because every word of a title or sentence is looked up.
constexpr std::uint32_t hash_word(std::string_view word) noexcept {
    std::uint32_t h = 2166136261u;
    for (char c : word) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

template <std::size_t N, std::size_t Slots>
struct WordSet {
    static_assert((Slots & (Slots - 1)) == 0 && Slots >= 2 * N);
    const std::array<std::string_view, N>* table;
    std::array<std::uint16_t, Slots> slots{};  // index + 1 into the table; 0 is empty
    // Bit (first byte & 63) of first_bytes[length] is set when some word of
    // that length starts with such a byte: most words fail this one test.
    std::array<std::uint64_t, 64> first_bytes{};

    constexpr explicit WordSet(const std::array<std::string_view, N>& words) : table(&words) {
        for (std::size_t i = 0; i < N; ++i) {
            std::size_t slot = hash_word(words[i]) & (Slots - 1);
            while (slots[slot] != 0) slot = (slot + 1) & (Slots - 1);
            slots[slot] = static_cast<std::uint16_t>(i + 1);
            first_bytes[words[i].size()] |= std::uint64_t{1} << (static_cast<unsigned char>(words[i][0]) & 63);
        }
    }

    bool contains(std::string_view word) const noexcept {
        if (word.empty() || word.size() >= first_bytes.size()) return false;
        if (!((first_bytes[word.size()] >> (static_cast<unsigned char>(word[0]) & 63)) & 1)) return false;
        for (std::size_t slot = hash_word(word) & (Slots - 1);; slot = (slot + 1) & (Slots - 1)) {
            if (slots[slot] == 0) return false;
            const std::string_view candidate = (*table)[slots[slot] - 1];
            if (candidate.size() == word.size() && std::equal(candidate.begin(), candidate.end(), word.begin()))
                return true;
        }
    }
};

constexpr WordSet<minor_words.size(), 128> minor_set(minor_words);
constexpr WordSet<proper_nouns.size(), 1024> proper_set(proper_nouns);
constexpr WordSet<title_particles.size(), 64> particle_set(title_particles);

}  // namespace

bool is_minor_word(std::string_view word) noexcept { return minor_set.contains(word); }
bool is_proper_noun(std::string_view word) noexcept { return proper_set.contains(word); }
bool is_title_particle(std::string_view word) noexcept { return particle_set.contains(word); }
std::size_t minor_word_count() noexcept { return minor_words.size(); }
std::size_t proper_noun_count() noexcept { return proper_nouns.size(); }

}  // namespace tessel::lang
