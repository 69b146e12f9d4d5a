#pragma once
// Texts in memory, read line by line and written back in the format they
// came in, with byte-order-mark detection.

#include <cstdint>
#include <string>
#include <string_view>

namespace alinor {

enum class TextFormat {
    Ansi,    // no mark, Windows-1252
    Utf8,    // EF BB BF
    Utf16Le, // FF FE
    Utf16Be, // FE FF
    Utf32Le, // FF FE 00 00: recognised, never rewritten
    Utf32Be, // 00 00 FE FF: recognised, never rewritten
};

// True for the formats that can be read and written back.
bool IsRewritableFormat(TextFormat format);

// What ends a line in a file.
enum class LineTerminator {
    None, // the end of the file
    CrLf,
    Lf,
    Cr,
    Nul,
};

// The bytes of the mark that begins a text in format: none for Ansi and
// the formats that are never written.
std::string_view MarkBytes(TextFormat format);
// The bytes of terminator in format: none for the formats that are never
// written.
std::string_view TerminatorBytes(LineTerminator terminator, TextFormat format);
// Appends text encoded in a rewritable format; false, with nothing
// appended, for the others.
bool AppendEncoded(std::u16string_view text, TextFormat format, std::string& out);

// Reads the lines of bytes that the caller keeps alive and unchanged, in place.
class TextReader {
public:
    explicit TextReader(std::string_view bytes) : bytes_(bytes) {}

    // Looks for a mark at the start and steps over it; for Ansi nothing is
    // consumed.
    TextFormat DetectFormat();
    // Reads the next line without its terminator (LF, CR, CR LF, NUL or the
    // end) into text. At the end it reads an empty line. Units are one byte
    // for Ansi and Utf8, two for UTF-16, four for UTF-32; a partial unit
    // left at the end is consumed but belongs to no line.
    void ReadLine(TextFormat format, std::u16string& text);
    std::u16string ReadLine(TextFormat format);
    // The same into the start of buffer, which grows but is never cut back,
    // so that lines of changing length do not resize it; returns the line.
    std::u16string_view ReadLineInto(TextFormat format, std::u16string& buffer);
    // From now on ReadLineInto leaves a line of ASCII in one-byte units that
    // is longer than the room in its buffer where it is, instead of widening
    // it: it then returns an empty line, and LongAsciiLine holds the bytes.
    void LeaveLongAsciiLines() { leaveLongAscii_ = true; }
    // The line read last when it was left so, else empty.
    std::string_view LongAsciiLine() const { return longAscii_; }
    // Whether ReadLineInto found the line read last to be of ASCII alone in
    // one-byte units; false for other formats.
    bool LastLineAscii() const { return lastAscii_; }
    // What ended the line read last.
    LineTerminator LastTerminator() const { return lastTerminator_; }
    bool AtEnd() const { return position_ >= bytes_.size(); }
    // Bytes consumed so far, the mark included.
    std::uint64_t Position() const { return position_; }
    std::uint64_t Length() const { return bytes_.size(); }
    // What reading met that would not come back unchanged when written again.
    bool SawNul() const { return sawNul_; }
    // UTF-16 or UTF-32: a partial unit was left at the end.
    bool SawOddTrailingByte() const { return sawOddByte_; }

private:
    void Consume(std::size_t size, LineTerminator terminator, bool partialUnit);
    // ReadLineInto for any line of one-byte or four-byte units.
    std::u16string_view ReadAnyLineInto(TextFormat format, std::u16string& buffer);
    // ReadLineInto for UTF-16.
    std::u16string_view ReadUnitsInto(TextFormat format, std::u16string& buffer);
    // Steps over the line of one-byte units whose text is the next size
    // bytes, already widened into buffer when ascii, and returns its text.
    std::u16string_view TakeNarrowLine(TextFormat format, std::size_t size, bool ascii,
                                       std::u16string& buffer);

    std::string_view bytes_;
    std::size_t position_ = 0;
    LineTerminator lastTerminator_ = LineTerminator::None;
    bool sawNul_ = false;
    bool sawOddByte_ = false;
    bool leaveLongAscii_ = false;
    bool lastAscii_ = false;
    std::string_view longAscii_;
};

} // namespace alinor
