#include "platform/csl/read.hpp"

#include <gtest/gtest.h>

#include <string>

#include "dump.hpp"

namespace tessel::csl {
namespace {

using testing::dump;

// A style whose one macro holds `body`.
std::string style_with_macro(const std::string& body) {
    return "<style class=\"in-text\" version=\"1.0\"><info><title>T</title></info>"
           "<macro name=\"m\">" + body + "</macro><citation><layout/></citation></style>";
}

const IndependentStyle& independent(const Result<Style, ReadError>& read) {
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message() + " / " + read.error().reason);
    return std::get<IndependentStyle>(read.value());
}

struct ElementCase {
    const char* xml;
    const char* dump;
};

// Every rendering element with every attribute it takes.
constexpr ElementCase element_cases[] = {
    {R"~(<text variable="title"/>)~", "[text(var:title long)]"},
    {R"~(<text variable="container-title" form="short" font-style="italic" font-variant="small-caps" font-weight="bold" text-decoration="underline" vertical-align="sup" prefix="(" suffix=")" display="block" quotes="true" strip-periods="true" text-case="title"/>)~",
     R"~([text(var:container-title short fs=italic fv=small-caps fw=bold td=underline va=sup pre="(" suf=")" display=block quotes strip case=title)])~"},
    {R"~(<text variable="page"/><text variable="locator"/>)~", "[text(var:page long), text(var:locator long)]"},
    {R"~(<text macro="other"/>)~", "[text(macro:other)]"},
    {R"~(<text term="page" form="short" plural="true"/>)~", "[text(term:page short plural)]"},
    {R"~(<text term="and others"/><text term="sub verbo" form="verb-short"/>)~",
     "[text(term:and others long), text(term:sub-verbo verb-short)]"},
    {R"~(<text value="x &amp; y" text-case="capitalize-first"/>)~", R"~([text(value:"x & y" case=capitalize-first)])~"},
    {R"~(<number variable="edition" form="ordinal" prefix=" " text-case="lowercase"/>)~",
     R"~([number(edition ordinal pre=" " case=lowercase)])~"},
    {R"~(<number variable="page" form="roman" display="indent"/><number variable="printing" form="long-ordinal"/>)~",
     "[number(page roman display=indent), number(printing-number long-ordinal)]"},
    {R"~(<label variable="locator" form="symbol" plural="never" strip-periods="true" suffix=". "/>)~",
     R"~([label(locator symbol never suf=". " strip)])~"},
    {R"~(<date variable="issued" form="text" date-parts="year-month" delimiter="-" prefix="(" display="right-inline"><date-part name="month" form="short" strip-periods="true" text-case="uppercase"/><date-part name="year" range-delimiter="/"/></date>)~",
     R"~([date(issued text parts=year-month delim="-" pre="(" display=right-inline)[month short strip case=uppercase, year range="/"]])~"},
    {R"~(<date variable="accessed"><date-part name="day" form="numeric-leading-zeros" suffix="."/><date-part name="month" form="numeric"/><date-part name="year" form="short"/></date>)~",
     R"~([date(accessed)[day numeric-leading-zeros suf=".", month numeric, year short]])~"},
    {R"~(<names variable="editor translator" delimiter="; " prefix="[" display="left-margin"><label form="short" prefix=" (" suffix=")"/><name and="symbol" delimiter=" / " delimiter-precedes-et-al="always" delimiter-precedes-last="after-inverted-name" et-al-min="4" et-al-use-first="1" et-al-subsequent-min="3" et-al-subsequent-use-first="2" et-al-use-last="true" form="short" initialize="false" initialize-with=". " name-as-sort-order="first" sort-separator=" " font-weight="light"><name-part name="family" text-case="uppercase" suffix=","/><name-part name="given" font-style="italic"/></name><et-al term="and others" font-style="italic"/><substitute><names variable="author"/><text macro="title"/></substitute></names>)~",
     R"~([names(editor translator delim="; " pre="[" display=left-margin)[label(short contextual pre=" (" suf=")"), name(and=symbol delim=" / " dpea=always dpl=after-inverted-name min=4 first=1 smin=3 sfirst=2 last form=short no-init iw=". " nso=first sep=" " fw=light family{case=uppercase suf=","} given{fs=italic}), et-al(and others fs=italic), substitute[names(author)[], text(macro:title)]]])~"},
    {R"~(<names variable="editortranslator"><name form="count"/></names>)~", "[names(editor-translator)[name(form=count)]]"},
    {R"~(<group delimiter=", " prefix="(" suffix=")" font-style="oblique" display="block"><text variable="volume"/><group><text value="v"/></group></group>)~",
     R"~([group(delim=", " fs=oblique pre="(" suf=")" display=block)[text(var:volume long), group()[text(value:"v")]]])~"},
    {R"~(<choose><if type="book chapter" variable="author editor" match="any"><text value="a"/></if><else-if is-numeric="volume page" is-uncertain-date="issued" locator="page sub-verbo" position="ibid-with-locator near-note" disambiguate="true" match="none"><text value="b"/></else-if><else-if disambiguate="false"/><else><text value="c"/></else></choose>)~",
     R"~([choose[if(match=any type=book,chapter variable=author,editor)[text(value:"a")], else-if(match=none disambiguate numeric=volume,page uncertain=issued locator=page,sub-verbo position=ibid-with-locator,near-note)[text(value:"b")], else-if(match=all no-disambiguate)[], else[text(value:"c")]]])~"},
    {R"~(<choose><if position="first"/></choose>)~", "[choose[if(match=all position=first)[]]]"},
};

TEST(CslRead, ReadsEveryRenderingElement) {
    for (const ElementCase& c : element_cases) {
        SCOPED_TRACE(c.xml);
        auto read = read_style_xml(style_with_macro(c.xml));
        const IndependentStyle& style = independent(read);
        ASSERT_EQ(style.macros.size(), 1u);
        EXPECT_EQ(dump(style.macros[0].children), c.dump);
    }
}

TEST(CslRead, ReadsStyleOptionsInfoAndLocales) {
    const char* xml = R"~(<?xml version="1.0" encoding="utf-8"?>
<style xmlns="http://purl.org/net/xbiblio/csl" class="note" version="1.0" default-locale="de-AT"
       initialize-with-hyphen="false" page-range-format="chicago" demote-non-dropping-particle="sort-only"
       name-form="short" name-delimiter=" / " names-delimiter="; " et-al-min="3" initialize-with="." unknown="x">
  <info>
    <title xml:lang="en">A &lt;Title&gt;</title>
    <title-short>AT</title-short>
    <id>http://example.org/a</id>
    <link href="http://example.org/self" rel="self"/>
    <author><name>Ann Author</name><email>ann@example.org</email></author>
    <contributor><name>Con Tributor</name><uri>http://example.org/c</uri></contributor>
    <category citation-format="note"/>
    <category field="history"/>
    <summary>Sum</summary>
    <rights license="http://creativecommons.org/licenses/by-sa/3.0/">CC BY-SA</rights>
    <updated>2024-01-01</updated>
    <unknown-element/>
  </info>
  <locale xml:lang="de">
    <terms>
      <term name="editor" form="short" gender="masculine"><single>Hrsg.</single><multiple>Hrsg.</multiple></term>
      <term name="ordinal-01" gender-form="feminine" match="whole-number">.</term>
      <term name="open-quote"> </term>
    </terms>
    <date form="numeric"><date-part name="day" suffix="."/><date-part name="year"/></date>
    <style-options punctuation-in-quote="true" limit-day-ordinals-to-day-1="false"/>
  </locale>
  <locale><terms><term name="and">und</term></terms></locale>
  <macro name="a"><text value="A"/></macro>
  <macro name="a"><text value="second"/></macro>
  <citation disambiguate-add-givenname="true" disambiguate-add-names="true" disambiguate-add-year-suffix="true"
            givenname-disambiguation-rule="primary-name-with-initials" near-note-distance="3" cite-group-delimiter=", "
            collapse="year-suffix-ranged" year-suffix-delimiter="," after-collapse-delimiter="; " et-al-use-first="1">
    <sort><key variable="issued" sort="descending"/><key macro="a" names-min="3" names-use-first="1" names-use-last="true"/></sort>
    <layout prefix="(" suffix=")" delimiter="; " font-style="italic"><text macro="a"/></layout>
  </citation>
  <bibliography hanging-indent="true" second-field-align="margin" line-spacing="2" entry-spacing="0"
                subsequent-author-substitute="---" subsequent-author-substitute-rule="partial-each" sort-separator=" ">
    <layout><text variable="title"/></layout>
  </bibliography>
</style>)~";
    auto read = read_style_xml(xml);
    const IndependentStyle& style = independent(read);
    EXPECT_EQ(style.style_class, StyleClass::Note);
    EXPECT_EQ(style.version, "1.0");
    EXPECT_EQ(style.default_locale, "de-AT");
    EXPECT_FALSE(style.initialize_with_hyphen);
    EXPECT_EQ(style.page_range_format, PageRangeFormat::Chicago15);
    EXPECT_EQ(style.demote_non_dropping_particle, DemoteNonDroppingParticle::SortOnly);
    EXPECT_EQ(style.name_options.name.form, NameForm::Short);
    EXPECT_EQ(style.name_options.name.delimiter, " / ");
    EXPECT_EQ(style.name_options.names_delimiter, "; ");
    EXPECT_EQ(style.name_options.name.et_al_min, 3u);
    EXPECT_EQ(style.name_options.name.initialize_with, ".");

    EXPECT_EQ(style.info.title, (LocalString{"A <Title>", "en"}));
    EXPECT_EQ(style.info.title_short, (LocalString{"AT", std::nullopt}));
    EXPECT_EQ(style.info.id, "http://example.org/a");
    EXPECT_EQ(style.info.links, (std::vector<Link>{{"http://example.org/self", LinkRel::Self, {}, {}}}));
    EXPECT_EQ(style.info.authors, (std::vector<Contributor>{{"Ann Author", "ann@example.org", {}}}));
    EXPECT_EQ(style.info.contributors, (std::vector<Contributor>{{"Con Tributor", {}, "http://example.org/c"}}));
    EXPECT_EQ(style.info.categories, (std::vector<Category>{{CitationFormat::Note}, {std::string("history")}}));
    EXPECT_EQ(style.info.summary, (LocalString{"Sum", {}}));
    EXPECT_EQ(style.info.rights, (Rights{"CC BY-SA", "http://creativecommons.org/licenses/by-sa/3.0/", {}}));
    EXPECT_EQ(style.info.updated, "2024-01-01");
    EXPECT_FALSE(style.info.independent_parent());

    ASSERT_EQ(style.locales.size(), 2u);
    const Locale& de = style.locales[0];
    EXPECT_EQ(de.lang, "de");
    ASSERT_EQ(de.terms.size(), 3u);
    EXPECT_EQ(de.terms[0], (LocaleTerm{Term::Editor, TermForm::Short, Gender::Masculine, {}, {}, "Hrsg.", "Hrsg.", {}}));
    EXPECT_EQ(de.terms[1], (LocaleTerm{ordinal_term(1), TermForm::Long, {}, Gender::Feminine,
                                       OrdinalMatch::WholeNumber, {}, {}, "."}));
    // A term whose only text is white space keeps it.
    EXPECT_EQ(de.terms[2].text, " ");
    ASSERT_EQ(de.dates.size(), 1u);
    EXPECT_EQ(de.dates[0].form, DateForm::Numeric);
    EXPECT_EQ(de.dates[0].parts.size(), 2u);
    EXPECT_EQ(de.options, (LocaleOptions{false, true}));
    EXPECT_EQ(style.locales[1].lang, std::nullopt);
    EXPECT_EQ(style.locales[1].terms[0].text, "und");

    ASSERT_EQ(style.macros.size(), 2u);
    EXPECT_EQ(style.macro("a"), &style.macros[0]);
    EXPECT_EQ(style.macro("b"), nullptr);

    const Citation& citation = style.citation;
    EXPECT_TRUE(citation.disambiguate_add_givenname);
    EXPECT_TRUE(citation.disambiguate_add_names);
    EXPECT_TRUE(citation.disambiguate_add_year_suffix);
    EXPECT_EQ(citation.givenname_disambiguation_rule, GivennameDisambiguationRule::PrimaryNameWithInitials);
    EXPECT_EQ(citation.near_note_distance, 3u);
    EXPECT_EQ(citation.cite_group_delimiter, ", ");
    EXPECT_EQ(citation.collapse, Collapse::YearSuffixRanged);
    EXPECT_EQ(citation.year_suffix_delimiter, ",");
    EXPECT_EQ(citation.after_collapse_delimiter, "; ");
    EXPECT_EQ(citation.name_options.name.et_al_use_first, 1u);
    ASSERT_TRUE(citation.sort);
    ASSERT_EQ(citation.sort->keys.size(), 2u);
    EXPECT_EQ(*citation.sort->keys[0].variable(), Variable::date(DateVariable::Issued));
    EXPECT_EQ(citation.sort->keys[0].direction, SortDirection::Descending);
    EXPECT_EQ(*citation.sort->keys[1].macro(), "a");
    EXPECT_EQ(citation.sort->keys[1].names_min, 3u);
    EXPECT_EQ(citation.sort->keys[1].names_use_first, 1u);
    EXPECT_EQ(citation.sort->keys[1].names_use_last, true);
    EXPECT_EQ(citation.layout.affixes, (Affixes{"(", ")"}));
    EXPECT_EQ(citation.layout.delimiter, "; ");
    EXPECT_EQ(citation.layout.formatting.font_style, FontStyle::Italic);
    EXPECT_EQ(dump(citation.layout.children), "[text(macro:a)]");

    ASSERT_TRUE(style.bibliography);
    const Bibliography& bibliography = *style.bibliography;
    EXPECT_TRUE(bibliography.hanging_indent);
    EXPECT_EQ(bibliography.second_field_align, SecondFieldAlign::Margin);
    EXPECT_EQ(bibliography.line_spacing, 2u);
    EXPECT_EQ(bibliography.entry_spacing, 0u);
    EXPECT_EQ(bibliography.subsequent_author_substitute, "---");
    EXPECT_EQ(bibliography.subsequent_author_substitute_rule, SubsequentAuthorSubstituteRule::PartialEach);
    EXPECT_EQ(bibliography.name_options.name.sort_separator, " ");
    EXPECT_FALSE(bibliography.sort);
}

// The schema lets cs:issn repeat (print and online ISSNs); the other
// repeatable children of cs:info are lists already.
TEST(CslRead, KeepsEveryIssnInOrder) {
    auto read = read_style_xml(
        R"~(<style class="in-text"><info><issn>1234-5678</issn><eissn>2345-6789</eissn><issn>0000-0001</issn>)~"
        R"~(<author><name>A</name></author><author><name>B</name></author><link href="x" rel="self"/>)~"
        R"~(<link href="y" rel="documentation"/></info><citation><layout/></citation></style>)~");
    const IndependentStyle& style = independent(read);
    EXPECT_EQ(style.info.issns, (std::vector<std::string>{"1234-5678", "0000-0001"}));
    EXPECT_EQ(style.info.eissn, "2345-6789");
    EXPECT_EQ(style.info.authors.size(), 2u);
    EXPECT_EQ(style.info.links.size(), 2u);
}

// Integer attributes are XML Schema integers, whose white space collapses.
TEST(CslRead, ReadsIntegersAfterTrimmingWhiteSpace) {
    struct Case {
        const char* value;
        std::optional<std::uint32_t> read;  // none: refused
    };
    const Case cases[] = {
        {"1 ", 1u}, {" 2", 2u}, {"\t3\r\n", 3u}, {"4", 4u}, {"1 2", std::nullopt}, {" ", std::nullopt},
        {"", std::nullopt}, {"-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto read = read_style_xml(std::string("<style class=\"in-text\"><info/><citation et-al-use-first=\"") +
                                   c.value + "\" near-note-distance=\"" + c.value +
                                   "\"><layout/></citation></style>");
        if (!c.read) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().message(), "Deserialization error occured at `citation.@et-al-use-first`");
            continue;
        }
        const IndependentStyle& style = independent(read);
        EXPECT_EQ(style.citation.name_options.name.et_al_use_first, c.read);
        EXPECT_EQ(style.citation.near_note_distance, *c.read);
    }
}

TEST(CslRead, DefaultsOfAMinimalStyle) {
    auto read = read_style_xml(R"~(<style class="in-text"><info/><citation><layout/></citation></style>)~");
    const IndependentStyle& style = independent(read);
    EXPECT_EQ(style.info.title.value, "");
    EXPECT_TRUE(style.initialize_with_hyphen);
    EXPECT_FALSE(style.page_range_format);
    EXPECT_EQ(style.demote_non_dropping_particle, DemoteNonDroppingParticle::DisplayAndSort);
    EXPECT_EQ(style.citation.givenname_disambiguation_rule, GivennameDisambiguationRule::ByCite);
    EXPECT_EQ(style.citation.near_note_distance, 5u);
    EXPECT_FALSE(style.citation.cite_group_delimiter);
    EXPECT_FALSE(style.bibliography);
}

TEST(CslRead, DependentStyleNamesItsParent) {
    auto read = read_style_xml(R"~(<style class="in-text" version="1.0" default-locale="en-GB"><info><title>D</title>
        <link href="http://www.zotero.org/styles/apa" rel="independent-parent"/></info></style>)~");
    ASSERT_TRUE(read.ok());
    const auto* dependent = std::get_if<DependentStyle>(&read.value());
    ASSERT_NE(dependent, nullptr);
    EXPECT_EQ(dependent->parent, "http://www.zotero.org/styles/apa");
    EXPECT_EQ(dependent->info.title.value, "D");
    EXPECT_EQ(dependent->default_locale, "en-GB");
}

TEST(CslRead, ReadsALocaleFile) {
    auto read = read_locale_xml(R"~(<?xml version="1.0"?>
<locale xmlns="http://purl.org/net/xbiblio/csl" version="1.0" xml:lang="fr-FR">
  <info><translator><name>T</name></translator><rights license="l">r</rights><updated>u</updated></info>
  <style-options punctuation-in-quote="false"/>
  <date form="text"><date-part name="day" form="ordinal"/><date-part name="month" prefix=" "/></date>
  <terms><term name="ordinal">e</term><term name="ordinal-01" gender-form="masculine">er</term></terms>
</locale>)~");
    ASSERT_TRUE(read.ok()) << read.error().reason;
    const Locale& locale = read.value();
    EXPECT_EQ(locale.lang, "fr-FR");
    ASSERT_TRUE(locale.info);
    EXPECT_EQ(locale.info->translators, (std::vector<Contributor>{{"T", {}, {}}}));
    EXPECT_EQ(locale.info->rights, (Rights{"r", "l", {}}));
    EXPECT_EQ(locale.info->updated, "u");
    EXPECT_EQ(locale.options, (LocaleOptions{std::nullopt, false}));
    ASSERT_NE(locale.date_format(DateForm::Text), nullptr);
    EXPECT_EQ(locale.date_format(DateForm::Numeric), nullptr);
    EXPECT_EQ(locale.terms.size(), 2u);
}

struct FaultCase {
    const char* xml;
    const char* message;
};

constexpr const char* head = R"~(<style class="in-text" version="1.0"><info><title>T</title></info>)~";

// Each row: a style document and the exact message of its fault, whose path
// names the model fields from the root down to it.
const FaultCase fault_cases[] = {
    {"", "Deserialization error occured at `.`"},
    {"<style class=\"in-text\"><info/>", "Deserialization error occured at `.`"},
    {"<locale/>", "Deserialization error occured at `.`"},
    {"<style class=\"in-text\"/>", "Deserialization error occured at `info`"},
    {"<style class=\"in-text\"><info/></style>", "Deserialization error occured at `citation`"},
    {"<style><info/><citation><layout/></citation></style>", "Deserialization error occured at `@class`"},
    {"<style class=\"footnote\"><info/><citation><layout/></citation></style>",
     "Deserialization error occured at `@class`"},
    {"<style class=\"in-text\" page-range-format=\"short\"><info/><citation><layout/></citation></style>",
     "Deserialization error occured at `@page-range-format`"},
    {"<style class=\"in-text\"><info/><info/><citation><layout/></citation></style>",
     "Deserialization error occured at `info`"},
    {"<style class=\"in-text\"><info><link href=\"x\"/></info><citation><layout/></citation></style>",
     "Deserialization error occured at `info.link[0].@rel`"},
    {"<style class=\"in-text\"><info><category/></info><citation><layout/></citation></style>",
     "Deserialization error occured at `info.category[0]`"},
    {"<style class=\"in-text\"><info/><citation/></style>", "Deserialization error occured at `citation.layout`"},
    {"<style class=\"in-text\"><info/><citation><layout/><layout/></citation></style>",
     "Deserialization error occured at `citation.layout`"},
    {"<style class=\"in-text\"><info/><citation near-note-distance=\"-1\"><layout/></citation></style>",
     "Deserialization error occured at `citation.@near-note-distance`"},
    {"<style class=\"in-text\"><info/><citation><sort><key variable=\"title\"/><key variable=\"issued\" "
     "sort=\"up\"/></sort><layout/></citation></style>",
     "Deserialization error occured at `citation.sort.key[1].@sort`"},
    {"<style class=\"in-text\"><info/><citation><sort><key/></sort><layout/></citation></style>",
     "Deserialization error occured at `citation.sort.key[0]`"},
    {"<style class=\"in-text\"><info/><citation><layout><group><text variable=\"title\"/><text "
     "variable=\"nope\"/></group></layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].group.$value[1].text.@variable`"},
    {"<style class=\"in-text\"><info/><citation><layout><text value=\"a\"/><span/></layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[1]`"},
    {"<style class=\"in-text\"><info/><citation><layout><text/></layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].text`"},
    {"<style class=\"in-text\"><info/><citation><layout><text variable=\"issued\"/></layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].text.@variable`"},
    {"<style class=\"in-text\"><info/><citation><layout><text variable=\"title\" form=\"verb\"/></layout>"
     "</citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].text.@form`"},
    {"<style class=\"in-text\"><info/><macro name=\"a\"/><macro><text value=\"x\"/></macro><citation><layout/>"
     "</citation></style>",
     "Deserialization error occured at `macro[1].@name`"},
    {"<style class=\"in-text\"><info/><macro name=\"a\"><choose><if type=\"book\"/><else-if "
     "variable=\"title\"><text value=\"x\"/><number variable=\"title\"/></else-if></choose></macro><citation>"
     "<layout/></citation></style>",
     "Deserialization error occured at `macro[0].$value[0].choose.else-if[0].$value[1].number.@variable`"},
    {"<style class=\"in-text\"><info/><macro name=\"a\"><choose><if type=\"book\"/><else-if "
     "type=\"book\"/><else-if type=\"bok\"/></choose></macro><citation><layout/></citation></style>",
     "Deserialization error occured at `macro[0].$value[0].choose.else-if[1].@type`"},
    {"<style class=\"in-text\"><info/><macro name=\"a\"><choose><if type=\"book\"><text value=\"x\"/></if>"
     "<else><label/></else></choose></macro><citation><layout/></citation></style>",
     "Deserialization error occured at `macro[0].$value[0].choose.else.$value[0].label.@variable`"},
    {"<style class=\"in-text\"><info/><citation><layout><choose><else/></choose></layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].choose.if`"},
    {"<style class=\"in-text\"><info/><citation><layout><choose><if/><otherwise/></choose></layout></citation>"
     "</style>",
     "Deserialization error occured at `citation.layout.$value[0].choose.otherwise`"},
    {"<style class=\"in-text\"><info/><citation><layout><names variable=\"author\"><name and=\"plus\"/></names>"
     "</layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].names.$value[0].name.@and`"},
    {"<style class=\"in-text\"><info/><citation><layout><names variable=\"author\"><name/><substitute><text "
     "value=\"x\"/><text variable=\"authr\"/></substitute></names></layout></citation></style>",
     "Deserialization error occured at "
     "`citation.layout.$value[0].names.$value[1].substitute.$value[1].text.@variable`"},
    {"<style class=\"in-text\"><info/><citation><layout><names variable=\"author\"><name/><name/></names>"
     "</layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].names.$value[1].name`"},
    {"<style class=\"in-text\"><info/><citation><layout><names/></layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].names.@variable`"},
    {"<style class=\"in-text\"><info/><citation><layout><names variable=\"title\"/></layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].names.@variable`"},
    {"<style class=\"in-text\"><info/><citation><layout><names variable=\"author\"><name><name-part "
     "name=\"middle\"/></name></names></layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].names.$value[0].name.name-part[0].@name`"},
    {"<style class=\"in-text\"><info/><citation><layout><date variable=\"issued\"><date-part name=\"year\"/>"
     "<date-part name=\"month\" form=\"ordinal\"/></date></layout></citation></style>",
     "Deserialization error occured at `citation.layout.$value[0].date.date-part[1].@form`"},
    {"<style class=\"in-text\"><info/><locale><terms><term name=\"and\"/><term name=\"nonsense\"/></terms>"
     "</locale><citation><layout/></citation></style>",
     "Deserialization error occured at `locale[0].terms.term[1].@name`"},
    {"<style class=\"in-text\"><info/><locale/><locale><style-options punctuation-in-quote=\"yes\"/></locale>"
     "<citation><layout/></citation></style>",
     "Deserialization error occured at `locale[1].style-options.@punctuation-in-quote`"},
    {"<style class=\"in-text\"><info/><citation><layout/></citation><bibliography et-al-min=\"x\"><layout/>"
     "</bibliography></style>",
     "Deserialization error occured at `bibliography.@et-al-min`"},
    {"<!DOCTYPE style [<!ENTITY e \"e\">]><style class=\"in-text\"><info/><citation><layout/></citation></style>",
     "document type declarations are not accepted"},
    {"<style class=\"in-text\"><info/><macro name=\"a\"><text macro=\"a\"/></macro><citation><layout/></citation>"
     "</style>",
     "macro calls itself: `a` -> `a`"},
    {"<style class=\"in-text\"><info/><macro name=\"x\"><text value=\"x\"/></macro><macro name=\"a\"><group>"
     "<text macro=\"x\"/><names variable=\"author\"><substitute><text macro=\"b\"/></substitute></names></group>"
     "</macro><macro name=\"b\"><choose><if><text macro=\"c\"/></if></choose></macro><macro name=\"c\"><text "
     "macro=\"a\"/></macro><citation><layout/></citation></style>",
     "macro calls itself: `a` -> `b` -> `c` -> `a`"},
};

TEST(CslRead, RefusesFaultsWithTheirPath) {
    for (const FaultCase& c : fault_cases) {
        SCOPED_TRACE(c.xml);
        auto read = read_style_xml(c.xml);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().message(), c.message) << read.error().reason;
    }
}

