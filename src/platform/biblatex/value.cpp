// One walk over a piece, left to right, with a counter for brace depth.
//
// Braces are counted as BibTeX counts them, escaped or not, so the groups
// seen here are the ones the syntax step balanced. Only the outermost group
// shapes chunks: one that starts with a command ({\"o}) is a special
// character and stays in the surrounding text, any other is one verbatim
// chunk; deeper braces just disappear. Math is found by a first pass that
// pairs "$" signs met at one depth, so an unpaired "$" never costs a second
// scan of the rest of the piece.
#include "platform/biblatex/value.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/base/ascii.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::biblatex::detail {
namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

constexpr auto special_byte = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view{"{}\\$-~`'"}) table[c] = true;
    return table;
}();

// The first byte in [from, end) that the walk must look at, or end. Plain
// text is most of every value, so it is skipped sixteen bytes at a time
// where SSE2 is there.
std::size_t next_special(std::string_view text, std::size_t from, std::size_t end) noexcept {
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'), slash = _mm_set1_epi8('\\');
    const __m128i dollar = _mm_set1_epi8('$'), dash = _mm_set1_epi8('-'), tie = _mm_set1_epi8('~');
    const __m128i grave = _mm_set1_epi8('`'), quote = _mm_set1_epi8('\'');
    for (; i + 16 <= end; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(bytes, close)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, slash), _mm_cmpeq_epi8(bytes, dollar))),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, dash), _mm_cmpeq_epi8(bytes, tie)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, grave), _mm_cmpeq_epi8(bytes, quote))));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (i < end && !special_byte[static_cast<unsigned char>(text[i])]) ++i;
    return i;
}

bool is_tex_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_tex_space_in(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at < text.size() && is_tex_space(text[at])) ++at;
    return at;
}

struct NamedText {
    std::string_view name;
    std::string_view text;
};

// Letters that TeX spells as commands.
constexpr NamedText special_letters[] = {
    {"AA", "Å"}, {"AE", "Æ"}, {"DH", "Ð"}, {"DJ", "Đ"}, {"IJ", "Ĳ"}, {"L", "Ł"},  {"NG", "Ŋ"}, {"O", "Ø"},
    {"OE", "Œ"}, {"SS", "SS"}, {"TH", "Þ"}, {"aa", "å"}, {"ae", "æ"}, {"dh", "ð"}, {"dj", "đ"}, {"i", "ı"},
    {"ij", "ĳ"}, {"j", "ȷ"},  {"l", "ł"},  {"ng", "ŋ"}, {"o", "ø"},  {"oe", "œ"}, {"ss", "ß"}, {"th", "þ"},
};

// Text-mode symbols, spaces and logos.
constexpr NamedText symbol_words[] = {
    {"AMSLaTeX", "AMS-LaTeX"},
    {"AMSTeX", "AMS-TeX"},
    {"AmSLaTeX", "AMS-LaTeX"},
    {"AmSTeX", "AMS-TeX"},
    {"BibTeX", "BibTeX"},
    {"ConTeXt", "ConTeXt"},
    {"LaTeX", "LaTeX"},
    {"LaTeXe", "LaTeX2ε"},
    {"LuaLaTeX", "LuaLaTeX"},
    {"LuaTeX", "LuaTeX"},
    {"METAFONT", "METAFONT"},
    {"MF", "METAFONT"},
    {"MP", "MetaPost"},
    {"P", "¶"},
    {"S", "§"},
    {"TeX", "TeX"},
    {"XeLaTeX", "XeLaTeX"},
    {"XeTeX", "XeTeX"},
    {"adddot", "."},
    {"copyright", "©"},
    {"dag", "†"},
    {"ddag", "‡"},
    {"dots", "…"},
    {"eTeX", "ε-TeX"},
    {"emdash", "—"},
    {"endash", "–"},
    {"euro", "€"},
    {"guillemetleft", "«"},
    {"guillemetright", "»"},
    {"guillemotleft", "«"},
    {"guillemotright", "»"},
    {"hyphen", "-"},
    {"ldots", "…"},
    {"nobreakspace", "\u00A0"},
    {"pdfLaTeX", "pdfLaTeX"},
    {"pdfTeX", "pdfTeX"},
    {"pounds", "£"},
    {"qquad", " "},
    {"quad", " "},
    {"slash", "/"},
    {"space", " "},
    {"textasciicircum", "^"},
    {"textasciitilde", "~"},
    {"textbackslash", "\\"},
    {"textbar", "|"},
    {"textbraceleft", "{"},
    {"textbraceright", "}"},
    {"textbullet", "•"},
    {"textcopyright", "©"},
    {"textdagger", "†"},
    {"textdaggerdbl", "‡"},
    {"textdegree", "°"},
    {"textdollar", "$"},
    {"textellipsis", "…"},
    {"textemdash", "—"},
    {"textendash", "–"},
    {"texteuro", "€"},
    {"textexclamdown", "¡"},
    {"textgreater", ">"},
    {"textless", "<"},
    {"textparagraph", "¶"},
    {"textperiodcentered", "·"},
    {"textquestiondown", "¿"},
    {"textquotedbl", "\""},
    {"textquotedblleft", "“"},
    {"textquotedblright", "”"},
    {"textquoteleft", "‘"},
    {"textquoteright", "’"},
    {"textquotesingle", "'"},
    {"textregistered", "®"},
    {"textsection", "§"},
    {"textsterling", "£"},
    {"texttrademark", "™"},
    {"textunderscore", "_"},
    {"thinspace", "\u2009"},
};

