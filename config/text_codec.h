#pragma once
// Conversions between bytes and UTF-16 text that never lose a byte.

#include <string>
#include <string_view>

namespace alinor {

// Windows-1252, the default 8-bit code page on every platform. The five
// unassigned bytes 81, 8D, 8F, 90 and 9D map to U+0081, U+008D, U+008F,
// U+0090 and U+009D, so every byte decodes and encodes back to itself.
std::u16string DecodeAnsi(std::string_view bytes);
// The same into text, whose contents it replaces.
void DecodeAnsi(std::string_view bytes, std::u16string& text);
// The same into out, which has room for bytes.size() units; returns the end.
char16_t* DecodeAnsi(std::string_view bytes, char16_t* out);
// Appends the encoded text; a character outside the code page becomes "?".
void EncodeAnsi(std::u16string_view text, std::string& out);
// The same into out, which has room for text.size() bytes; returns the end.
char* EncodeAnsi(std::u16string_view text, char* out);

// UTF-8. Each byte of a malformed sequence decodes to the lone surrogate
// U+DC00 + byte (U+DC80..U+DCFF), which EncodeUtf8 turns back into that byte.
std::u16string DecodeUtf8(std::string_view bytes);
void DecodeUtf8(std::string_view bytes, std::u16string& text);
// The same into out, which has room for bytes.size() units; returns the end.
char16_t* DecodeUtf8(std::string_view bytes, char16_t* out);
// Appends the encoded text. U+DC80..U+DCFF alone become their byte again;
// any other lone surrogate is written as U+FFFD.
void EncodeUtf8(std::u16string_view text, std::string& out);

// The same into out, which has room for three bytes a unit; returns the end.
char* EncodeUtf8(std::u16string_view text, char* out);

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view bytes);

} // namespace alinor
