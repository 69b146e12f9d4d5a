#include "config/lower_case.h"

#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/uvernum.h>

#include <cstdio>
#include <cstdlib>

namespace alinor {

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendCodePoint(char32_t codePoint, std::u16string& out) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

#define ALINOR_QUOTED(x) #x
#define ALINOR_TEXT_OF(x) ALINOR_QUOTED(x)

using ToLowerCall = UChar32 (*)(UChar32);

// ICU is opened on the first character beyond ASCII rather than with the
// program: most runs never meet one, and loading it costs each run about
// 0.4 ms and 0.65 MB of resident pages. Its names carry its version
// (u_tolower_72 in libicuuc.so.72), taken from the headers built against.
ToLowerCall OpenToLower() {
    const char* library = "libicuuc.so." ALINOR_TEXT_OF(U_ICU_VERSION_MAJOR_NUM);
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    void* call = handle != nullptr ? ::dlsym(handle, ALINOR_TEXT_OF(u_tolower)) : nullptr;
    if (call == nullptr) {
        // Lower-casing is part of what a token means: no run goes on without it.
        std::fprintf(stderr, "cannot load %s: %s\n", library, ::dlerror());
        std::abort();
    }
    return reinterpret_cast<ToLowerCall>(call);
}

char32_t ToLower(char32_t codePoint) {
    static const ToLowerCall toLower = OpenToLower();
    return static_cast<char32_t>(toLower(static_cast<UChar32>(codePoint)));
}

} // namespace

std::u16string LowerCase(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit < 0x80) {
            out.push_back(LowerAscii(unit));
        } else if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            char32_t codePoint = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendCodePoint(ToLower(codePoint), out);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            out.push_back(unit);
        } else {
            AppendCodePoint(ToLower(unit), out);
        }
    }
    return out;
}

} // namespace alinor
