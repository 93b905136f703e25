// Collators over ICU. The code is parsed by our own locale-identifier parser
// first, because ICU accepts almost any text as a locale and would quietly
// fall back to the root collation where we must fall back to byte order.
// From a valid code only the base identifier and the "co" keyword reach
// ICU's locale; "kf" and "kn" are applied as attributes after opening, so
// values ICU does not know cannot leak into the collator.
#include "platform/collate/collate.hpp"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/internal_error.hpp"
#include "platform/langid/langid.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::collate {

struct Collator::Handle {
    UCollator* collator;
};

namespace {

// ICU takes 32-bit lengths; only this much of a text takes part (cut at a
// character boundary), which is far beyond any name or title.
constexpr std::size_t max_text = std::size_t{1} << 30;

std::string_view usable(std::string_view text) noexcept {
    if (text.size() <= max_text) return text;
    std::size_t end = max_text;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

[[noreturn]] void fail(UErrorCode status, const char* what) {
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    throw InternalError(std::string(what) + ": " + u_errorName(status));
}

bool is_alphanum_run(std::string_view s) noexcept {
    return s.size() >= 3 && s.size() <= 8 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// ICU's locale ID for the base identifier and the collation type.
std::string icu_locale(const langid::LocaleIdentifier& id) {
    std::string tag = id.language.to_string();
    if (const std::string* co = id.keyword("co"); co && is_alphanum_run(*co)) tag += "-u-co-" + *co;
    std::vector<char> buf(ULOC_FULLNAME_CAPACITY + tag.size());
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t len = uloc_forLanguageTag(tag.c_str(), buf.data(), static_cast<int32_t>(buf.size()), nullptr,
                                                &status);
        if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
            buf.resize(static_cast<std::size_t>(len) + 1);
            continue;
        }
        if (U_FAILURE(status)) fail(status, "locale identifier not accepted by ICU");
        return std::string(buf.data(), static_cast<std::size_t>(len));
    }
}

void set_attribute(UCollator* c, UColAttribute attribute, UColAttributeValue value) {
    UErrorCode status = U_ZERO_ERROR;
    ucol_setAttribute(c, attribute, value, &status);
    if (U_FAILURE(status)) fail(status, "collator attribute not accepted");
}

UCollator* open_collator(const langid::LocaleIdentifier& id) {
    const std::string locale = icu_locale(id);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) fail(status, "collator cannot be opened");
    try {
        if (const std::string* kf = id.keyword("kf")) {
            if (*kf == "upper") set_attribute(c, UCOL_CASE_FIRST, UCOL_UPPER_FIRST);
            if (*kf == "lower") set_attribute(c, UCOL_CASE_FIRST, UCOL_LOWER_FIRST);
            if (*kf == "false") set_attribute(c, UCOL_CASE_FIRST, UCOL_OFF);
        }
        if (const std::string* kn = id.keyword("kn")) {
            if (kn->empty() || *kn == "true") set_attribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON);
            if (*kn == "false") set_attribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF);
        }
    } catch (...) {
        ucol_close(c);
        throw;
    }
    return c;
}

// Scratch space of one thread for UTF-16 text and sort keys.
struct Scratch {
    std::vector<UChar> utf16;
    std::vector<std::uint8_t> key;
};

thread_local Scratch scratch;

// The text in UTF-16, ill-formed sequences as U+FFFD.
const std::vector<UChar>& to_utf16(std::string_view text) {
    std::vector<UChar>& buf = scratch.utf16;
    buf.resize(text.size() + 1);
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(buf.data(), static_cast<int32_t>(buf.size()), &len, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) fail(status, "text conversion failed");
    buf.resize(static_cast<std::size_t>(len));
    return buf;
}

// Cached collators. The number of distinct codes is bounded so that a caller
// cycling through made-up codes cannot grow the cache without end; past the
// bound collators are built per call.
constexpr std::size_t max_cached = 256;

struct Cache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const Collator>, std::less<>> by_code;
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

std::shared_ptr<const Collator> Collator::for_locale(std::string_view code) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (auto it = c.by_code.find(code); it != c.by_code.end()) return it->second;

    Handle* handle = nullptr;
    if (auto id = langid::parse_locale_identifier(code)) {
        UCollator* opened = open_collator(*id);
        try {
            handle = new Handle{opened};
        } catch (...) {
            ucol_close(opened);
            throw;
        }
    }
    std::shared_ptr<const Collator> collator(new Collator(handle));
    if (c.by_code.size() < max_cached) c.by_code.emplace(std::string(code), collator);
    return collator;
}

Collator::~Collator() {
    if (handle_ != nullptr) {
        ucol_close(handle_->collator);
        delete handle_;
    }
}

std::weak_ordering Collator::compare(std::string_view a, std::string_view b) const {
    a = usable(a);
    b = usable(b);
    if (handle_ == nullptr) return a.compare(b) <=> 0;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(handle_->collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) fail(status, "collation failed");
    if (r == UCOL_LESS) return std::weak_ordering::less;
    if (r == UCOL_GREATER) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

void Collator::append_sort_key(std::string& out, std::string_view text) const {
    text = usable(text);
    if (handle_ == nullptr) {
        out.append(text);
        return;
    }
    const std::vector<UChar>& utf16 = to_utf16(text);
    std::vector<std::uint8_t>& key = scratch.key;
    if (key.size() < utf16.size() * 4 + 32) key.resize(utf16.size() * 4 + 32);
    for (;;) {
        const int32_t len = ucol_getSortKey(handle_->collator, utf16.data(), static_cast<int32_t>(utf16.size()),
                                            key.data(), static_cast<int32_t>(key.size()));
        if (len <= 0) fail(U_INTERNAL_PROGRAM_ERROR, "sort key failed");
        if (static_cast<std::size_t>(len) > key.size()) {
            key.resize(static_cast<std::size_t>(len));
            continue;
        }
        // The key ends in a zero byte that is not part of the order.
        out.append(reinterpret_cast<const char*>(key.data()), static_cast<std::size_t>(len) - 1);
        return;
    }
}

std::string Collator::sort_key(std::string_view text) const {
    std::string out;
    append_sort_key(out, text);
    return out;
}

std::weak_ordering collate_texts(std::string_view a, std::string_view b, std::string_view locale_code) {
    return Collator::for_locale(locale_code)->compare(a, b);
}

}  // namespace tessel::collate