TEST(CslRead, LocaleFaultPathsStartBelowTheRoot) {
    auto read = read_locale_xml(R"~(<locale><terms><term name="and" form="tiny"/></terms></locale>)~");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message(), "Deserialization error occured at `terms.term[0].@form`");
    auto wrong_root = read_locale_xml(R"~(<style/>)~");
    ASSERT_FALSE(wrong_root.ok());
    EXPECT_EQ(wrong_root.error().message(), "Deserialization error occured at `.`");
}

// Groups nested `depth` levels inside the layout (which is at level 3).
std::string nested_groups(std::size_t depth) {
    std::string xml = "<style class=\"in-text\"><info/><citation><layout>";
    for (std::size_t i = 0; i < depth; ++i) xml += "<group>";
    xml += "<text value=\"x\"/>";
    for (std::size_t i = 0; i < depth; ++i) xml += "</group>";
    return xml + "</layout></citation></style>";
}

TEST(CslRead, CapsNestingAt256Levels) {
    // style, citation, layout, the groups, then the text: depth + 4 levels.
    EXPECT_TRUE(read_style_xml(nested_groups(252)).ok());
    for (std::size_t depth : {253u, 10000u}) {
        auto read = read_style_xml(nested_groups(depth));
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, ReadErrorKind::TooDeep);
        EXPECT_EQ(read.error().message(), "elements are nested deeper than 256 levels");
    }
    // Unclosed nesting fails as XML before anything walks it.
    std::string unclosed(100000, ' ');
    for (std::size_t i = 0; i < 10000; ++i) unclosed.replace(i * 7, 7, "<group>");
    EXPECT_FALSE(read_style_xml("<style class=\"in-text\"><info/><citation><layout>" + unclosed).ok());
}

