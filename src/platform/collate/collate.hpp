// Locale collation: comparison and sort keys by the Unicode Collation
// Algorithm with the tailoring of a locale.
//
// A collator is made from a locale code: a Unicode locale identifier whose
// language, script, region and variants choose the tailoring and whose "-u-"
// keywords "co" (collation type), "kf" (case first: upper, lower or false)
// and "kn" (numeric ordering: true, false, or the key alone for true) adjust
// it; other keywords, and keyword values other than those, change nothing.
// Strength, alternate handling, maximum variable and case level keep the
// locale's defaults. A code that is not a valid locale identifier (checked
// strictly, before ICU sees it) gives a collator that compares UTF-8 bytes.
//
// Collators are immutable once built, cached per code for the life of the
// process, and may be used from any number of threads at once. Ill-formed
// UTF-8 in the compared texts counts as U+FFFD.
#pragma once

#include <compare>
#include <memory>
#include <string>
#include <string_view>

namespace tessel::collate {

class Collator {
public:
    // The collator for a locale code; the same shared collator for the same
    // code. A code that parses but cannot be opened by ICU is an
    // InternalError.
    static std::shared_ptr<const Collator> for_locale(std::string_view code);

    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;
    ~Collator();

    // True for the byte-order fallback of an invalid code.
    bool is_byte_order() const noexcept { return handle_ == nullptr; }

    // Orders two texts; equivalent texts (by the locale's rules) compare
    // equal. In byte order the first differing byte decides and a proper
    // prefix goes first.
    std::weak_ordering compare(std::string_view a, std::string_view b) const;

    // Appends the sort key of text. Keys compared as unsigned bytes (a proper
    // prefix first, as std::string compares) order their texts as compare
    // does.
    void append_sort_key(std::string& out, std::string_view text) const;
    std::string sort_key(std::string_view text) const;

private:
    struct Handle;
    explicit Collator(Handle* handle) noexcept : handle_(handle) {}

    Handle* handle_;  // null: byte order
};

// compare(a, b) of the collator for locale_code.
std::weak_ordering collate_texts(std::string_view a, std::string_view b, std::string_view locale_code);

}  // namespace tessel::collate
