// LaTeX escapes for tidied field values.
#pragma once

#include <string>
#include <string_view>

namespace tessel::tidy {

// Rewrites the characters of text that are special in LaTeX (# $ % & * @ _ |,
// the no-break space) and the accented Latin-1 letters, ū and ɛ as LaTeX
// text. A backslash protects the character after it and "$...$" math is
// copied, so escaping an escaped text changes nothing.
std::string escape_latex(std::string_view text);
// Same, appending to out.
void append_escaped_latex(std::string& out, std::string_view text);

// False when escape_latex would certainly return text unchanged (no byte of
// it can start anything to rewrite).
bool may_need_latex_escape(std::string_view text) noexcept;

// True for the fields whose values are never escaped: url, doi, pdf, file,
// verba, verbb, verbc and eprint (ASCII case ignored).
bool is_escape_exempt_field(std::string_view name) noexcept;

}  // namespace tessel::tidy