// A chain of macros, each calling the next inside one group.
std::string macro_chain(std::size_t count) {
    std::string xml = "<style class=\"in-text\"><info/>";
    for (std::size_t i = 0; i < count; ++i) {
        xml += "<macro name=\"m" + std::to_string(i) + "\"><group>";
        if (i + 1 < count) xml += "<text macro=\"m" + std::to_string(i + 1) + "\"/>";
        xml += "</group></macro>";
    }
    return xml + "<citation><layout><text macro=\"m0\"/></layout></citation></style>";
}

TEST(CslRead, CapsNestingThroughMacroCalls) {
    // Each macro adds a group and a text: the layout text at level 4 reaches
    // level 4 + 2 * count - 1.
    EXPECT_TRUE(read_style_xml(macro_chain(126)).ok());
    auto read = read_style_xml(macro_chain(127));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ReadErrorKind::TooDeep);
    auto long_chain = read_style_xml(macro_chain(2000));
    ASSERT_FALSE(long_chain.ok());
    EXPECT_EQ(long_chain.error().kind, ReadErrorKind::TooDeep);
}

TEST(CslRead, CallsToMissingMacrosAndRepeatedNamesAreNoFault) {
    // A call reaches the first macro of its name, so the second "a" calling
    // "a" is no cycle; a missing macro renders nothing later.
    auto read = read_style_xml(head + std::string("<macro name=\"a\"><text macro=\"gone\"/></macro>"
                                                  "<macro name=\"a\"><text macro=\"a\"/></macro>"
                                                  "<citation><layout/></citation></style>"));
    EXPECT_TRUE(read.ok()) << read.error().message();
}

TEST(CslRead, NeverExpandsEntities) {
    // Without a document type declaration no entity can be declared; an
    // undeclared reference stays as written.
    auto read = read_style_xml(R"~(<style class="in-text"><info><title>&undeclared;&amp;&#x41;</title></info>)"
                               R"(<citation><layout/></citation></style>)~");
    EXPECT_EQ(independent(read).info.title.value, "&undeclared;&A");
}

TEST(CslRead, KeepsTheBytesOfAttributeCharacterReferences) {
    auto read = read_style_xml(style_with_macro("<text value=\"a&#10;b\tc\"/>"));
    const auto& text = std::get<Text>(independent(read).macros[0].children[0].value);
    EXPECT_EQ(std::get<TextValue>(text.source).value, "a\nb c");
}

TEST(CslRead, DecodingTwiceGivesEqualValues) {
    auto a = read_style_xml(style_with_macro(element_cases[12].xml));
    auto b = read_style_xml(style_with_macro(element_cases[12].xml));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.value(), b.value());
}

}  // namespace
}  // namespace tessel::csl