// Commands that only style their argument or the text after them: the
// command goes, the text stays.
constexpr std::string_view styling_commands[] = {
    "MakeLowercase", "MakeUppercase", "NoCaseChange", "bf",         "bfseries",  "em",          "emph",
    "enquote",       "hbox",          "it",           "itshape",    "lowercase", "mbox",        "md",
    "mdseries",      "mkbibbold",     "mkbibemph",    "mkbibitalic", "mkbibquote", "nobreak",    "noindent",
    "nolinkurl",     "normalfont",    "null",         "protect",    "relax",     "rm",          "rmfamily",
    "sc",            "scshape",       "sf",           "sffamily",   "sl",        "slshape",     "text",
    "textbf",        "textit",        "textmd",       "textnormal", "textrm",    "textsc",      "textsf",
    "textsl",        "textsubscript", "textsuperscript", "texttt",  "textup",    "tt",          "ttfamily",
    "underline",     "unskip",        "up",           "upshape",    "uppercase", "url",         "xspace",
};

template <std::size_t N>
const NamedText* find_named(const NamedText (&table)[N], std::string_view name) noexcept {
    for (const NamedText& entry : table)
        if (entry.name == name) return &entry;
    return nullptr;
}

bool is_styling_command(std::string_view name) noexcept {
    return std::find(std::begin(styling_commands), std::end(styling_commands), name) != std::end(styling_commands);
}

// The combining mark of an accent command, or 0.
char32_t accent_symbol_mark(char c) noexcept {
    switch (c) {
        case '`': return 0x0300;
        case '\'': return 0x0301;
        case '^': return 0x0302;
        case '~': return 0x0303;
        case '=': return 0x0304;
        case '.': return 0x0307;
        case '"': return 0x0308;
        default: return 0;
    }
}

char32_t accent_word_mark(std::string_view name) noexcept {
    if (name.size() != 1) return 0;
    switch (name[0]) {
        case 'u': return 0x0306;
        case 'r': return 0x030A;
        case 'H': return 0x030B;
        case 'v': return 0x030C;
        case 'd': return 0x0323;
        case 'c': return 0x0327;
        case 'k': return 0x0328;
        case 'b': return 0x0331;
        case 't': return 0x0361;
        default: return 0;
    }
}

// The accent written alone, as TeX writes an accent over an empty group
// (\~{}), or an empty text for the accents that have no spacing form.
std::string_view spacing_accent(char32_t mark) noexcept {
    switch (mark) {
        case 0x0300: return "`";
        case 0x0301: return "\u00B4";
        case 0x0302: return "^";
        case 0x0303: return "~";
        case 0x0304: return "\u00AF";
        case 0x0306: return "\u02D8";
        case 0x0307: return "\u02D9";
        case 0x0308: return "\u00A8";
        case 0x030A: return "\u02DA";
        case 0x030B: return "\u02DD";
        case 0x030C: return "\u02C7";
        case 0x0327: return "\u00B8";
        case 0x0328: return "\u02DB";
        default: return {};
    }
}

