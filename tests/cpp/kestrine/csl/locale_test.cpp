#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "kestrine/csl/locale.hpp"

namespace tessel::engine {
namespace {

using namespace testing;

// Names each candidate of the chain by where it came from.
std::string describe_chain(const ContextFixture& f, const LocaleData& data) {
    std::string out;
    for (const csl::Locale* locale : LocaleChain(data)) {
        if (!out.empty()) out += ' ';
        const bool inline_locale = locale >= f.style.locales.data() &&
                                   locale < f.style.locales.data() + f.style.locales.size();
        out += inline_locale ? "style:" : "file:";
        out += locale->lang ? *locale->lang : "-";
    }
    return out;
}

struct ChainCase {
    const char* request;  // "" for none
    const char* default_locale;  // "" for none
    const char* chain;
};

// Inline locales de, fr, bal and one without a language; files de-AT,
// de-DE, en-GB, en-US, sr-RS and bal-PK. Only existing candidates show.
const ChainCase chain_cases[] = {
    {"de-AT", "", "style:de style:- file:de-AT file:de-DE file:en-US"},
    {"de-DE", "", "style:de style:- file:de-DE file:en-US"},
    {"en-GB", "", "style:- file:en-GB file:en-US file:en-US"},
    {"sr-Latn-RS", "", "style:- file:sr-RS file:en-US"},
    {"bal-PK", "", "style:- file:bal-PK file:en-US"},
    {"", "fr-FR", "style:fr style:- file:en-US"},
    {"", "", "style:- file:en-US file:en-US"},
    {"haw", "", "style:- file:en-US"},
};

ContextFixture chain_fixture() {
    ContextFixture f;
    for (const char* lang : {"de", "fr", "bal"}) f.style.locales.push_back(locale(lang));
    f.style.locales.push_back(locale(std::nullopt));
    for (const char* lang : {"de-AT", "de-DE", "en-GB", "en-US", "sr-RS", "bal-PK"}) f.files.push_back(locale(lang));
    return f;
}

TEST(LocaleChain, CandidatesInOrder) {
    ContextFixture f = chain_fixture();
    for (const ChainCase& c : chain_cases) {
        SCOPED_TRACE(std::string(c.request) + "/" + c.default_locale);
        f.style.default_locale.reset();
        if (*c.default_locale) f.style.default_locale = c.default_locale;
        LocaleData data = f.data();
        if (*c.request) data.locale = c.request;
        EXPECT_EQ(describe_chain(f, data), c.chain);
    }
}

TEST(LocaleChain, CodeChoice) {
    ContextFixture f;
    LocaleData data = f.data();
    EXPECT_EQ(locale_code_choice(data), "en-US");
    f.style.default_locale = "fr-FR";
    EXPECT_EQ(locale_code_choice(data), "fr-FR");
    data.locale = "";  // taken as it is, also when empty
    EXPECT_EQ(locale_code_choice(data), "");
}

// The de-AT chain: each term is defined at one more level than the one
// before, so each row shows which candidate answered.
TEST(LookupLocaleTerm, DeAtFallsThroughTheChain) {
    ContextFixture f;
    f.style.locales.push_back(locale("de", {term(csl::Term::And, "und (inline de)")}));
    f.style.locales.push_back(
        locale(std::nullopt, {term(csl::Term::And, "and (inline)"), term(csl::Term::EtAl, "u. a. (inline)")}));
    f.files.push_back(locale("de-AT", {term(csl::Term::EtAl, "file de-AT"), term(csl::Term::In, "in (de-AT)")}));
    f.files.push_back(locale("de-DE", {term(csl::Term::In, "file de-DE"), term(csl::Term::Circa, "ca. (de-DE)")}));
    f.files.push_back(locale("en-US", {term(csl::Term::Circa, "file en-US"), term(csl::Term::Ibid, "ibid.")}));
    LocaleData data = f.data();
    data.locale = "de-AT";
    const std::pair<csl::Term, const char*> rows[] = {
        {csl::Term::And, "und (inline de)"}, {csl::Term::EtAl, "u. a. (inline)"}, {csl::Term::In, "in (de-AT)"},
        {csl::Term::Circa, "ca. (de-DE)"},   {csl::Term::Ibid, "ibid."},
    };
    for (auto [t, expected] : rows) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(lookup_locale_term(data, std::nullopt, t, csl::TermForm::Long, false), expected);
    }
    EXPECT_EQ(lookup_locale_term(data, std::nullopt, csl::Term::Accessed, csl::TermForm::Long, false), std::nullopt);
}

TEST(LookupLocaleTerm, FormsFallBackAndFirstRecordDecides) {
    ContextFixture f;
    csl::LocaleTerm editor = term(csl::Term::Editor, "editor");
    editor.multiple = "editors";
    csl::LocaleTerm single_only = term(csl::Term::Page, "page");
    f.files.push_back(locale("de-DE", {editor, single_only, term(csl::Term::Chapter, "ch.", csl::TermForm::Short)}));
    csl::LocaleTerm plural_page = term(csl::Term::Page, "p.");
    plural_page.multiple = "pp.";
    f.files.push_back(locale("en-US", {plural_page, term(csl::Term::Chapter, "chapter")}));
    LocaleData data = f.data();
    data.locale = "de-DE";
    struct Row {
        csl::Term term;
        csl::TermForm form;
        bool plural;
        std::optional<std::string_view> expected;
    };
    const Row rows[] = {
        {csl::Term::Editor, csl::TermForm::Short, false, "editor"},       // short falls back to long
        {csl::Term::Editor, csl::TermForm::VerbShort, true, "editors"},   // verb-short, verb, long
        {csl::Term::Chapter, csl::TermForm::Symbol, false, "ch."},        // symbol falls back to short
        {csl::Term::Chapter, csl::TermForm::Long, false, "chapter"},
        {csl::Term::Page, csl::TermForm::Long, true, std::nullopt},       // no plural; en-US never asked
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(csl::name_of(r.term)) + " " + std::string(csl::name_of(r.form)));
        EXPECT_EQ(lookup_locale_term(data, std::nullopt, r.term, r.form, r.plural), r.expected);
    }
}

