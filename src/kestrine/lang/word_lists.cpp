// The word tables of the word rules. Both are kept in byte order so that a
// lookup is one binary search with plain byte comparison.
#include <algorithm>
#include <array>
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

static_assert(std::ranges::is_sorted(minor_words) && std::ranges::adjacent_find(minor_words) == minor_words.end());
static_assert(std::ranges::is_sorted(proper_nouns) && std::ranges::adjacent_find(proper_nouns) == proper_nouns.end());

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view word) noexcept {
    return std::ranges::binary_search(table, word);
}

}  // namespace

bool is_minor_word(std::string_view word) noexcept { return contains(minor_words, word); }
bool is_proper_noun(std::string_view word) noexcept { return contains(proper_nouns, word); }
std::size_t minor_word_count() noexcept { return minor_words.size(); }
std::size_t proper_noun_count() noexcept { return proper_nouns.size(); }

}  // namespace tessel::lang