// The letter with its accent in composed form where Unicode has one, else
// the letter followed by the combining mark.
void append_composed(std::string& out, char32_t base, char32_t mark) {
    std::string pair;
    unicode::append_utf8(pair, base);
    unicode::append_utf8(pair, mark);
    unicode::append_nfc(out, pair);
}

struct MathPair {
    std::size_t open = 0;
    std::size_t open_size = 0;
    std::size_t close = 0;
    std::size_t close_size = 0;
};

// Pairs "$" and "$$" tokens met at one brace depth, as the walk below counts
// depth; a group that closes forgets its unpaired token. Sorted by opening.
std::vector<MathPair> pair_dollars(std::string_view text, Span content) {
    std::vector<MathPair> pairs;
    if (!std::memchr(text.data() + content.start, '$', content.end - content.start)) return pairs;
    struct Open {
        std::size_t at = npos;
        std::size_t size = 0;
    };
    std::vector<Open> open(1);
    for (std::size_t i = content.start; i < content.end; ++i) {
        const char c = text[i];
        if (c == '\\') {
            // An escaped brace still counts; any other escaped byte does not.
            if (i + 1 < content.end && text[i + 1] != '{' && text[i + 1] != '}') ++i;
        } else if (c == '{') {
            open.emplace_back();
        } else if (c == '}') {
            if (open.size() > 1) open.pop_back();
        } else if (c == '$') {
            const std::size_t size = i + 1 < content.end && text[i + 1] == '$' ? 2 : 1;
            Open& top = open.back();
            if (top.at == npos) {
                top = {i, size};
            } else {
                pairs.push_back({top.at, top.size, i, size});
                top = {};
            }
            i += size - 1;
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const MathPair& a, const MathPair& b) { return a.open < b.open; });
    return pairs;
}

class PieceConverter {
public:
    PieceConverter(std::string_view text, Span content, Chunks& out, std::string& buffer)
        : text_(text), end_(content.end), out_(out), buffer_(buffer), chunk_start_(content.start),
          pos_(content.start), math_(pair_dollars(text, content)) {
        buffer_.clear();
    }

    Result<Unit, ParseError> run() {
        while (pos_ < end_) {
            const std::size_t run = pos_;
            pos_ = next_special(text_, pos_, end_);
            buffer_.append(text_, run, pos_ - run);
            if (pos_ == end_) break;
            switch (text_[pos_]) {
                case '{':
                    // An empty group ends a command's name, as in \ss{}e, and is
                    // no chunk of its own.
                    if (pos_ + 1 < end_ && text_[pos_ + 1] == '}') {
                        pos_ += 2;
                        break;
                    }
                    open_group(pos_, pos_ + 1 < end_ && text_[pos_ + 1] == '\\');
                    ++pos_;
                    break;
                case '}':
                    if (depth_ == 0) return Err{unexpected_brace(pos_)};
                    close_group(pos_ + 1);
                    ++pos_;
                    break;
                case '$': dollar(); break;
                case '-': dashes(); break;
                case '`': opening_quotes(); break;
                case '\'': closing_quotes(); break;
                case '~': buffer_ += "\u00A0"; ++pos_; break;
                case '\\':
                    if (auto done = command(); !done) return done;
                    break;
            }
        }
        flush(end_);
        return Unit{};
    }

private:
    ChunkKind current_kind() const noexcept {
        return depth_ > 0 && verbatim_group_ ? ChunkKind::Verbatim : ChunkKind::Normal;
    }

    void flush(std::size_t end) { flush(end, current_kind()); }

    void flush(std::size_t end, ChunkKind kind) {
        if (!buffer_.empty()) {
            out_.push_back(Chunk{buffer_, Span{chunk_start_, end}, kind});
            buffer_.clear();
        }
        chunk_start_ = end;
    }

    // keeps_text: the group is a special character (or an escaped brace) and
    // stays in the chunk around it.
    void open_group(std::size_t at, bool keeps_text) {
        if (depth_++ > 0) return;
        if (keeps_text) {
            verbatim_group_ = false;
            return;
        }
        flush(at);
        verbatim_group_ = true;
    }