// The table answers every term, form and number as a walk of the chain
// does: the first candidate with a record in the form decides, the first
// record of a locale wins, and a form no candidate has falls back.
TEST(LocaleTable, AnswersAsTheChainWalk) {
    ContextFixture f = chain_fixture();
    f.style.locales[0].terms = {term(csl::Term::Editor, "Hrsg.", csl::TermForm::Short),
                                term(csl::Term::Editor, "Hg.", csl::TermForm::Short)};
    csl::LocaleTerm no_text = term(csl::Term::Page, "");
    no_text.single.reset();
    f.files[0].terms = {no_text, term(csl::Term::Chapter, "Kap.", csl::TermForm::Symbol)};
    csl::LocaleTerm page = term(csl::Term::Page, "page");
    page.multiple = "pages";
    f.files[3].terms = {page, term(csl::Term::Editor, "editor"), term(csl::Term::Editor, "ed.", csl::TermForm::Verb),
                        term(csl::Term::Chapter, "chapter"), term(csl::Term::Chapter, "ch.", csl::TermForm::Short)};
    const csl::TermForm fallback[] = {csl::TermForm::Long, csl::TermForm::Long, csl::TermForm::Long,
                                      csl::TermForm::Verb, csl::TermForm::Short};
    for (const char* code : {"de-AT", "en-GB", "haw"}) {
        SCOPED_TRACE(code);
        LocaleData data = f.data();
        data.locale = code;
        const LocaleTable table(data);
        const LocaleChain chain(data);
        for (std::size_t t = 0; t < csl::term_count; ++t)
            for (std::size_t start = 0; start < std::size(fallback); ++start) {
                const auto term = static_cast<csl::Term>(t);
                const csl::LocaleTerm* walked = nullptr;
                for (auto form = static_cast<csl::TermForm>(start); !walked;) {
                    for (const csl::Locale* locale : chain)
                        if ((walked = locale->find_term(term, form))) break;
                    if (form == csl::TermForm::Long) break;
                    form = fallback[std::size_t(form)];
                }
                EXPECT_EQ(table.term(term, static_cast<csl::TermForm>(start)), walked);
            }
        EXPECT_EQ(lookup_locale_term(table, std::nullopt, csl::Term::Page, csl::TermForm::Short, true),
                  std::string_view(code) == "de-AT" ? std::nullopt : std::optional<std::string_view>("pages"));
    }
}

