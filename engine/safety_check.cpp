#include "engine/safety_check.h"

#include <cstdint>
#include <string>
#include <vector>

#include "config/text_codec.h"

namespace alinor {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

enum class PartKind : std::uint8_t { Code, String, EscapedString, Char, Comment, Verbatim };

// What a line means once spacing is set aside: its parts in order, the
// characters of all parts back to back.
struct LineShape {
    std::u16string Chars;
    std::vector<std::pair<std::size_t, PartKind>> Parts; // start in Chars, kind

    void Clear() {
        Chars.clear();
        Parts.clear();
    }
    void Add(PartKind kind, std::u16string_view text) {
        Parts.emplace_back(Chars.size(), kind);
        Chars.append(text);
    }
    // Code characters join the code part before them, across blanks.
    void AddCode(char16_t c) {
        if (Parts.empty() || Parts.back().second != PartKind::Code)
            Parts.emplace_back(Chars.size(), PartKind::Code);
        Chars += c;
    }
    // A comment counts without its blanks; one of blanks only counts for nothing.
    void AddComment(std::u16string_view text) {
        std::size_t start = Chars.size();
        for (char16_t c : text)
            if (c != u' ')
                Chars += c;
        if (Chars.size() > start)
            Parts.emplace_back(start, PartKind::Comment);
    }
    bool operator==(const LineShape&) const = default;
};

// The closing quote of ~"...", in which a backslash escapes the next character.
std::size_t EscapedStringEnd(std::u16string_view line, std::size_t open) {
    for (std::size_t j = open + 1; j < line.size(); ++j) {
        if (line[j] == u'\\')
            ++j;
        else if (line[j] == u'"')
            return j;
    }
    return npos;
}

// A quoted run holding ";" or a double quote is a character literal only when
// it is one character long, or when no comment can start any more.
bool IsCharLiteral(std::u16string_view content, bool commentPossible) {
    return !commentPossible || content.size() == 1 || content.find_first_of(u";\"") == npos;
}

void ShapeOf(std::u16string_view line, LineShape& shape) {
    shape.Clear();
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i < line.size() && line[i] == u'!') {
        shape.Add(PartKind::Verbatim, line.substr(i));
        return;
    }
    bool stringsPossible = true; // an unpaired double quote leaves the rest as code
    while (i < line.size()) {
        char16_t c = line[i];
        if (c == u'"' && stringsPossible) {
            bool escaped = i > 0 && line[i - 1] == u'~';
            std::size_t close = escaped ? EscapedStringEnd(line, i) : line.find(u'"', i + 1);
            if (close != npos) {
                std::u16string_view literal = line.substr(i, close - i + 1);
                // Without a backslash both kinds mean the same text.
                bool escapes = escaped && literal.find(u'\\') != npos;
                shape.Add(escapes ? PartKind::EscapedString : PartKind::String, literal);
                i = close + 1;
                continue;
            }
            stringsPossible = false;
        } else if (c == u'\'') {
            std::size_t close = line.find(u'\'', i + 1);
            if (close != npos && IsCharLiteral(line.substr(i + 1, close - i - 1), stringsPossible)) {
                shape.Add(PartKind::Char, line.substr(i, close - i + 1));
                i = close + 1;
                continue;
            }
        } else if (c == u';' && stringsPossible) {
            shape.AddComment(line.substr(i + 1));
            return;
        }
        if (!IsBlank(c))
            shape.AddCode(c);
        ++i;
    }
}

// Lines ended by CR LF, CR or LF; a final line end is followed by an empty line.
class LineCursor {
public:
    explicit LineCursor(std::u16string_view text) : text_(text) {}

    bool Next(std::u16string_view& line) {
        if (done_)
            return false;
        std::size_t end = text_.find_first_of(u"\r\n", pos_);
        if (end == npos) {
            line = text_.substr(pos_);
            done_ = true;
            return true;
        }
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (text_[end] == u'\r' && pos_ < text_.size() && text_[pos_] == u'\n')
            ++pos_;
        return true;
    }

private:
    std::u16string_view text_;
    std::size_t pos_ = 0;
    bool done_ = false;
};

std::string_view MarkOf(TextFormat format) {
    switch (format) {
    case TextFormat::Utf8:
        return "\xEF\xBB\xBF";
    case TextFormat::Utf16Le:
        return "\xFF\xFE";
    case TextFormat::Utf16Be:
        return "\xFE\xFF";
    default:
        return "";
    }
}

bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::u16string& text) {
    if (bytes.size() % 2 != 0)
        return false;
    text.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto first = static_cast<unsigned char>(bytes[2 * i]);
        auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        text[i] = bigEndian ? static_cast<char16_t>(first << 8 | second)
                            : static_cast<char16_t>(second << 8 | first);
    }
    return true;
}

bool Decode(std::string_view bytes, TextFormat format, std::u16string& text) {
    std::string_view mark = MarkOf(format);
    if (!bytes.starts_with(mark))
        return false;
    bytes.remove_prefix(mark.size());
    switch (format) {
    case TextFormat::Ansi:
        text = DecodeAnsi(bytes);
        return true;
    case TextFormat::Utf8:
        text = DecodeUtf8(bytes);
        return true;
    case TextFormat::Utf16Le:
        return DecodeUtf16(bytes, false, text);
    case TextFormat::Utf16Be:
        return DecodeUtf16(bytes, true, text);
    default:
        return false;
    }
}

} // namespace

SafetyCheckResult CheckFormattedText(std::u16string_view source, std::u16string_view output) {
    LineCursor sourceLines(source);
    LineCursor outputLines(output);
    LineShape sourceShape;
    LineShape outputShape;
    std::u16string_view sourceLine;
    std::u16string_view outputLine;
    for (std::size_t line = 1;; ++line) {
        bool haveSource = sourceLines.Next(sourceLine);
        bool haveOutput = outputLines.Next(outputLine);
        if (!haveSource && !haveOutput)
            return {};
        if (!haveOutput) {
            std::u16string_view rest;
            if (sourceLine.empty() && !sourceLines.Next(rest))
                return {};
            return {false, line};
        }
        if (!haveSource)
            return {false, line};
        ShapeOf(sourceLine, sourceShape);
        ShapeOf(outputLine, outputShape);
        if (!(sourceShape == outputShape))
            return {false, line};
    }
}

SafetyCheckResult CheckFormattedBytes(std::string_view source, std::string_view output,
                                      TextFormat format) {
    std::u16string sourceText;
    std::u16string outputText;
    if (!Decode(source, format, sourceText) || !Decode(output, format, outputText))
        return {false, 0};
    return CheckFormattedText(sourceText, outputText);
}

} // namespace alinor