    void close_group(std::size_t after) {
        if (--depth_ > 0 || !verbatim_group_) return;
        flush(after, ChunkKind::Verbatim);
        verbatim_group_ = false;
    }

    static ParseError unexpected_brace(std::size_t at) {
        ParseError error;
        error.kind = ParseErrorKind::Unexpected;
        error.token = Token::ClosingBrace;
        error.span = {at, at + 1};
        return error;
    }

    static ParseError malformed(std::size_t start, std::size_t end) {
        ParseError error;
        error.kind = ParseErrorKind::MalformedCommand;
        error.span = {start, end};
        return error;
    }

    void dollar() {
        while (next_math_ < math_.size() && math_[next_math_].open < pos_) ++next_math_;
        if (next_math_ == math_.size() || math_[next_math_].open != pos_) {
            buffer_ += '$';
            ++pos_;
            return;
        }
        const MathPair pair = math_[next_math_++];
        flush(pos_);
        const std::size_t inner = pair.open + pair.open_size;
        const std::size_t after = pair.close + pair.close_size;
        if (pair.close > inner)
            out_.push_back(Chunk{std::string(text_.substr(inner, pair.close - inner)), Span{pos_, after},
                                 ChunkKind::Math});
        chunk_start_ = after;
        pos_ = after;
    }

    // TeX ligatures: "--" is an en dash, "---" an em dash.
    void dashes() {
        std::size_t run = 0;
        while (pos_ < end_ && text_[pos_] == '-') ++run, ++pos_;
        for (; run >= 3; run -= 3) buffer_ += "—";
        if (run == 2) buffer_ += "–";
        if (run == 1) buffer_ += '-';
    }

    // TeX ligatures: "``" is an opening double quote, a lone "`" an opening
    // single one; "!`" and "?`" are the inverted marks.
    void opening_quotes() {
        std::size_t run = 0;
        while (pos_ < end_ && text_[pos_] == '`') ++run, ++pos_;
        const std::size_t first = pos_ - run;
        if (first > chunk_start_ && (text_[first - 1] == '!' || text_[first - 1] == '?') && !buffer_.empty() &&
            buffer_.back() == text_[first - 1]) {
            const char mark = buffer_.back();
            buffer_.pop_back();
            buffer_ += mark == '!' ? "¡" : "¿";
            --run;
        }
        for (; run >= 2; run -= 2) buffer_ += "“";
        if (run == 1) buffer_ += "‘";
    }

    // "''" is a closing double quote; a lone "'" stays, an apostrophe as
    // often as a quote.
    void closing_quotes() {
        std::size_t run = 0;
        while (pos_ < end_ && text_[pos_] == '\'') ++run, ++pos_;
        for (; run >= 2; run -= 2) buffer_ += "”";
        if (run == 1) buffer_ += '\'';
    }

    std::size_t skip_tex_space(std::size_t at) const noexcept {
        while (at < end_ && is_tex_space(text_[at])) ++at;
        return at;
    }

    // A braced argument follows a command name ending at at; an empty
    // group only ends the name (\foo{}).
    bool has_argument(std::size_t at) const noexcept {
        at = skip_tex_space(at);
        return at + 1 < end_ && text_[at] == '{' && text_[at + 1] != '}';
    }

    // Past the group that opens at at, or at when none opens there or it
    // does not close within the piece.
    std::size_t skip_group(std::size_t at) const noexcept {
        if (at >= end_ || text_[at] != '{') return at;
        std::size_t depth = 0;
        for (std::size_t i = at; i < end_; ++i) {
            if (text_[i] == '{') ++depth;
            if (text_[i] == '}' && --depth == 0) return i + 1;
        }
        return at;
    }

    std::size_t letters_end(std::size_t at) const noexcept {
        while (at < end_ && ascii_is_alpha(text_[at])) ++at;
        return at;
    }