TEST(LookupLocaleTerm, LocatorLabelFollowsTheCiteLocator) {
    ContextFixture f;
    f.files.push_back(locale("en-US", {term(csl::Term::Page, "page"), term(csl::Term::Chapter, "chapter")}));
    const csl::Term locator_term = csl::term_of(csl::NumberVariable::Locator);
    EXPECT_EQ(lookup_locale_term(f.data(), csl::Locator::Page, locator_term, csl::TermForm::Long, false), "page");
    EXPECT_EQ(lookup_locale_term(f.data(), csl::Locator::Chapter, locator_term, csl::TermForm::Long, false),
              "chapter");
    EXPECT_EQ(lookup_locale_term(f.data(), std::nullopt, locator_term, csl::TermForm::Long, false), std::nullopt);
    f.files.back().terms.push_back(term(locator_term, "locator"));
    EXPECT_EQ(lookup_locale_term(f.data(), std::nullopt, locator_term, csl::TermForm::Long, false), "locator");

    CiteInfo cite;
    cite.locator = CiteLocator{csl::Locator::Page, "4"};
    RenderContext ctx = f.context(cite);
    EXPECT_EQ(lookup_locale_term(ctx, locator_term, csl::TermForm::Long, false), "page");
}

TEST(LookupPunctuationInQuote, FirstCandidateThatSetsItDecides) {
    ContextFixture f;
    f.files.push_back(locale("en-US", {}, true));
    EXPECT_TRUE(lookup_punctuation_in_quote(f.data()));
    f.style.locales.push_back(locale("en-US", {}, false));
    EXPECT_FALSE(lookup_punctuation_in_quote(f.data()));
    f.style.locales.front().options->punctuation_in_quote.reset();  // options without the flag pass on
    EXPECT_TRUE(lookup_punctuation_in_quote(f.data()));
    ContextFixture none;
    EXPECT_FALSE(lookup_punctuation_in_quote(none.data()));
}

TEST(CollectOrdinalTerms, FirstNonEmptySet) {
    ContextFixture f;
    f.style.locales.push_back(locale(std::nullopt, {term(csl::Term::And, "and")}));
    f.files.push_back(locale("en-US", {term(csl::Term::Ordinal, "th"), term(csl::ordinal_term(1), "st")}));
    auto terms = collect_ordinal_terms(f.data());
    ASSERT_TRUE(terms);
    EXPECT_EQ(terms->records().size(), 2u);
    ContextFixture none;
    EXPECT_FALSE(collect_ordinal_terms(none.data()));
}

TEST(LookupTermEquivalent, LongRecordAlongTheChain) {
    ContextFixture f;
    csl::LocaleTerm edition = term(csl::Term::Edition, "Auflage");
    edition.gender = csl::Gender::Feminine;
    f.files.push_back(locale("en-US", {term(csl::Term::Edition, "ed.", csl::TermForm::Short), edition}));
    const csl::LocaleTerm* found = lookup_term_equivalent(f.data(), csl::Term::Edition);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->gender, csl::Gender::Feminine);
    EXPECT_EQ(lookup_term_equivalent(f.data(), csl::Term::Issue), nullptr);
}

}  // namespace
}  // namespace tessel::engine
