#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "platform/collate/collate.hpp"

namespace tessel::collate {
namespace {

// The words sorted by a collator, joined by spaces.
std::string sorted(std::string_view code, std::vector<std::string> words) {
    const auto collator = Collator::for_locale(code);
    std::stable_sort(words.begin(), words.end(),
                     [&](const std::string& a, const std::string& b) { return collator->compare(a, b) < 0; });
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

struct SortCase {
    std::string_view code;
    std::string_view order;
};

const std::vector<std::string> words = {"Zebra", "Ärger", "Affe", "B", "apfel", "10", "9", "é", "z", "A", "a"};

constexpr SortCase sort_cases[] = {
    // Ä beside A, before B; lower case first by default.
    {"de-DE", "10 9 a A Affe apfel Ärger B é z Zebra"},
    // Phonebook: Ä counts as Ae, before Af.
    {"de-DE-u-co-phonebk", "10 9 a A Ärger Affe apfel B é z Zebra"},
    {"de-u-kn", "9 10 a A Affe apfel Ärger B é z Zebra"},
    {"en-u-kf-upper", "10 9 A a Affe apfel Ärger B é z Zebra"},
    {"en-u-kn-true-kf-upper", "9 10 A a Affe apfel Ärger B é z Zebra"},
    {"en-u-kn-false", "10 9 a A Affe apfel Ärger B é z Zebra"},
    {"en-u-kn-maybe", "10 9 a A Affe apfel Ärger B é z Zebra"},  // unknown value: default
    {"en-u-co-nosuch", "10 9 a A Affe apfel Ärger B é z Zebra"},  // unknown type: default
    {"german", "10 9 a A Affe apfel Ärger B é z Zebra"},          // a valid, unknown language
    {"sv", "10 9 a A Affe apfel B é z Zebra Ärger"},  // Swedish sorts Ä after Z
    {"und", "10 9 a A Affe apfel Ärger B é z Zebra"},
    // Not valid locale identifiers: UTF-8 byte order.
    {"", "10 9 A Affe B Zebra a apfel z Ärger é"},
    {"de_DE.UTF-8", "10 9 A Affe B Zebra a apfel z Ärger é"},
    {"d", "10 9 A Affe B Zebra a apfel z Ärger é"},
    {"en-u-co-nosuchtype", "10 9 A Affe B Zebra a apfel z Ärger é"},  // a type subtag of 10 letters
    {"de-DE-u", "10 9 A Affe B Zebra a apfel z Ärger é"},
    {"en-US-x", "10 9 A Affe B Zebra a apfel z Ärger é"},
};

TEST(Collator, OrdersByLocale) {
    for (const auto& c : sort_cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(sorted(c.code, words), c.order);
    }
}

TEST(Collator, ByteOrderFallback) {
    const auto bytes = Collator::for_locale("not a locale");
    EXPECT_TRUE(bytes->is_byte_order());
    EXPECT_FALSE(Collator::for_locale("de-DE")->is_byte_order());
    EXPECT_EQ(bytes->compare("z", "é"), std::weak_ordering::less);
    EXPECT_EQ(bytes->compare("ab", "abc"), std::weak_ordering::less);
    EXPECT_EQ(bytes->compare("abc", "abc"), std::weak_ordering::equivalent);
    EXPECT_EQ(bytes->sort_key("é"), "é");
    EXPECT_EQ(collate_texts("z", "é", "x-invalid-"), std::weak_ordering::less);
    EXPECT_EQ(collate_texts("z", "é", "fr"), std::weak_ordering::greater);
}

TEST(Collator, CachedPerCode) {
    EXPECT_EQ(Collator::for_locale("de-DE").get(), Collator::for_locale("de-DE").get());
    EXPECT_NE(Collator::for_locale("de-DE").get(), Collator::for_locale("de-AT").get());
}

TEST(Collator, EquivalentTextsAndIllFormedInput) {
    const auto root = Collator::for_locale("en");
    // Canonically equivalent spellings collate equal.
    EXPECT_EQ(root->compare("e\xCC\x81", "é"), std::weak_ordering::equivalent);
    EXPECT_EQ(root->sort_key("e\xCC\x81"), root->sort_key("é"));
    // An ill-formed byte counts as U+FFFD, whichever byte it was.
    EXPECT_EQ(root->compare("a\xFF", "a\xFE"), std::weak_ordering::equivalent);
    EXPECT_EQ(root->compare("a\xFF", "a\xEF\xBF\xBD"), std::weak_ordering::equivalent);
    EXPECT_EQ(root->sort_key("a\xFF"), root->sort_key("a\xEF\xBF\xBD"));
}

// Oracle: sort keys order texts as compare does.
TEST(Collator, SortKeysAgreeWithCompare) {
    const std::vector<std::string> pool = {"", "a", "A", "ä", "b", "1", "10", "9", "-", " ", "ß", "ss", "中", "é", "e"};
    std::mt19937 rng(7);
    for (std::string_view code : {"de-DE", "en-u-kn-kf-upper", "sv", "ja", "bad code"}) {
        SCOPED_TRACE(code);
        const auto c = Collator::for_locale(code);
        for (int i = 0; i < 2000; ++i) {
            std::string a, b;
            for (int n = rng() % 4; n > 0; --n) a += pool[rng() % pool.size()];
            for (int n = rng() % 4; n > 0; --n) b += pool[rng() % pool.size()];
            const auto by_keys = c->sort_key(a).compare(c->sort_key(b)) <=> 0;
            ASSERT_EQ(c->compare(a, b), by_keys) << a << " / " << b;
        }
    }
}

TEST(Collator, SharedAcrossThreads) {
    const auto c = Collator::for_locale("de-DE-u-kn");
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (c->compare("Ärger " + std::to_string(i), "B") >= 0) ++failures[t];
                if (c->sort_key("item " + std::to_string(i)).empty()) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tessel::collate