    Result<Unit, ParseError> command() {
        const std::size_t start = pos_;
        if (start + 1 >= end_) return Err{malformed(start, end_)};
        const char c = text_[start + 1];
        if (ascii_is_alpha(c)) {
            const std::size_t name_end = letters_end(start + 1);
            const std::string_view name = text_.substr(start + 1, name_end - start - 1);
            if (const char32_t mark = accent_word_mark(name)) return accent(start, name_end, mark);
            if (const NamedText* letter = find_named(special_letters, name)) {
                buffer_ += letter->text;
            } else if (const NamedText* symbol = find_named(symbol_words, name)) {
                buffer_ += symbol->text;
            } else if (name == "noopsort") {
                // Defined to swallow its argument, which only steers BibTeX's
                // sorting.
                pos_ = skip_group(skip_tex_space(name_end));
                return Unit{};
            } else if (name == "href" && has_argument(name_end)) {
                // \href{address}{text} reads as its text.
                pos_ = skip_tex_space(skip_group(skip_tex_space(name_end)));
                return Unit{};
            } else if (!is_styling_command(name) && !has_argument(name_end)) {
                // Unknown and without an argument: kept as written, with the
                // space after it. One with an argument gives the argument's
                // text, as a styling command does.
                buffer_.append(text_, start, name_end - start);
                pos_ = name_end;
                return Unit{};
            }
            pos_ = skip_tex_space(name_end);
            return Unit{};
        }
        if (const char32_t mark = accent_symbol_mark(c)) return accent(start, start + 2, mark);
        pos_ = start + 2;
        switch (c) {
            case '&': case '%': case '$': case '#': case '_': buffer_ += c; break;
            case '{': buffer_ += '{'; open_group(start, true); break;
            case '}':
                buffer_ += '}';
                if (depth_ > 0) close_group(pos_);
                break;
            case '\\': case ' ': case '\t': case '\n': case '\r': case ',': case ';': case ':': buffer_ += ' '; break;
            case '!': case '-': case '/': case '@': break;
            default:
                // Any other control symbol stays as written; a multi-byte
                // character after the backslash is copied by the main loop.
                buffer_ += '\\';
                pos_ = start + 1;
                break;
        }
        return Unit{};
    }

    // An accent command from start to after; its argument follows: one
    // character, a letter command (\i), or a group holding either.
    Result<Unit, ParseError> accent(std::size_t start, std::size_t after, char32_t mark) {
        const std::size_t at = skip_tex_space(after);
        if (at >= end_) return Err{malformed(start, end_)};
        std::string argument;
        std::size_t next = at;
        const char c = text_[at];
        if (c == '{') {
            std::size_t depth = 0;
            std::size_t close = npos;
            for (std::size_t i = at; i < end_; ++i) {
                if (text_[i] == '{') ++depth;
                if (text_[i] == '}' && --depth == 0) {
                    close = i;
                    break;
                }
            }
            if (close == npos) return Err{malformed(start, end_)};
            for (std::size_t i = at + 1; i < close; ++i)
                if (text_[i] != '{' && text_[i] != '}') argument += text_[i];
            next = close + 1;
            if (skip_tex_space_in(argument) == argument.size()) {
                const std::string_view alone = spacing_accent(mark);
                if (alone.empty()) return Err{malformed(start, next)};
                buffer_ += alone;
                pos_ = next;
                return Unit{};
            }
        } else if (c == '\\') {
            next = letters_end(at + 1);
            argument.assign(text_, at, next - at);
            if (next > at + 1) next = skip_tex_space(next);
        } else if (c == '}' || c == '$') {
            return Err{malformed(start, at + 1)};
        } else {
            std::size_t i = at;
            unicode::decode_utf8(text_, i);
            argument.assign(text_, at, i - at);
            next = i;
        }
        if (argument.empty()) return Err{malformed(start, next)};

        char32_t base = 0;
        std::string_view rest;
        const std::string_view arg = argument;
        if (arg[0] == '\\') {
            std::size_t name_end = 1;
            while (name_end < arg.size() && ascii_is_alpha(arg[name_end])) ++name_end;
            const std::string_view name = arg.substr(1, name_end - 1);
            const NamedText* letter = find_named(special_letters, name);
            if (!letter) return Err{malformed(start, next)};
            // An accent over a dotless i or j puts the accent where the dot was.
            std::string_view letter_text = name == "i" ? "i" : name == "j" ? "j" : letter->text;
            std::size_t k = 0;
            base = unicode::decode_utf8(letter_text, k);
            rest = arg.substr(name_end);
            while (!rest.empty() && is_tex_space(rest.front())) rest.remove_prefix(1);
            append_composed(buffer_, base, mark);
            buffer_.append(letter_text.substr(k));
        } else {
            std::size_t k = 0;
            base = unicode::decode_utf8(arg, k);
            rest = arg.substr(k);
            append_composed(buffer_, base, mark);
        }
        buffer_ += rest;
        pos_ = next;
        return Unit{};
    }

