/*
 * Checks that bundled styles load through a cache keyed by the name lowered in ASCII only, so
 * spellings that differ in letter case get one shared parsed style while distinct names get
 * separate objects. XML styles are parsed fresh on every call and never stored. Failures carry a
 * kind, a detail and an exact message; failed lookups are not remembered, so they fail again the
 * same way. A poisoned StyleCache refuses every later load but leaves earlier handles usable, and
 * racing loads of one name under mixed case must agree.
 */
#include "style/cache.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/csl/read.hpp"

namespace tessel::style {
namespace {

// Unwraps a result that the test expects to succeed. On failure it records a non-fatal failure
// with the error text and returns an empty SharedStyle, so the caller's ASSERT_TRUE ends the test
// before anything is dereferenced.
SharedStyle loaded(Result<SharedStyle, StyleLoadError> result) {
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
    return result.ok() ? result.value() : SharedStyle();
}

// Equal get() pointers show that all three spellings reach one cache slot: the second and third
// calls return the object stored by the first.
TEST(StyleCache, NamesThatDifferInAsciiCaseShareOneStyle) {
    SharedStyle first = loaded(load_bundled_style("APA"));
    SharedStyle second = loaded(load_bundled_style("Apa"));
    SharedStyle third = loaded(load_bundled_style("apa"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.get(), third.get());
    EXPECT_EQ(first->info.title.value, "APA Style 7th edition");
}

// The key is the name itself, not the style it resolves to: both names parse to styles that
// compare equal by value, yet each is stored apart.
TEST(StyleCache, EachNameIsItsOwnKey) {
    SharedStyle short_name = loaded(load_bundled_style("apa"));
    SharedStyle long_name = loaded(load_bundled_style("american-psychological-association"));
    ASSERT_TRUE(short_name && long_name);
    EXPECT_NE(short_name.get(), long_name.get());
    EXPECT_EQ(*short_name, *long_name);
}

// One input with the exact message expected for it. For the XML cases, name holds the XML source.
struct ErrorCase {
    const char* name;
    const char* message;
};

const ErrorCase unknown_cases[] = {
    {"Foo", "unknown bundled style \"Foo\""},
    {"", "unknown bundled style \"\""},
    // Only A to Z are lowered: a capital Ü stays and the name is unknown.
    {"DEUTSCHE-GESELLSCHAFT-F\xC3\x9CR-PSYCHOLOGIE",
     "unknown bundled style \"DEUTSCHE-GESELLSCHAFT-F\xC3\x9CR-PSYCHOLOGIE\""},
    {"apa\n", "unknown bundled style \"apa\\n\""},
};

TEST(StyleCache, UnknownNamesCarryTheNameAsGiven) {
    for (const ErrorCase& c : unknown_cases) {
        SCOPED_TRACE(c.name);
        for (int attempt = 0; attempt < 2; ++attempt) {  // nothing is cached
            auto result = load_bundled_style(c.name);
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind, StyleLoadErrorKind::UnknownBundledStyle);
            // detail keeps the name byte for byte, trailing newline included, while the message
            // shows that newline escaped.
            EXPECT_EQ(result.error().detail, c.name);
            EXPECT_EQ(result.error().message(), c.message);
        }
    }
    // The same name written with lower-case letters loads, so the failure above comes only from
    // the non-ASCII capital not being lowered.
    EXPECT_TRUE(load_bundled_style("Deutsche-Gesellschaft-F\xC3\xBCr-Psychologie").ok());
}

// Reads as valid CSL, but its info links an independent parent, so the loaders treat it as a
// dependent style.
constexpr const char* dependent_xml = R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <info><title>Dependent</title><link href="http://www.zotero.org/styles/apa" rel="independent-parent"/></info>
</style>)";

// A minimal independent style with one citation layout and a title, just enough to parse.
constexpr const char* small_xml = R"(<style class="in-text" version="1.0"><info><title>Small</title></info>
  <citation><layout><text variable="title"/></layout></citation></style>)";

