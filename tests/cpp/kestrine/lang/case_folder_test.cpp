#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kestrine/lang/case_folder.hpp"
#include "platform/base/internal_error.hpp"

namespace tessel::lang {
namespace {

std::string fold(const CaseSetting& setting, std::string_view text) {
    CaseFolder folder;
    folder.reconfigure(setting);
    folder.push_str(text);
    return folder.finish();
}

struct FoldCase {
    std::string_view input;
    std::string_view folded;
};

// Title case as the renderer configures it.
constexpr FoldCase title_cases[] = {
    {"notes on the use of tables", "Notes on the Use of Tables"},
    // A minor word after ": " opens a sentence and keeps its capital.
    {"a study of rivers: the upper basin", "A Study of Rivers: The Upper Basin"},
    // Hyphens separate words, and minor words between them are lowered.
    {"state-of-the-art design", "State-of-the-Art Design"},
    {"ABC and the XYZ", "ABC and the XYZ"},
    // A word in mixed or upper case keeps its case; only a lower-case word
    // gets its first letter raised.
    {"eMail tools", "eMail Tools"},
    {"The iPad and TUGboat Story", "The iPad and TUGboat Story"},
    {"notes On The McDonald brothers", "Notes on the McDonald Brothers"},
    {"the story of d'Alembert and l'hôpital", "The Story of d'Alembert and L'hôpital"},
    // The letter of a contraction is a minor word of its own.
    {"rock 'n' roll", "Rock 'n' Roll"},
    {"it's the dog's day", "It's the Dog's Day"},
    // A comma opens no clause; a colon, an em dash and a bracket do.
    {"salt, and pepper", "Salt, and Pepper"},
    {"salt; and pepper", "Salt; and Pepper"},
    {"war\xE2\x80\x94" "and peace", "War\xE2\x80\x94" "And Peace"},
    {"war \xE2\x80\x94 the sequel", "War \xE2\x80\x94 The Sequel"},
    {"peace, (the) war", "Peace, (The) War"},
    // Name particles stay lower case before a capitalised name; elsewhere,
    // and at the start of a clause, they are words like any other.
    {"the letters of ludwig van Beethoven", "The Letters of Ludwig van Beethoven"},
    {"van der Waals forces and von Neumann", "Van der Waals Forces and von Neumann"},
    {"on de Gaulle: de la Cruz", "On de Gaulle: De la Cruz"},
    {"a van story", "A Van Story"},
    {"tales of von", "Tales of Von"},
    {"art van 1900", "Art Van 1900"},
    {"Van Gogh", "Van Gogh"},
    {"  title  ", "Title"},
    {"the t-rex", "The t-Rex"},
    // The last word gets no capital of its own.
    {"what it is made of", "What It Is Made of"},
    // En and em dashes split words like hyphens.
    {"war\xE2\x80\x93" "and\xE2\x80\x94" "peace", "War\xE2\x80\x93" "and\xE2\x80\x94" "Peace"},
    // No-break space is white space; the acronym keeps its capitals.
    {"the\xC2\xA0NASA report", "The\xC2\xA0NASA Report"},
    // Full case mappings: one character may become several.
    {"\xC3\x9F" "e and stra\xC3\x9F" "e", "SSe and Stra\xC3\x9F" "e"},
    {"\xC3\xA9lan vital", "\xC3\x89lan Vital"},
    {"(of) [the] {in}", "(Of) [The] {In}"},
    // A slash splits words like a hyphen; minor words after it are lowered.
    {"input/output systems", "Input/Output Systems"},
    {"client/server and/or peer", "Client/Server and/or Peer"},
    {"TCP/IP", "TCP/IP"},
    // A word opening with a letter of another script keeps its case, also
    // at the start of the title; Latin words after it fold as always.
    {"the role of Î±-synuclein", "The Role of Î±-Synuclein"},
    {"Î²-blocker trials", "Î²-Blocker Trials"},
    {"Ð¼Ð¸Ñ and peace", "Ð¼Ð¸Ñ and Peace"},
    {"ÎÎ¸Î®Î½Î± notes", "ÎÎ¸Î®Î½Î± Notes"},
    {"", ""},
};

TEST(CaseFolderTitle, FoldsAsTheRendererConfiguresIt) {
    for (const FoldCase& c : title_cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(fold(CaseSetting::title(), c.input), c.folded);
    }
}

// Sentence case as the renderer configures it.
constexpr FoldCase sentence_cases[] = {
    {"Notes On The Use Of Tables", "Notes on the use of tables"},
    {"A Trip To London", "A trip to London"},
    // All capitals beat the proper-noun table.
    {"the PARIS archive", "The PARIS archive"},
    // "g" comes right after a period and stays as it came; the word after
    // ". " opens a sentence.
    {"see e.g. this", "See e.g. This"},
    // An acronym with periods: the "G" after the period is kept, then the
    // whole word gets its capitals back.
    {"see E.G. this", "See E.G. This"},
    {"one,Two", "One,Two"},
    // The capital of "Élan" takes two bytes, so the word counts as mixed.
    {"de \xC3\x89lan", "De \xC3\x89lan"},
    {"de Alan", "De alan"},
    // A small letter, or a closing quote beyond ASCII, makes an all-caps word mixed.
    {"ABC's report", "Abc's report"},
    {"\xE2\x80\x9C" "ABC\xE2\x80\x9D rocks", "\xE2\x80\x9C" "Abc\xE2\x80\x9D rocks"},
    // After "(" the position is clause start, not sentence start.
    {"(see London)", "(see London)"},
    {"i think, therefore i am in paris, france", "I think, therefore I am in Paris, France"},
    {"an iPhone in tokyo", "An Iphone in Tokyo"},
    {"  padded  ", "Padded"},
};

TEST(CaseFolderSentence, FoldsAsTheRendererConfiguresIt) {
    for (const FoldCase& c : sentence_cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(fold(CaseSetting::sentence(), c.input), c.folded);
    }
}

struct SettingCase {
    CaseSetting setting;
    std::string_view input;
    std::string_view folded;
};

const SettingCase setting_cases[] = {
    {CaseSetting::capitalize_first(), "  hello world", "  Hello world"},
    {CaseSetting::capitalize_first(), "\xC3\xA9t\xC3\xA9 ", "\xC3\x89t\xC3\xA9 "},
    {CaseSetting::capitalize_all(), "hello (big) world", "Hello (Big) World"},
    {CaseSetting::capitalize_all(), "o'neil mcDonald", "O'neil McDonald"},
    {CaseSetting::uppercase(), "stra\xC3\x9F" "e", "STRASSE"},
    {CaseSetting::uppercase(), "  mixed Text ", "  MIXED TEXT "},
    {CaseSetting::lowercase(), "\xC3\x89LAN Vital", "\xC3\xA9lan vital"},
    // A whole text is mapped at once, so a capital sigma ending a word becomes final sigma.
    {CaseSetting::lowercase(), "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83"},
    {CaseSetting::unchanged(), "  As It Was  ", "  As It Was  "},
    // Title switches other than the renderer's.
    {CaseSetting::title({.capitalize_last_word = true}), "what it is made of", "What It Is Made Of"},
    {CaseSetting::title({.hyphen_splits_words = false}), "state-of-the-art design", "State-of-the-art Design"},
    {CaseSetting::title({.keep_all_caps = false}), "ABC and the XYZ", "Abc and the Xyz"},
    {CaseSetting::title({.keep_all_caps = false}), "OF MICE AND MEN", "Of Mice and Men"},
    {CaseSetting::title({.keep_particles = false}), "ludwig van Beethoven", "Ludwig Van Beethoven"},
    {CaseSetting::title({.lowercase_minor_words = false}), "notes on the use", "Notes On The Use"},
    {CaseSetting::title({.capitalize_first_word = false}), "the end: of it", "the End: of It"},
    {CaseSetting::title({.trim_leading_space = false, .trim_trailing_space = false}), " a b ", " A B "},
    {CaseSetting::title({.minor_word_length_limit = 4}), "down by the river", "Down by the River"},
    {CaseSetting::title({.minor_word_length_limit = 3}), "down by the river", "Down by The River"},
    // Sentence switches other than the renderer's.
    {CaseSetting::sentence({.capitalize_mixed_case = false}), "an iPhone", "An iphone"},
    {CaseSetting::sentence({.keep_after_punctuation = false}), "one,Two", "One,two"},
    {CaseSetting::sentence({.keep_all_caps = false}), "the PARIS archive", "The Paris archive"},
    {CaseSetting::sentence({.capitalize_proper_nouns = false}), "a trip to london", "A trip to london"},
};

TEST(CaseFolderSettings, FoldEachSetting) {
    for (const SettingCase& c : setting_cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(fold(c.setting, c.input), c.folded);
    }
}

// One step of a writing session: switch to a setting, then push a text.
struct Step {
    CaseSetting setting;
    std::string_view text;
};

struct SessionCase {
    std::string_view name;
    std::vector<Step> steps;
    std::string_view folded;
};

const SessionCase session_cases[] = {
    // Unchanged text between two pieces of one title is protected text
    // inside it: the spaces around it stay, and the title goes on as one.
    {"title around unchanged",
     {{CaseSetting::title(), "the "}, {CaseSetting::unchanged(), "XML"}, {CaseSetting::title(), " of things"}},
     "The XML of Things"},
    {"title opening with unchanged",
     {{CaseSetting::title(), ""}, {CaseSetting::unchanged(), "UNIX"}, {CaseSetting::title(), " document processing"}},
     "UNIX Document Processing"},
    {"sentence around unchanged",
     {{CaseSetting::sentence(), "the "}, {CaseSetting::unchanged(), "NASA"}, {CaseSetting::sentence(), " Mission"}},
     "The NASA mission"},
    // After a colon in the protected text a minor word opens a clause.
    {"clause start inside unchanged",
     {{CaseSetting::title(), "notes on "}, {CaseSetting::unchanged(), "XML:"}, {CaseSetting::title(), " the rules"}},
     "Notes on XML: The Rules"},
    // A capitalised protected word keeps the particles before it lower case.
    {"particle before unchanged",
     {{CaseSetting::title(), "the van "}, {CaseSetting::unchanged(), "Gogh"}, {CaseSetting::title(), " museum"}},
     "The van Gogh Museum"},
    {"last word waits for the end of the title",
     {{CaseSetting::title({.capitalize_last_word = true}), "made of "},
      {CaseSetting::unchanged(), "XML"},
      {CaseSetting::title({.capitalize_last_word = true}), " and of"}},
     "Made of XML and Of"},
    // Another setting after the unchanged text: the title ended before it.
    {"title ends at unchanged text",
     {{CaseSetting::title(), "the "}, {CaseSetting::unchanged(), "XML"}, {CaseSetting::lowercase(), " OF"}},
     "TheXML of"},
    // At start ends with the first push, even one of white space only.
    {"capitalize first over two pushes",
     {{CaseSetting::capitalize_first(), " "}, {CaseSetting::capitalize_first(), "hello"}},
     " hello"},
    // A title written in pieces folds as one text.
    {"title in pieces",
     {{CaseSetting::title(), "a tale o"}, {CaseSetting::title(), "f two "}, {CaseSetting::title(), "cities"}},
     "A Tale of Two Cities"},
    // A word open when the setting changes is judged by the setting in force
    // when it ends.
    {"word across a switch",
     {{CaseSetting::sentence(), "in lon"}, {CaseSetting::title(), "don town"}},
     "In london Town"},
    // A title word open at a switch takes its capital there.
    {"title word ends at a switch",
     {{CaseSetting::title(), "the end"}, {CaseSetting::unchanged(), "."}},
     "The End."},
    // Particles waiting at a switch are raised: no name follows in the title.
    {"particle before a switch",
     {{CaseSetting::title(), "tales of von "}, {CaseSetting::unchanged(), "Rome"}},
     "Tales of VonRome"},
    // A byte that is no character (only a fuzzer pushes one) after a
    // suspended title's last word leaves the word to be raised alone.
    {"ill-formed byte after a suspended word",
     {{CaseSetting::title({.capitalize_last_word = true, .lowercase_minor_words = true}), "the a"},
      {CaseSetting::unchanged(), "\xA0:"}},
     "The A\xA0:"},
    // Only the segment's own white space is trimmed.
    {"trim stops at the segment",
     {{CaseSetting::unchanged(), "kept "}, {CaseSetting::title(), "  the end  "}},
     "kept The End"},
};

TEST(CaseFolderSegments, SwitchingSettingsEndsAndStartsSegments) {
    for (const SessionCase& c : session_cases) {
        SCOPED_TRACE(c.name);
        CaseFolder folder;
        for (const Step& step : c.steps) {
            folder.reconfigure(step.setting);
            folder.push_str(step.text);
        }
        EXPECT_EQ(folder.finish(), c.folded);
    }
}

// Pushing characters one by one folds like pushing the whole text.
TEST(CaseFolderSegments, PushCharFoldsLikePushStr) {
    const std::u32string_view inputs[] = {U"a study of rivers: the upper basin", U"de \u00C9lan", U"the PARIS archive"};
    for (const CaseSetting& setting : {CaseSetting::title(), CaseSetting::sentence(), CaseSetting::capitalize_all()}) {
        for (std::u32string_view input : inputs) {
            std::string utf8;
            for (char32_t c : input) {
                CaseFolder one;
                one.push_char(c);
                utf8 += one.finish();
            }
            SCOPED_TRACE(utf8);
            CaseFolder folder;
            folder.reconfigure(setting);
            for (char32_t c : input) folder.push_char(c);
            EXPECT_EQ(folder.finish(), fold(setting, utf8));
        }
    }
}

TEST(CaseFolderState, FinishResetsAndOwnerFieldsWork) {
    CaseFolder folder;
    folder.reconfigure(CaseSetting::title());
    folder.push_str("of mice");
    EXPECT_TRUE(folder.has_word());
    EXPECT_EQ(folder.last_char(), U'e');
    EXPECT_EQ(folder.position(), CasePosition::InWord);
    EXPECT_EQ(folder.finish(), "Of Mice");
    EXPECT_EQ(folder.setting(), CaseSetting::unchanged());
    EXPECT_TRUE(folder.buffer().empty());
    EXPECT_FALSE(folder.has_word());
    EXPECT_TRUE(folder.at_start());
    EXPECT_EQ(folder.position(), CasePosition::SentenceStart);
    EXPECT_EQ(folder.last_char(), std::nullopt);

    // Verbatim text: pushed under Unchanged without ending the segment, then
    // the owner puts the position inside a word.
    folder.reconfigure(CaseSetting::title());
    folder.push_str("the ");
    const CaseSetting title = folder.setting();
    folder.replace_setting(CaseSetting::unchanged());
    folder.push_str("iOS");
    folder.replace_setting(title);
    folder.set_position(CasePosition::InWord);
    folder.push_str(" of apple");
    EXPECT_EQ(folder.finish(), "The iOS of Apple");
}

TEST(CaseFolderState, SettingsCompareTheirSwitches) {
    EXPECT_EQ(CaseSetting::title(), CaseSetting::title(TitleCaseOptions{}));
    EXPECT_NE(CaseSetting::title(), CaseSetting::title({.minor_word_length_limit = 4}));
    EXPECT_NE(CaseSetting::sentence(), CaseSetting::sentence({.keep_all_caps = false}));
    EXPECT_NE(CaseSetting::title(), CaseSetting::sentence());
    EXPECT_EQ(CaseSetting::uppercase(), CaseSetting::uppercase());
}

TEST(CaseFolderState, RewritingABrokenRangeIsAnInternalError) {
    CaseFolder folder;
    folder.reconfigure(CaseSetting::sentence());
    folder.push_str("x \xC3\xA9t\xC3\xA9");
    // The owner cuts the buffer inside the open word's last character.
    folder.buffer().pop_back();
    EXPECT_THROW(folder.case_last_word(), InternalError);
}

TEST(CaseFolderWords, TablesHoldTheirWords) {
    EXPECT_EQ(minor_word_count(), 50u);
    EXPECT_EQ(proper_noun_count(), 416u);
    for (std::string_view word : {"A", "Of", "Underneath", "T", "Yet"}) EXPECT_TRUE(is_minor_word(word)) << word;
    for (std::string_view word : {"a", "of", "OF", "Over ", "Toward s"}) EXPECT_FALSE(is_minor_word(word)) << word;
    for (std::string_view word : {"ababa", "zimbabwe", "s\xC3\xA3o", "c\xC3\xB4te", "i", "usa"})
        EXPECT_TRUE(is_proper_noun(word)) << word;
    for (std::string_view word : {"London", "saopaulo", "europa", ""}) EXPECT_FALSE(is_proper_noun(word)) << word;
}

}  // namespace
}  // namespace tessel::lang
