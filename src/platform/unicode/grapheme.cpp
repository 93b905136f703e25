// Extended grapheme clusters by the default rules of Unicode text
// segmentation (GB3 to GB13, with GB9c for Indic conjuncts as ICU applies
// it), run directly over UTF-8.
//
// A cluster is grown one character at a time: the pair rules decide from
// the last character's Grapheme_Cluster_Break value and the next one's, plus
// a little state for the rules that look further back (GB9c, a consonant,
// virama, consonant conjunct; GB11, emoji ZWJ sequences; GB12 and GB13, pairs
// of regional indicators). The properties of every character of planes 0
// and 1 sit in one 128 KB table built from ICU on first use, so a step costs
// a decode and a load; characters beyond ask ICU. Two ASCII characters in a row
// always break unless they are CR LF, which covers most text without
// touching the table.
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <array>
#include <cstdint>

#include "platform/unicode/unicode.hpp"

namespace tessel::unicode {
namespace {

// Grapheme_Cluster_Break values, as ICU numbers them.
enum : std::uint8_t {
    Other = U_GCB_OTHER,
    Control = U_GCB_CONTROL,
    CR = U_GCB_CR,
    Extend = U_GCB_EXTEND,
    L = U_GCB_L,
    LF = U_GCB_LF,
    LV = U_GCB_LV,
    LVT = U_GCB_LVT,
    T = U_GCB_T,
    V = U_GCB_V,
    SpacingMark = U_GCB_SPACING_MARK,
    Prepend = U_GCB_PREPEND,
    RegionalIndicator = U_GCB_REGIONAL_INDICATOR,
    ZWJ = U_GCB_ZWJ,
};

constexpr std::uint8_t break_mask = 0x1F;
constexpr std::uint8_t consonant_bit = 0x20;  // a consonant that conjuncts link
constexpr std::uint8_t linker_bit = 0x40;     // a virama that links them
constexpr std::uint8_t pictographic_bit = 0x80;

// The scripts whose viramas form conjuncts that stay one cluster.
bool is_conjunct_script(UChar32 c) noexcept {
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(c, &status)) {
        case USCRIPT_DEVANAGARI: case USCRIPT_BENGALI: case USCRIPT_GUJARATI:
        case USCRIPT_ORIYA: case USCRIPT_TELUGU: case USCRIPT_MALAYALAM:
            return true;
        default:
            return false;
    }
}

std::uint8_t compute_props(char32_t cp) noexcept {
    const auto c = static_cast<UChar32>(cp);
    auto props = static_cast<std::uint8_t>(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) & break_mask);
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) props |= pictographic_bit;
    const auto category = u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY);
    if ((category == U_INSC_CONSONANT || category == U_INSC_VIRAMA) && is_conjunct_script(c))
        props |= category == U_INSC_CONSONANT ? consonant_bit : linker_bit;
    return props;
}

// Planes 0 and 1 hold nearly all text, emoji included.
constexpr char32_t table_end = 0x20000;
using PropsTable = std::array<std::uint8_t, table_end>;

struct TableProps {
    PropsTable table;
    TableProps() noexcept {
        for (char32_t cp = 0; cp < table_end; ++cp) table[cp] = compute_props(cp);
    }
};

const PropsTable& props_table() noexcept {
    static const TableProps props;
    return props.table;
}

inline std::uint8_t props_of(const PropsTable& table, char32_t cp) noexcept {
    return cp < table_end ? table[cp] : compute_props(cp);
}

inline bool is_control_class(std::uint8_t gcb) noexcept { return gcb == Control || gcb == CR || gcb == LF; }

// What may stand between the parts of a conjunct: combining marks with a
// combining class, and the zero-width joiner.
inline bool is_conjunct_extend(std::uint8_t gcb, char32_t cp) noexcept {
    return gcb == ZWJ || (gcb == Extend && u_getCombiningClass(static_cast<UChar32>(cp)) != 0);
}

enum class Conjunct : std::uint8_t { None, Consonant, Linked };

}  // namespace

std::size_t next_grapheme_end(std::string_view text, std::size_t pos) noexcept {
    const std::size_t n = text.size();
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80 && (pos + 1 == n || static_cast<unsigned char>(text[pos + 1]) < 0x80))
        return pos + 1 + (b0 == '\r' && pos + 1 < n && text[pos + 1] == '\n');

    const PropsTable& table = props_table();
    Decoded d = decode_at(text, pos);
    std::uint8_t props = props_of(table, d.code_point);
    std::uint8_t prev = props & break_mask;
    // Regional indicators ending here, and whether an emoji sequence
    // (Extended_Pictographic Extend*) ends here or, for prev == ZWJ, ended
    // just before the joiner.
    std::size_t regional = prev == RegionalIndicator;
    bool pictographic = props & pictographic_bit;
    bool pictographic_zwj = false;
    Conjunct conjunct = props & consonant_bit ? Conjunct::Consonant : Conjunct::None;
    std::size_t end = pos + d.size;

    while (end < n) {
        d = decode_at(text, end);
        props = props_of(table, d.code_point);
        const std::uint8_t next = props & break_mask;
        const bool next_pictographic = props & pictographic_bit;

        bool join;
        if (prev == CR && next == LF) {
            join = true;  // GB3
        } else if (is_control_class(prev) || is_control_class(next)) {
            join = false;  // GB4, GB5
        } else if (prev == L && (next == L || next == V || next == LV || next == LVT)) {
            join = true;  // GB6
        } else if ((prev == LV || prev == V) && (next == V || next == T)) {
            join = true;  // GB7
        } else if ((prev == LVT || prev == T) && next == T) {
            join = true;  // GB8
        } else if (next == Extend || next == ZWJ || next == SpacingMark) {
            join = true;  // GB9, GB9a
        } else if (prev == Prepend) {
            join = true;  // GB9b
        } else if (conjunct == Conjunct::Linked && (props & consonant_bit)) {
            join = true;  // GB9c
        } else if (prev == ZWJ && pictographic_zwj && next_pictographic) {
            join = true;  // GB11
        } else if (prev == RegionalIndicator && next == RegionalIndicator) {
            join = regional % 2 == 1;  // GB12, GB13
        } else {
            join = false;  // GB999
        }
        if (!join) break;

        pictographic_zwj = next == ZWJ && pictographic;
        if (next_pictographic) {
            pictographic = true;
        } else if (next != Extend) {
            pictographic = false;
        }
        regional = next == RegionalIndicator ? regional + 1 : 0;
        if (props & consonant_bit) {
            conjunct = Conjunct::Consonant;
        } else if (conjunct != Conjunct::None && (props & linker_bit)) {
            conjunct = Conjunct::Linked;
        } else if (conjunct != Conjunct::None && !is_conjunct_extend(next, d.code_point)) {
            conjunct = Conjunct::None;
        }
        prev = next;
        end += d.size;
    }
    return end;
}

std::size_t count_graphemes(std::string_view text) noexcept {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos = next_grapheme_end(text, pos)) ++count;
    return count;
}

std::size_t grapheme_prefix(std::string_view text, std::size_t n) noexcept {
    std::size_t pos = 0;
    for (; n > 0 && pos < text.size(); --n) pos = next_grapheme_end(text, pos);
    return pos;
}

}  // namespace tessel::unicode