TEST(StyleCache, XmlStylesAreReadAnewAndNeverCached) {
    SharedStyle first = loaded(parse_style_xml(small_xml));
    SharedStyle second = loaded(parse_style_xml(small_xml));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->info.title.value, "Small");
}

// Covers a dependent style, a citation without a layout, text that is not XML, and two macros that
// call each other. parse_style_xml names the style "xml" in its messages.
const ErrorCase xml_cases[] = {
    {dependent_xml, "style \"xml\" is dependent and needs parent resolution"},
    {"<style class=\"in-text\"><info/><citation/></style>",
     "invalid CSL XML: Deserialization error occured at `citation.layout`"},
    {"not xml", "invalid CSL XML: Deserialization error occured at `.`"},
    {"<style class=\"in-text\"><info/><macro name=\"a\"><text macro=\"b\"/></macro><macro name=\"b\"><text "
     "macro=\"a\"/></macro><citation><layout/></citation></style>",
     "invalid CSL XML: macro calls itself: `a` -> `b` -> `a`"},
};

TEST(StyleCache, XmlFailures) {
    for (const ErrorCase& c : xml_cases) {
        SCOPED_TRACE(c.name);
        auto result = parse_style_xml(c.name);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message(), c.message);
    }
    auto dependent = parse_style_xml(dependent_xml);
    EXPECT_EQ(dependent.error().kind, StyleLoadErrorKind::DependentStyle);
    EXPECT_EQ(dependent.error().detail, "xml");
}

// The lower-level reader accepts a dependent style. independent_style_or_error then refuses it and
// puts the caller's name in the message where parse_style_xml would put "xml".
TEST(StyleCache, DependentStylesAreRefusedWithTheCallersName) {
    auto read = csl::read_style_xml(dependent_xml);
    ASSERT_TRUE(read.ok());
    auto result = independent_style_or_error(std::move(read.value()), "My Style");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "style \"My Style\" is dependent and needs parent resolution");
}

TEST(StyleCache, APoisonedCacheRefusesEveryLoad) {
    StyleCache cache;
    SharedStyle before = loaded(cache.load("ieee"));
    ASSERT_TRUE(before);
    cache.poison();
    // A name that does not exist also gets LockPoisoned, not UnknownBundledStyle, so the poison
    // check comes before any name lookup.
    for (const char* name : {"ieee", "IEEE", "apa", "no-such-style"}) {
        SCOPED_TRACE(name);
        auto result = cache.load(name);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, StyleLoadErrorKind::LockPoisoned);
        EXPECT_EQ(result.error().message(), "style cache lock is poisoned");
    }
    // Handles given out before stay valid; XML styles are unaffected.
    EXPECT_EQ(before->info.title.value, "IEEE Reference Guide version 11.29.2023");
    EXPECT_TRUE(parse_style_xml(small_xml).ok());
}

TEST(StyleCache, ConcurrentLoadsAgree) {
    StyleCache cache;
    constexpr int callers = 8;
    // The latch releases all eight threads together so their loads overlap. Odd-indexed threads
    // ask for the upper-case spelling.
    std::latch start(callers);
    std::vector<SharedStyle> seen(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            auto result = cache.load(i % 2 ? "NATURE" : "nature");
            if (result.ok()) seen[i] = result.value();
        });
    for (std::thread& t : threads) t.join();
    SharedStyle cached = loaded(cache.load("nature"));
    // The threads' results are compared only by value. Pointer identity is checked only after
    // every thread has joined.
    for (const SharedStyle& style : seen) {
        ASSERT_TRUE(style);
        EXPECT_EQ(*style, *cached);
    }
    // Once the races are over, every hit hands out the stored style.
    EXPECT_EQ(loaded(cache.load("Nature")).get(), cached.get());
}

}  // namespace
}  // namespace tessel::style
