// Citation-key templates and the key pass: parsing, tokens, modifiers,
// family names, title words, collision groups and the key filter.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "raw/document.hpp"
#include "tidy/driver.hpp"
#include "tidy/keys.hpp"
#include "entries.hpp"

namespace tessel::tidy {
namespace {

using fixtures::FieldList;
using fixtures::make_entry;

// Shows a parsed template as space-separated pieces. Literals appear as lit(text), and tokens as
// tok(name, then #number if any, then :modifier for each modifier in order). A parse failure
// appears as "error: " plus its message.
std::string dump_template(std::string_view text) {
    auto parsed = parse_key_template(text);
    if (!parsed) return "error: " + parsed.error();
    std::string out;
    for (const KeyTemplatePiece& piece : parsed->pieces) {
        if (!out.empty()) out += ' ';
        if (const auto* literal = std::get_if<KeyLiteral>(&piece)) {
            out += "lit(" + literal->text + ")";
            continue;
        }
        const auto& token = std::get<KeyToken>(piece);
        out += "tok(" + token.name;
        if (token.number) out += "#" + std::to_string(*token.number);
        for (const std::string& m : token.modifiers) out += ":" + m;
        out += ")";
    }
    return out;
}

// The key one entry gets when it is alone, or "-" for none, or the failure.
std::string key_of(std::string_view key_template, const FieldList& fields) {
    // The entry starts with its own key "own". If index 0 is missing from the returned map, no key
    // was generated, and "-" is returned.
    std::vector<TidyEntry> entries{make_entry(0, fields, "own")};
    auto keys = assign_citation_keys(entries, key_template);
    if (!keys) return "error: " + keys.error();
    auto it = keys->find(0);
    return it == keys->end() ? "-" : it->second;
}

// Brackets each word so that empty words stay visible, for example "[Smith][][Jones]".
std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += "[" + w + "]";
    return out;
}

TEST(KeyTemplate, CompletesWithLetterSuffix) {
    struct Case { std::string_view text, completed; };
    // complete_key_template appends [duplicateLetter] unless the exact text [duplicateNumber] or
    // [duplicateLetter] already appears. A modifier inside the brackets stops the match, and an
    // unclosed bracket does not block the append.
    const Case cases[] = {
        {"[auth]", "[auth][duplicateLetter]"},
        {"[auth][duplicateNumber]", "[auth][duplicateNumber]"},
        {"x[duplicateLetter]y", "x[duplicateLetter]y"},
        {"[auth][duplicateNumber:upper]", "[auth][duplicateNumber:upper][duplicateLetter]"},
        {"", "[duplicateLetter]"},
        {"prefix[auth", "prefix[auth[duplicateLetter]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(complete_key_template(c.text), c.completed);
    }
}

TEST(KeyTemplate, ParsesPiecesAndNormalisesNames) {
    struct Case { std::string_view text, dump; };
    // Parsing completes the template first, hence the trailing duplicateLetter. A token runs from
    // "[" to the next "]", so a nested "[" becomes part of its name. A trailing unclosed "["
    // becomes a literal. Each digit run in a name turns into N, and the last run is kept as the
    // number (a1b22 gives aNbN#22). A number too large to hold drops #. Spaces and empty modifiers
    // are kept. An empty name is a parse error.
    const Case cases[] = {
        {"[duplicateNumber]prefix[auth", "tok(duplicateNumber) lit(prefix) lit([auth)"},
        {"a]b", "lit(a]b) tok(duplicateLetter)"},
        {"prefix[auth", "lit(prefix) tok(auth[duplicateLetter)"},
        {"[authors2:upper]", "tok(authorsN#2:upper) tok(duplicateLetter)"},
        {"[a1b22][duplicateNumber]", "tok(aNbN#22) tok(duplicateNumber)"},
        {"[auth::lower]", "tok(auth::lower) tok(duplicateLetter)"},
        {"[authors99999999999999999999][duplicateNumber]", "tok(authorsN) tok(duplicateNumber)"},
        {"[ auth ][duplicateNumber]", "tok( auth ) tok(duplicateNumber)"},
        {"[]", "error: Token parse error"},
        {"[:lower]", "error: Token parse error"},
        {"x[auth:[]y", "lit(x) tok(auth:[) lit(y) tok(duplicateLetter)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dump_template(c.text), c.dump);
    }
}

TEST(KeyTemplate, FamilyNames) {
    struct Case { std::string_view author, families; };
    // With a comma, the family name is everything before it. Without one, it is taken from the
    // later words, and an all-lower-case name gives none. Names split only on " and " or " AND "
    // with single spaces round it, so "And" or a newline next to "and" does not split. Braces do
    // not protect an "and". A doubled separator gives an empty name, and "others" is an ordinary
    // name.
    const Case cases[] = {
        {"Knuth, Donald E.", "[Knuth]"},
        {"Ludwig van Beethoven", "[Beethoven]"},
        {"van Beethoven, Ludwig", "[van Beethoven]"},
        {"Donald E. Knuth", "[E. Knuth]"},
        {"Ada Lovelace", "[Lovelace]"},
        {"ada lovelace", "[]"},
        {"others", "[others]"},
        {"Smith and others", "[Smith][others]"},
        {"Smith AND Jones", "[Smith][Jones]"},
        {"Smith And Jones", "[And Jones]"},
        {"Smith,\nand Jones", "[Smith]"},
        {"Smith\nand Jones", "[Jones]"},
        {"{Barnes and Noble}", "[{Barnes][Noble}]"},
        {", Mary", "[]"},
        {"Smith and  and Jones", "[Smith][][Jones]"},
        {"", "[]"},
        {"Plato", "[Plato]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.author);
        EXPECT_EQ(join(author_name_words(c.author)), c.families);
    }
}

TEST(KeyTemplate, TitleWordsAndFunctionWords) {
    // title_words splits on spaces and on colons, semicolons, periods and commas, and keeps
    // hyphens and braces. Function words are dropped whatever their case. capitalize_words raises
    // the first character, which can give two letters, and lowers the rest. is_function_word
    // matches whole words only, in any case.
    EXPECT_EQ(join(title_words("the ART of war")), "[the][ART][of][war]");
    EXPECT_EQ(join(title_words(" Graphs: a study; part.two,three-four {X} ")),
              "[Graphs][a][study][part][two][three-four][{X}]");
    EXPECT_EQ(join(title_words_without_stopwords("The Art Of WITHOUT Programming")), "[Art][Programming]");
    EXPECT_EQ(join(capitalize_words(title_words("ǆungla ßtraße ÉCOLE"))), "[Ǆungla][SStraße][École]");
    EXPECT_TRUE(is_function_word("Between"));
    EXPECT_FALSE(is_function_word("betweens"));
}

TEST(KeyTemplate, TokensAndModifiers) {
    const FieldList knuth = {{"author", "Knuth, Donald E."}, {"year", "1997"},
                             {"title", "The Art of Computer Programming"}};
    const FieldList three = {{"author", "Smith, A. and Jones, B. and Brown, C."}};
    const FieldList two = {{"author", "Smith, A. and Jones, B."}};
    const FieldList one = {{"author", "Smith, A."}};
    const FieldList war = {{"title", "the ART of war"}};
    struct Case { std::string_view key_template; FieldList fields; std::string_view key; };
    // [authEtAl] lists up to two family names and adds EtAl when there are three or more.
    // [authorsN] lists up to N names and adds EtAl when more remain, so N=0 leaves only EtAl, and
    // there is nothing without an author. [title] joins capitalised words and falls back to
    // booktitle when the title is missing or empty. [fulltitle] keeps case. [shorttitle] takes up
    // to three non-function words and [veryshorttitle] takes one.
    const Case cases[] = {
        {"[auth:required:lower][year:required][veryshorttitle:lower][duplicateNumber]", knuth, "knuth1997art"},
        {"[authEtAl]", three, "SmithJonesEtAl"},
        {"[authEtAl]", two, "SmithJones"},
        {"[authEtAl]", one, "Smith"},
        {"[authors1]", three, "SmithEtAl"},
        {"[authors5]", three, "SmithJonesBrown"},
        {"[authors0]", one, "EtAl"},
        {"[authors0]x", {}, "x"},
        {"[authors]", three, "SmithJonesBrown"},
        {"[authEtAl]", {{"author", "Smith and others"}}, "Smithothers"},
        {"[auth]", {{"author", "others"}}, "others"},
        {"[title]", war, "TheArtOfWar"},
        {"[fulltitle]", war, "theARTofwar"},
        {"[shorttitle]", war, "ARTwar"},
        {"[veryshorttitle:lower]", war, "art"},
        {"[shorttitle]", {{"title", "One Two Three Four"}}, "OneTwoThree"},
        {"[title]", {{"booktitle", "in the book"}}, "InTheBook"},
        {"[title]", {{"title", ""}, {"booktitle", "the book"}}, "TheBook"},
        {"[JOURNAL]", {{"journal", "Journal of Graph Theory"}}, "JournalofGraphTheory"},
        {"[TITLE]", {{"title", "the ART of war"}}, "theARTofwar"},
        {"[TITLE]x", {{"booktitle", "Book"}}, "x"},
        {"[year]", {{"year", "c. 1999"}}, "1999"},
        {"[year]", {{"year", "1999/2000"}}, "19992000"},
        {"[year:required]", {{"year", "n.d."}}, "-"},
        {"[year:required]", {}, "-"},
        {"[auth][year]", {{"author", "O'Neil, Mary"}, {"year", "1990"}}, "ONeil1990"},
        {"[auth][year]", {{"author", "Smith-Jones, Ann"}, {"year", "1990"}}, "Smith-Jones1990"},
        {"[auth:upper]", {{"author", "Straße, A."}}, "STRASSE"},
        {"[auth:lower]", {{"author", "\u039f\u0394\u039f\u03a3, A."}}, "\u03bf\u03b4\u03bf\u03c2"},
        {"[auth:capitalize]", {{"author", "mcDONALD, A."}}, "Mcdonald"},
        {"[auth:upper:lower]", {{"author", "Abc, A."}}, "abc"},
        {"[AUTHOR]", {{"AUTHOR", "Smith, A."}}, "SmithA"},
        {"[auth]", {{"AUTHOR", "Smith, A."}}, "Smith"},
        {"[auth]", {{"Title", "first"}, {"author", "X, Y"}, {"title", "second"}}, "X"},
        {"[fulltitle]", {{"Title", "first"}, {"title", "second"}}, "second"},
        {"[duplicateLetter:required]", {{"author", "Smith, A."}}, "-"},
        {"[duplicateNumber:required]x", {}, "x"},
        {"_", {}, "-"},
        {"ref", {}, "ref"},
        {"[bogus]", one, "error: Invalid citation key token bogus"},
        {"[auth3]", one, "error: Invalid citation key token authN"},
        {"[Title]", one, "error: Invalid citation key token Title"},
        {"[foo:bar]", one, "error: Invalid citation key token foo"},
        {"[auth:Lower]", one, "error: Invalid modifier Lower"},
        {"[auth:]", one, "error: Invalid modifier "},
        {"[year:required][bogus]", {}, "-"},
        {"[]", one, "error: Token parse error"},
    };
    // More rules from the rows: upper-case tokens copy the field's value through the key filter
    // without falling back, so [TITLE] ignores booktitle. [year] keeps digits only, and a required
    // token that yields nothing gives no key. Modifiers apply in order, so the last one wins.
    // Token and modifier names are case-sensitive. "[year:required][bogus]" gives no key rather
    // than an error, since evaluation stops at the failed required token.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_template);
        EXPECT_EQ(key_of(c.key_template, c.fields), c.key);
    }
}

TEST(KeyTemplate, ConcatenatedValueReadsAsItsParts) {
    // The value is read from the parts, not from value: the third part's braces are gone and the
    // empty quoted part leaves nothing behind. The key filter then drops "#" and the spaces,
    // giving volPartTwo.
    TidyEntry entry = make_entry(0, {});
    TidyField title;
    title.name = "title";
    title.value = "vol # {Part Two}";
    title.value_kind = raw::RawValueKind::Concatenated;
    title.parts = {{"vol", raw::RawValueKind::Bare}, {"", raw::RawValueKind::Quoted},
                   {"Part Two", raw::RawValueKind::Braced}};
    entry.fields.push_back(title);
    EXPECT_EQ(field_value_by_name(lowercase_field_map(entry), "title"), "vol # Part Two");
    std::vector<TidyEntry> entries{entry};
    auto keys = assign_citation_keys(entries, "[fulltitle]");
    ASSERT_TRUE(keys.ok());
    EXPECT_EQ(keys->at(0), "volPartTwo");
}

// Keys must read back through the parser: "$" and control characters are
// not key characters, and suffixes past "z" must stay letters.
TEST(KeyTemplate, FilterKeepsOnlyKeyCharacters) {
    struct Case { std::string_view raw, filtered; };
    // Removed characters: whitespace, ASCII controls including NUL and DEL, C1 controls, the
    // non-breaking and ideographic spaces, "$", and the quote, hash, percent, apostrophe,
    // brackets, comma, period, colon, semicolon, equals, backslash, underscore, braces and tilde.
    // Other ASCII punctuation and non-ASCII letters are kept.
    const Case cases[] = {
        {"a b\tc\nd", "abcd"},
        {"\"#%'(),.:;=[\\]_{}~x", "x"},
        {"$x$", "x"},
        {std::string_view("a\0b\x01" "c\x7f" "d", 7), "abcd"},
        {"a\u0085b\u0080c\u009fd\u00a0e\u3000f", "abcdef"},
        {"-/+!?@&|<>*^`é漢", "-/+!?@&|<>*^`é漢"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(filter_key_characters(c.raw), c.filtered);
    }
}

TEST(KeyTemplate, LetterSuffixesNeverRunOut) {
    struct Case { std::uint64_t position; std::string_view letters; };
    // The suffix is bijective base 26, so there is no zero digit. Trace for 28: 28-1=27, and 27
    // mod 26 = 1 gives "b"; 27/26 = 1, then 1-1=0 gives "a", so the result is "ab". The largest
    // std::uint64_t value still yields letters.
    const Case cases[] = {
        {1, "a"}, {2, "b"}, {26, "z"}, {27, "aa"}, {28, "ab"}, {52, "az"},
        {53, "ba"}, {702, "zz"}, {703, "aaa"}, {18446744073709551615ull, "gkgwbylwrxtlpo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(duplicate_letter(c.position), c.letters);
    }
}

// Generated keys of a whole document, in entry order; "-" keeps its own key.
std::string keys_of(std::string_view key_template, const std::vector<FieldList>& docs) {
    // The entries have empty keys and get indexes by position, so keys->find(e.index) finds each
    // entry's generated key.
    std::vector<TidyEntry> entries;
    for (const FieldList& fields : docs) entries.push_back(make_entry(entries.size(), fields));
    auto keys = assign_citation_keys(entries, key_template);
    if (!keys) return "error: " + keys.error();
    std::string out;
    for (const TidyEntry& e : entries) {
        auto it = keys->find(e.index);
        out += (out.empty() ? "" : " ") + (it == keys->end() ? std::string("-") : it->second);
    }
    return out;
}

TEST(KeyPass, GroupsCollidingKeysInDocumentOrder) {
    const FieldList smith20 = {{"author", "Smith, John"}, {"year", "2020"}, {"title", "The Art"}};
    const FieldList smith21 = {{"author", "Smith, Jane"}, {"year", "2021"}, {"title", "Other"}};
    const FieldList knuth = {{"author", "Knuth, D."}, {"year", "1997"}, {"title", "Art"}};
    const FieldList anon = {{"title", "Art"}};
    struct Case { std::string_view key_template; std::vector<FieldList> docs; std::string_view keys; };
    // Suffixes count within a collision group, not by document position: the two smith2020art keys
    // get 1 and 2 around the knuth entry, and a key produced once gets none. Without a duplicate
    // token, completion appends letters. Unknown tokens are only reported when some entry reaches
    // them, while "[]" fails while parsing even with no entries.
    const Case cases[] = {
        {default_key_template, {smith20, smith20, smith20}, "smith2020art1 smith2020art2 smith2020art3"},
        {default_key_template, {smith20, knuth, smith20}, "smith2020art1 knuth1997art smith2020art2"},
        {default_key_template, {anon, smith20}, "- smith2020art"},
        {"[auth:lower][year]", {smith20, smith20, smith21}, "smith2020a smith2020b smith2021"},
        {"ref", {{}, {}, {}}, "refa refb refc"},
        {"ref", {{}}, "ref"},
        {"_", {{}}, "-"},
        {"[bogus]", {}, ""},
        {"[]", {}, "error: Token parse error"},
        {"[year:required][bogus]", {anon, smith20}, "error: Invalid citation key token bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_template);
        EXPECT_EQ(keys_of(c.key_template, c.docs), c.keys);
    }
}

TEST(KeyPass, LargeGroupsGetDistinctLetterSuffixes) {
    // Thirty colliding "ref" keys go past "z", so the suffixes run on through aa to ad.
    std::vector<FieldList> docs(30);
    std::string expected;
    for (std::uint64_t p = 1; p <= 30; ++p) expected += (p > 1 ? " ref" : "ref") + duplicate_letter(p);
    EXPECT_EQ(keys_of("ref", docs), expected);
    EXPECT_NE(expected.find("refz refaa refab refac refad"), std::string::npos);
}


// Property: whatever the fields hold, a tidied document with generated keys
// parses again without a failed block, and no two of its keys are equal.
// The pools mix characters the parser refuses in keys ("$", controls, C1
// controls, non-breaking space), characters the filter removes, names whose
// family name is empty, and groups large enough to pass "z".
TEST(KeyPass, TidiedOutputReadsBackWithDistinctKeys) {
    const std::vector<std::string> authors = {
        "Knuth, Donald E.", "O'Neil, Mary", "van Beethoven, Ludwig", "Smith And Jones",
        "Smith and others", "$Dollar$, X", "Ctrl\x01" "Char, Y", "Del\x7f" "Name, Z",
        "C1\u0085\u0090Name, Q", "Nbsp\u00a0Name", "{\\\"O}zt{\\\"u}rk, A.", "\u00c6gir \u03a3\u03a3",
        "ada lovelace", "", "Tab\tName", "{Barnes and Noble}", "Hash#Percent%, W", "Line\u2028Sep",
        "~Tilde_Under, V", "@At, U"};
    const std::vector<std::string> years = {"1997", "2020", "n.d.", "", "c. 1999"};
    const std::vector<std::string> titles = {
        "The Art of Computer Programming", "the ART of war", "A", "$x$ and {\\\"u}", "\u00dcber Alles",
        "", "~tilde~ _under_", "Quote\" and 'apostrophe'", "Ctrl\x02" "Title"};
    const std::vector<std::string> templates = {
        std::string(default_key_template), "[auth][year]", "[fulltitle:upper]",
        "[auth:required][duplicateLetter]", "ref", "[TITLE]$[year]", "[authors2:capitalize]\x01"};

    // A fixed seed makes every run draw the same documents. Templates rotate by round, so each of
    // the seven is used.
    std::mt19937 rng(20240611);
    auto pick = [&](const std::vector<std::string>& pool) { return pool[rng() % pool.size()]; };
    for (int round = 0; round < 60; ++round) {
        const std::size_t count = 1 + rng() % 40;
        std::string source;
        for (std::size_t i = 0; i < count; ++i) {
            // Each entry starts with a distinct key own<i>. Entries for which no key is generated
            // keep it, so the distinct-key check still holds for them.
            source += "@article{own" + std::to_string(i) + ",\n  author = {" + pick(authors) +
                      "},\n  year = {" + pick(years) + "},\n  title = {" + pick(titles) + "},\n}\n";
        }
        TidyOptions options;
        options.generate_keys = templates[round % templates.size()];
        SCOPED_TRACE(*options.generate_keys + "\n" + source);

        auto report = run_tidy(source, options);
        ASSERT_TRUE(report.ok()) << report.error().message;
        // The output is parsed again with the raw parser. No block may fail, and no entry may be
        // lost, since no merge option is set.
        raw::RawDocument reparsed = raw::parse_bibtex_document(report->bibtex);
        for (const raw::RawBlock& block : reparsed.blocks())
            ASSERT_NE(block.kind(), raw::BlockKind::Failed) << block.message() << "\n" << report->bibtex;
        ASSERT_EQ(reparsed.entry_count(), count);
        // std::less<> lets the set take entry.key() directly. A false second from emplace means
        // the key was already seen.
        std::set<std::string, std::less<>> seen;
        for (std::size_t i = 0; i < reparsed.entry_count(); ++i) {
            const raw::RawEntry entry = reparsed.entry(i);
            EXPECT_FALSE(entry.key().empty());
            EXPECT_TRUE(seen.emplace(entry.key()).second) << "repeated key " << entry.key();
        }
    }
}

}  // namespace
}  // namespace tessel::tidy
