#pragma once
// Text encoded line by line into bytes in memory: the model the tests and
// the text-file fuzz target write expected files with.

#include <cstdint>
#include <string>
#include <string_view>

#include "config/text_codec.h"
#include "config/text_file.h"

namespace alinor::testing {

// Text encoded into bytes in memory. UTF-32 is never written: WriteMark
// writes nothing, and the writes of text and line ends write nothing and
// set WriteFailed.
class TextWriter {
public:
    void Reserve(std::size_t size) { bytes_.reserve(size); }
    void WriteMark(TextFormat format);
    void WriteText(std::u16string_view text, TextFormat format);
    void WriteLine(std::u16string_view text, TextFormat format); // text, then CR LF
    // The text, then the terminator encoded in the format (nothing for None).
    void WriteLine(std::u16string_view text, TextFormat format, LineTerminator terminator);
    // The terminator alone, as WriteLine writes it after the text.
    void WriteLineEnd(TextFormat format, LineTerminator terminator);
    // The terminator, then the text: a line behind the one before.
    void WriteLineEndAndText(TextFormat format, LineTerminator terminator,
                             std::u16string_view text);
    void WriteBytes(std::string_view bytes) { bytes_.append(bytes); }
    std::uint64_t Position() const { return bytes_.size(); }
    bool WriteFailed() const { return writeFailed_; }
    const std::string& Bytes() const { return bytes_; }
    // The bytes, moved out: the writer is left empty.
    std::string TakeBytes() {
        std::string bytes;
        bytes.swap(bytes_);
        return bytes;
    }

private:
    std::string bytes_;
    bool writeFailed_ = false;
};

inline void TextWriter::WriteMark(TextFormat format) {
    bytes_ += MarkBytes(format);
}

inline void TextWriter::WriteText(std::u16string_view text, TextFormat format) {
    if (!AppendEncoded(text, format, bytes_))
        writeFailed_ = true;
}

inline void TextWriter::WriteLine(std::u16string_view text, TextFormat format) {
    WriteLine(text, format, LineTerminator::CrLf);
}

inline void TextWriter::WriteLine(std::u16string_view text, TextFormat format,
                                  LineTerminator terminator) {
    WriteText(text, format);
    WriteLineEnd(format, terminator);
}

inline void TextWriter::WriteLineEnd(TextFormat format, LineTerminator terminator) {
    if (!IsRewritableFormat(format)) {
        writeFailed_ = true;
        return;
    }
    for (char byte : TerminatorBytes(terminator, format))
        bytes_.push_back(byte);
}

inline void TextWriter::WriteLineEndAndText(TextFormat format, LineTerminator terminator,
                                            std::u16string_view text) {
    WriteLineEnd(format, terminator);
    WriteText(text, format);
}

} // namespace alinor::testing
