#include "platform/csl/taxonomy.hpp"

#include "platform/base/internal_error.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tessel::csl {
namespace {

// Every enumerator's name parses back to it, and names are unique within a
// kind: the tables cannot drift out of step with the enumerations.
template <class E, class Parse>
void expect_round_trip(std::size_t count, Parse&& parse) {
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < count; ++i) {
        E value = E(i);
        std::string_view name = name_of(value);
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(seen.insert(name).second);
        EXPECT_EQ(parse(name), value);
    }
}

TEST(CslTaxonomy, NamesRoundTrip) {
    expect_round_trip<StandardVariable>(standard_variable_count, parse_standard_variable);
    expect_round_trip<NumberVariable>(number_variable_count, parse_number_variable);
    expect_round_trip<DateVariable>(date_variable_count, parse_date_variable);
    expect_round_trip<NameVariable>(name_variable_count, parse_name_variable);
    expect_round_trip<ItemType>(item_type_count, parse_item_type);
    expect_round_trip<Locator>(locator_count, parse_locator);
    expect_round_trip<Term>(term_count, parse_term);
}

struct OrderCase {
    std::string_view name;
    std::size_t index;
    std::size_t (*lookup)(std::string_view);
};

template <class E, std::optional<E> (*Parse)(std::string_view)>
std::size_t index_of(std::string_view name) {
    std::optional<E> value = Parse(name);
    return value ? std::size_t(*value) : std::size_t(-1);
}

// The indices the engine stores, at the ends and at a few inner places.
const OrderCase order_cases[] = {
    {"abstract", 0, index_of<StandardVariable, parse_standard_variable>},
    {"archive_collection", 3, index_of<StandardVariable, parse_standard_variable>},
    {"DOI", 15, index_of<StandardVariable, parse_standard_variable>},
    {"year-suffix", 46, index_of<StandardVariable, parse_standard_variable>},
    {"chapter-number", 0, index_of<NumberVariable, parse_number_variable>},
    {"locator", 6, index_of<NumberVariable, parse_number_variable>},
    {"volume", 16, index_of<NumberVariable, parse_number_variable>},
    {"accessed", 0, index_of<DateVariable, parse_date_variable>},
    {"submitted", 5, index_of<DateVariable, parse_date_variable>},
    {"author", 0, index_of<NameVariable, parse_name_variable>},
    {"editor-translator", 11, index_of<NameVariable, parse_name_variable>},
    {"translator", 26, index_of<NameVariable, parse_name_variable>},
    {"article", 0, index_of<ItemType, parse_item_type>},
    {"legal_case", 20, index_of<ItemType, parse_item_type>},
    {"webpage", 44, index_of<ItemType, parse_item_type>},
    {"act", 0, index_of<Locator, parse_locator>},
    {"sub-verbo", 21, index_of<Locator, parse_locator>},
    {"title", 25, index_of<Locator, parse_locator>},
    {"title-locator", 26, index_of<Locator, parse_locator>},
    {"volume", 28, index_of<Locator, parse_locator>},
};

TEST(CslTaxonomy, EnumerationsKeepTheirOrder) {
    EXPECT_EQ(standard_variable_count, 47u);
    EXPECT_EQ(number_variable_count, 17u);
    EXPECT_EQ(date_variable_count, 6u);
    EXPECT_EQ(name_variable_count, 27u);
    EXPECT_EQ(item_type_count, 45u);
    EXPECT_EQ(locator_count, 29u);
    for (const OrderCase& c : order_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lookup(c.name), c.index);
    }
}

TEST(CslTaxonomy, ParsesAliasesAndRefusesNearMisses) {
    EXPECT_EQ(parse_name_variable("editortranslator"), NameVariable::EditorTranslator);
    EXPECT_EQ(parse_number_variable("printing"), NumberVariable::PrintingNumber);
    EXPECT_EQ(parse_locator("sub verbo"), Locator::SubVerbo);
    EXPECT_EQ(parse_term("sub verbo"), Term::SubVerbo);
    EXPECT_EQ(parse_term("printing"), Term::PrintingNumber);
    // The role term and the variable term stay two terms.
    EXPECT_NE(parse_term("editortranslator"), parse_term("editor-translator"));
    for (std::string_view miss : {"Title", "doi", "title ", "", "page-range", "ordinal-100", "month-13"}) {
        SCOPED_TRACE(std::string(miss));
        EXPECT_FALSE(parse_standard_variable(miss));
        EXPECT_FALSE(parse_term(miss));
    }
}

TEST(CslTaxonomy, VariablesOfEveryKind) {
    EXPECT_EQ(parse_variable("page"), Variable::page());
    EXPECT_EQ(parse_variable("title"), Variable::standard(StandardVariable::Title));
    EXPECT_EQ(parse_variable("issue"), Variable::number(NumberVariable::Issue));
    EXPECT_EQ(parse_variable("issued"), Variable::date(DateVariable::Issued));
    EXPECT_EQ(parse_variable("editortranslator"), Variable::name(NameVariable::EditorTranslator));
    EXPECT_EQ(name_of(Variable::page()), "page");
    EXPECT_EQ(Variable::page().kind, VariableKind::Page);
    EXPECT_EQ(int(VariableKind::Name), 4);
    EXPECT_EQ(Variable::number(NumberVariable::Locator).as_number(), NumberVariable::Locator);
    EXPECT_FALSE(Variable::number(NumberVariable::Locator).as_standard());
}

TEST(CslTaxonomy, TermsNamedAfterOtherVocabularies) {
    // One term per name: the locator and the variable "page" share it.
    EXPECT_EQ(term_of(Locator::Page), page_term());
    EXPECT_EQ(term_of(Locator::Issue), term_of(NumberVariable::Issue));
    EXPECT_EQ(term_of(Locator::Book), term_of(ItemType::Book));
    EXPECT_EQ(name_of(term_of(NumberVariable::Locator)), "locator");
    EXPECT_EQ(name_of(term_of(NameVariable::EditorTranslator)), "editor-translator");
    EXPECT_EQ(name_of(term_of(ItemType::PersonalCommunication)), "personal_communication");
    EXPECT_EQ(name_of(Term::PersonalCommunication), "personal-communication");
}

TEST(CslTaxonomy, RangeTerms) {
    EXPECT_EQ(name_of(ordinal_term(0)), "ordinal-00");
    EXPECT_EQ(name_of(ordinal_term(99)), "ordinal-99");
    EXPECT_EQ(name_of(long_ordinal_term(1)), "long-ordinal-01");
    EXPECT_EQ(name_of(long_ordinal_term(10)), "long-ordinal-10");
    EXPECT_EQ(name_of(month_term(12)), "month-12");
    EXPECT_EQ(name_of(season_term(4)), "season-04");
    EXPECT_EQ(ordinal_term_number(ordinal_term(42)), 42u);
    EXPECT_FALSE(ordinal_term_number(Term::Ordinal));
    EXPECT_EQ(long_ordinal_term_number(long_ordinal_term(3)), 3u);
    EXPECT_FALSE(long_ordinal_term_number(ordinal_term(3)));
    EXPECT_THROW(ordinal_term(100), InternalError);
    EXPECT_THROW(month_term(0), InternalError);
}

}  // namespace
}  // namespace tessel::csl