    std::string_view text_;
    std::size_t end_;
    Chunks& out_;
    std::string& buffer_;  // the chunk being built
    std::size_t chunk_start_;
    std::size_t pos_;
    std::size_t depth_ = 0;
    bool verbatim_group_ = false;  // the outermost open group is a verbatim chunk
    std::vector<MathPair> math_;
    std::size_t next_math_ = 0;
};

constexpr std::string_view verbatim_fields[] = {"doi", "eprint", "file", "pdf", "url", "urlraw", "verba", "verbb",
                                                "verbc"};

// Moves a span's start past the white space its text lost at the front, and
// its end before the white space lost at the back. A character that became
// white space (a tie) stays inside the span, which then still covers it.
void shrink_span_start(std::string_view text, Span& span) {
    span.start = unicode::skip_white_space(text.substr(0, span.end), span.start);
}

void shrink_span_end(std::string_view text, Span& span) {
    const std::string_view covered = text.substr(span.start, span.end - span.start);
    span.end = span.start + unicode::skip_white_space_back(covered, covered.size());
}

// The first position in text from which it needs rewriting (a tab or line
// end, or a blank after a blank), or its size. after_space: the text before
// ended in a blank. Sixteen bytes at a time where SSE2 is there: most values
// need nothing, and this runs over every byte a load reads.
std::size_t first_to_collapse(std::string_view text, bool after_space) noexcept {
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), feed = _mm_set1_epi8('\n'),
                      ret = _mm_set1_epi8('\r');
        unsigned before = after_space ? 1u : 0u;  // a blank just before the block
        // The last block overlaps the one before it rather than leaving a
        // tail to check byte by byte.
        for (;; i += 16) {
            if (i + 16 > n) {
                i = n - 16;
                before = text[i - 1] == ' ' ? 1u : 0u;
            }
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)));
            const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                _mm_cmpeq_epi8(bytes, tab), _mm_or_si128(_mm_cmpeq_epi8(bytes, feed), _mm_cmpeq_epi8(bytes, ret)))));
            if (ends != 0 || (blanks & ((blanks << 1) | before)) != 0) return i;
            if (i + 16 == n) return n;
            before = blanks >> 15;
        }
    }
#endif
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == ' ') {
            if (after_space) return i;
            after_space = true;
        } else if (is_tex_space(c)) {
            return i;
        } else {
            after_space = false;
        }
    }
    return n;
}

// Rewrites every run of TeX white space in text as one blank, in place;
// after_space says the text before it ended in such a blank (and drops a
// run at the start), and is updated for the text after it.
void collapse_spaces(std::string& text, bool& after_space) {
    if (text.empty()) return;
    std::size_t out = first_to_collapse(text, after_space);
    if (out == text.size()) {
        after_space = text.back() == ' ';
        return;
    }
    if (out > 0) after_space = text[out - 1] == ' ';
    for (const char c : std::string_view(text).substr(out)) {
        if (is_tex_space(c)) {
            if (after_space) continue;
            after_space = true;
            text[out++] = ' ';
        } else {
            after_space = false;
            text[out++] = c;
        }
    }
    text.resize(out);
}

// Whether text, which ends in a blank, ends in TeX's control space: a blank
// after an odd run of backslashes.
bool ends_in_control_space(std::string_view text) noexcept {
    std::size_t backslashes = 0;
    for (std::size_t i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i) ++backslashes;
    return backslashes % 2 == 1;
}

// Removes, in place, every run of TeX white space that holds a line feed
// or a carriage return; other white space stays as it is.
void drop_wrapped_line_breaks(std::string& text) {
    if (text.find_first_of("\n\r") == std::string::npos) return;
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (!is_tex_space(text[i])) {
            text[out++] = text[i++];
            continue;
        }
        std::size_t end = i;
        bool line_break = false;
        for (; end < text.size() && is_tex_space(text[end]); ++end) line_break |= text[end] == '\n' || text[end] == '\r';
        if (!line_break)
            for (; i < end; ++i) text[out++] = text[i];
        i = end;
    }
    text.resize(out);
}

}  // namespace

bool is_verbatim_field(std::string_view name) noexcept {
    return std::find(std::begin(verbatim_fields), std::end(verbatim_fields), name) != std::end(verbatim_fields);
}

Result<Unit, ParseError> append_piece_chunks(std::string_view text, Span content, bool verbatim_field, Chunks& out,
                                             std::string& scratch) {
    if (!verbatim_field) return PieceConverter(text, content, out, scratch).run();
    std::string value;
    value.reserve(content.end - content.start);
    std::size_t i = content.start;
    while (i < content.end) {
        const void* found = std::memchr(text.data() + i, '\\', content.end - i);
        const std::size_t slash = found ? static_cast<const char*>(found) - text.data() : content.end;
        value.append(text, i, slash - i);
        if (slash == content.end) break;
        const bool escape = slash + 1 < content.end && text[slash + 1] != '\0' && std::strchr("%&#_$", text[slash + 1]);
        if (!escape) value += '\\';
        i = slash + 1;
    }
    if (!value.empty()) out.push_back(Chunk{std::move(value), content, ChunkKind::Verbatim});
    return Unit{};
}

void append_plain_chunk(std::string_view chunk_text, Span span, bool verbatim_field, Chunks& out) {
    if (chunk_text.empty()) return;
    out.push_back(Chunk{std::string(chunk_text), span, verbatim_field ? ChunkKind::Verbatim : ChunkKind::Normal});
}

void normalize_value(std::string_view text, bool verbatim_field, Chunks& chunks) {
    // Trim: the value's ends, over every chunk but math, whose spaces may be
    // TeX's control spaces.
    auto trimmed = [verbatim_field](const Chunk& chunk) {
        return verbatim_field ? chunk.kind == ChunkKind::Verbatim : chunk.kind != ChunkKind::Math;
    };
    std::size_t first = 0;
    while (first < chunks.size() && trimmed(chunks[first])) {
        Chunk& chunk = chunks[first];
        const std::size_t lead = unicode::leading_white_space(chunk.text);
        if (lead < chunk.text.size()) {
            chunk.text.erase(0, lead);
            shrink_span_start(text, chunk.span);
            break;
        }
        ++first;
    }
    chunks.erase(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(first));
    while (!chunks.empty() && trimmed(chunks.back())) {
        Chunk& chunk = chunks.back();
        const std::size_t trail = unicode::trailing_white_space(chunk.text);
        if (trail < chunk.text.size()) {
            chunk.text.resize(chunk.text.size() - trail);
            shrink_span_end(text, chunk.span);
            break;
        }
        chunks.pop_back();
    }
    if (verbatim_field) {
        // A URL, DOI or file name never holds a line break: one there, with
        // the indent around it, is where a long value was wrapped.
        for (Chunk& chunk : chunks) drop_wrapped_line_breaks(chunk.text);
        std::erase_if(chunks, [](const Chunk& chunk) { return chunk.text.empty(); });
        return;
    }

    // Collapse: a run of white space is one blank, also where it crosses
    // from one text chunk into the next; inside math each run is one blank,
    // and none is left at its ends, which TeX ignores. Chunks that only held
    // such a run go.
    bool after_space = false;
    std::size_t kept = 0;
    for (Chunk& chunk : chunks) {
        if (chunk.kind == ChunkKind::Math) {
            bool math_space = true;
            collapse_spaces(chunk.text, math_space);
            if (math_space && !chunk.text.empty() && !ends_in_control_space(chunk.text)) chunk.text.pop_back();
            if (!chunk.text.empty()) after_space = false;
        } else {
            collapse_spaces(chunk.text, after_space);
        }
        if (chunk.text.empty()) continue;
        if (&chunks[kept] != &chunk) chunks[kept] = std::move(chunk);
        ++kept;
    }
    chunks.resize(kept);
}

}  // namespace tessel::biblatex::detail
