#include "config/text_file.h"

#include "config/file_bytes.h"

#include "config/text_codec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace alinor {
namespace {

int OpenRetrying(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool IsRegularFile(int fd) {
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// How a format lays out its units in bytes.
struct UnitShape {
    std::size_t Size;
    bool BigEndian;
};

UnitShape ShapeOf(TextFormat format) {
    switch (format) {
    case TextFormat::Utf16Le:
        return {2, false};
    case TextFormat::Utf16Be:
        return {2, true};
    case TextFormat::Utf32Le:
        return {4, false};
    case TextFormat::Utf32Be:
        return {4, true};
    default:
        return {1, false};
    }
}

std::uint32_t UnitAt(const unsigned char* p, UnitShape shape) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < shape.Size; ++i) {
        std::size_t index = shape.BigEndian ? i : shape.Size - 1 - i;
        value = value << 8 | p[index];
    }
    return value;
}

bool EndsLine(std::uint32_t unit) {
    return unit <= 0x0D && (unit == 0 || unit == 0x0A || unit == 0x0D);
}

// The terminator that a unit which ends a line begins.
LineTerminator TerminatorOf(std::uint32_t unit) {
    switch (unit) {
    case 0x0A:
        return LineTerminator::Lf;
    case 0x0D:
        return LineTerminator::Cr;
    default:
        return LineTerminator::Nul;
    }
}

std::u16string_view TerminatorText(LineTerminator terminator) {
    switch (terminator) {
    case LineTerminator::CrLf:
        return u"\r\n";
    case LineTerminator::Lf:
        return u"\n";
    case LineTerminator::Cr:
        return u"\r";
    case LineTerminator::Nul:
        return std::u16string_view(u"\0", 1);
    default:
        return {};
    }
}

// Offset of the first unit in [begin, end) that ends a line, or of the end.
std::size_t FindLineEnd(const unsigned char* begin, std::size_t length, UnitShape shape) {
    if (shape.Size == 1) {
        std::size_t i = 0;
        while (i < length && !EndsLine(begin[i]))
            ++i;
        return i;
    }
    std::size_t whole = length - length % shape.Size;
    std::size_t i = 0;
    while (i < whole && !EndsLine(UnitAt(begin + i, shape)))
        i += shape.Size;
    return i;
}

std::u16string DecodeUnits(const std::string& raw, UnitShape shape) {
    auto p = reinterpret_cast<const unsigned char*>(raw.data());
    std::size_t count = raw.size() / shape.Size;
    std::u16string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t unit = UnitAt(p + i * shape.Size, shape);
        if (unit <= 0xFFFF) {
            text.push_back(static_cast<char16_t>(unit));
        } else if (unit <= 0x10FFFF) {
            unit -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (unit >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (unit & 0x3FF)));
        } else {
            text.push_back(u'\uFFFD');
        }
    }
    return text;
}

std::u16string DecodeLine(const std::string& raw, TextFormat format) {
    switch (format) {
    case TextFormat::Ansi:
        return DecodeAnsi(raw);
    case TextFormat::Utf8:
        return DecodeUtf8(raw);
    default:
        return DecodeUnits(raw, ShapeOf(format));
    }
}

void EncodeUtf16(std::u16string_view text, bool bigEndian, std::string& out) {
    std::size_t start = out.size();
    out.resize(start + 2 * text.size());
    char* p = out.data() + start;
    for (char16_t unit : text) {
        char low = static_cast<char>(unit & 0xFF);
        char high = static_cast<char>(unit >> 8);
        *p++ = bigEndian ? high : low;
        *p++ = bigEndian ? low : high;
    }
}

// Appends the text in a rewritable format; false for the others.
bool EncodeText(std::u16string_view text, TextFormat format, std::string& out) {
    switch (format) {
    case TextFormat::Ansi:
        EncodeAnsi(text, out);
        return true;
    case TextFormat::Utf8:
        EncodeUtf8(text, out);
        return true;
    case TextFormat::Utf16Le:
    case TextFormat::Utf16Be:
        EncodeUtf16(text, format == TextFormat::Utf16Be, out);
        return true;
    default:
        return false;
    }
}

// Gives back the memory of a huge line once it is done with.
void ReleaseIfLarge(std::string& bytes) {
    if (bytes.capacity() > (std::size_t{1} << 20))
        std::string().swap(bytes);
}

bool StartsWith(const unsigned char* p, std::size_t length, std::string_view mark) {
    return length >= mark.size() && std::memcmp(p, mark.data(), mark.size()) == 0;
}

} // namespace

bool IsRewritableFormat(TextFormat format) {
    return format == TextFormat::Ansi || format == TextFormat::Utf8 ||
           format == TextFormat::Utf16Le || format == TextFormat::Utf16Be;
}

TextFile::TextFile(int fd) : fd_(fd), buffer_(new char[BufferSize]) {}

TextFile::~TextFile() {
    // A memory file may need memory for its last bytes; a destructor must
    // not throw, so they are dropped with it.
    try {
        Close();
    } catch (const std::bad_alloc&) {
    }
}

// O_NONBLOCK, here and in Create: a named pipe must not make the open wait.
std::unique_ptr<TextFile> TextFile::OpenForReading(const std::filesystem::path& path) {
    int fd = OpenRetrying(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    if (!IsRegularFile(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TextFile>(new TextFile(fd));
}

std::unique_ptr<TextFile> TextFile::Create(const std::filesystem::path& path) {
    int fd = OpenRetrying(path, O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK, 0666);
    if (fd < 0)
        fd = OpenRetrying(path, O_WRONLY | O_TRUNC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<TextFile>(new TextFile(fd));
}

std::unique_ptr<TextFile> TextFile::OpenMemory(std::string bytes) {
    std::unique_ptr<TextFile> file(new TextFile(-1));
    file->inMemory_ = true;
    file->memory_ = std::move(bytes);
    file->view_ = file->memory_;
    return file;
}

std::unique_ptr<TextFile> TextFile::OpenMemoryView(std::string_view bytes) {
    std::unique_ptr<TextFile> file(new TextFile(-1));
    file->inMemory_ = true;
    file->view_ = bytes;
    return file;
}

std::unique_ptr<TextFile> TextFile::CreateMemory() {
    std::unique_ptr<TextFile> file(new TextFile(-1));
    file->inMemory_ = true;
    return file;
}

// A memory file that reads the caller's bytes takes a copy of its own.
void TextFile::OwnMemoryBytes() {
    if (view_.data() != memory_.data())
        memory_.assign(view_);
    view_ = memory_;
}

void TextFile::ReserveMemory(std::size_t size) {
    OwnMemoryBytes();
    memory_.reserve(size);
}

const std::string& TextFile::MemoryBytes() {
    FlushPending();
    OwnMemoryBytes();
    return memory_;
}

std::string TextFile::TakeMemoryBytes() {
    MemoryBytes();
    std::string bytes = std::move(memory_);
    memory_.clear();
    view_ = memory_;
    fileOffset_ = 0;
    readPos_ = readEnd_ = 0;
    eof_ = false;
    return bytes;
}

bool TextFile::IsOpen() const {
    return inMemory_ ? !closed_ : fd_ >= 0;
}

std::size_t TextFile::RawRead(char* to, std::size_t size) {
    if (inMemory_) {
        std::size_t left = view_.size() - std::min<std::size_t>(fileOffset_, view_.size());
        std::size_t count = std::min(size, left);
        if (count == 0)
            return 0;
        std::memcpy(to, view_.data() + fileOffset_, count);
        fileOffset_ += count;
        return count;
    }
    ssize_t count;
    do {
        count = ::read(fd_, to, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        return 0;
    fileOffset_ += static_cast<std::uint64_t>(count);
    return static_cast<std::size_t>(count);
}

bool TextFile::RawWrite(const char* from, std::size_t size) {
    if (inMemory_) {
        if (closed_)
            return false;
        OwnMemoryBytes();
        if (memory_.size() < fileOffset_ + size)
            memory_.resize(fileOffset_ + size);
        std::memcpy(memory_.data() + fileOffset_, from, size);
        view_ = memory_;
        fileOffset_ += size;
        return true;
    }
    while (size > 0) {
        ssize_t count = ::write(fd_, from, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        from += count;
        size -= static_cast<std::size_t>(count);
        fileOffset_ += static_cast<std::uint64_t>(count);
    }
    return true;
}

bool TextFile::Fill() {
    FlushPending();
    if (eof_ || !IsOpen())
        return false;
    std::size_t left = readEnd_ - readPos_;
    std::memmove(buffer_.get(), buffer_.get() + readPos_, left);
    readPos_ = 0;
    readEnd_ = left;
    std::size_t count = RawRead(buffer_.get() + readEnd_, BufferSize - readEnd_);
    if (count == 0) {
        eof_ = true;
        return false;
    }
    readEnd_ += count;
    return true;
}

bool TextFile::Available(std::size_t count) {
    while (readEnd_ - readPos_ < count) {
        if (!Fill())
            return false;
    }
    return true;
}

bool TextFile::FlushPending() {
    if (writeLen_ == 0)
        return true;
    std::size_t length = writeLen_;
    writeLen_ = 0;
    return Written(RawWrite(buffer_.get(), length));
}

bool TextFile::Written(bool ok) {
    if (!ok)
        writeFailed_ = true;
    return ok;
}

void TextFile::DropReadAhead() {
    std::size_t unread = readEnd_ - readPos_;
    readPos_ = readEnd_ = 0;
    eof_ = false;
    if (unread == 0)
        return;
    fileOffset_ -= unread;
    if (!inMemory_ && ::lseek(fd_, static_cast<off_t>(fileOffset_), SEEK_SET) < 0)
        writeFailed_ = true;
}

void TextFile::Append(std::string_view bytes) {
    if (bytes.empty())
        return;
    DropReadAhead();
    if (writeLen_ + bytes.size() > BufferSize)
        FlushPending();
    if (bytes.size() >= BufferSize) {
        Written(RawWrite(bytes.data(), bytes.size()));
        return;
    }
    std::memcpy(buffer_.get() + writeLen_, bytes.data(), bytes.size());
    writeLen_ += bytes.size();
}

TextFormat TextFile::DetectFormat() {
    FlushPending();
    Available(4);
    auto p = reinterpret_cast<const unsigned char*>(buffer_.get() + readPos_);
    std::size_t length = readEnd_ - readPos_;
    struct Mark {
        std::string_view Bytes;
        TextFormat Format;
    };
    static constexpr Mark marks[] = {
        {{"\xFF\xFE\0\0", 4}, TextFormat::Utf32Le}, {"\xFF\xFE", TextFormat::Utf16Le},
        {"\xEF\xBB\xBF", TextFormat::Utf8},         {{"\0\0\xFE\xFF", 4}, TextFormat::Utf32Be},
        {"\xFE\xFF", TextFormat::Utf16Be},
    };
    for (const Mark& mark : marks) {
        if (StartsWith(p, length, mark.Bytes)) {
            readPos_ += mark.Bytes.size();
            return mark.Format;
        }
    }
    return TextFormat::Ansi;
}

// Consumes the next unit when it is LF; true when it did.
bool TextFile::SkipLineFeed(std::size_t unitSize, bool bigEndian) {
    UnitShape shape{unitSize, bigEndian};
    if (!Available(unitSize))
        return false;
    if (UnitAt(reinterpret_cast<const unsigned char*>(buffer_.get() + readPos_), shape) != 0x0A)
        return false;
    readPos_ += unitSize;
    return true;
}

std::u16string TextFile::ReadLine(TextFormat format) {
    UnitShape shape = ShapeOf(format);
    line_.clear();
    lastTerminator_ = LineTerminator::None;
    for (;;) {
        if (!Available(shape.Size)) {
            // A partial unit at the end belongs to no line.
            if (readEnd_ > readPos_) {
                sawOddByte_ = true;
                readPos_ = readEnd_;
            }
            break;
        }
        auto begin = reinterpret_cast<const unsigned char*>(buffer_.get() + readPos_);
        std::size_t length = readEnd_ - readPos_;
        std::size_t end = FindLineEnd(begin, length, shape);
        line_.append(buffer_.get() + readPos_, end);
        readPos_ += end;
        if (end + shape.Size > length)
            continue;
        std::uint32_t unit = UnitAt(begin + end, shape);
        readPos_ += shape.Size;
        lastTerminator_ = TerminatorOf(unit);
        if (unit == 0)
            sawNul_ = true;
        else if (unit == 0x0D && SkipLineFeed(shape.Size, shape.BigEndian))
            lastTerminator_ = LineTerminator::CrLf;
        break;
    }
    std::u16string text = DecodeLine(line_, format);
    ReleaseIfLarge(line_);
    return text;
}

bool TextFile::AtEnd() {
    return !Available(1);
}

std::uint64_t TextFile::Position() const {
    return fileOffset_ - (readEnd_ - readPos_) + writeLen_;
}

std::uint64_t TextFile::Length() {
    FlushPending();
    if (inMemory_)
        return view_.size();
    struct stat status;
    if (fd_ < 0 || ::fstat(fd_, &status) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

void TextFile::WriteMark(TextFormat format) {
    switch (format) {
    case TextFormat::Utf8:
        Append("\xEF\xBB\xBF");
        break;
    case TextFormat::Utf16Le:
        Append("\xFF\xFE");
        break;
    case TextFormat::Utf16Be:
        Append("\xFE\xFF");
        break;
    default:
        break;
    }
}

void TextFile::WriteText(std::u16string_view text, TextFormat format) {
    scratch_.clear();
    if (!EncodeText(text, format, scratch_))
        writeFailed_ = true;
    Append(scratch_);
    ReleaseIfLarge(scratch_);
}

void TextFile::WriteLine(std::u16string_view text, TextFormat format) {
    WriteLine(text, format, LineTerminator::CrLf);
}

void TextFile::WriteLine(std::u16string_view text, TextFormat format, LineTerminator terminator) {
    scratch_.clear();
    if (!EncodeText(text, format, scratch_) ||
        !EncodeText(TerminatorText(terminator), format, scratch_))
        writeFailed_ = true;
    Append(scratch_);
    ReleaseIfLarge(scratch_);
}

void TextFile::WriteBytes(std::string_view bytes) {
    Append(bytes);
}

bool TextFile::Sync() {
    FlushPending();
    if (!inMemory_ && fd_ >= 0) {
        int result;
        do {
            result = ::fsync(fd_);
        } while (result < 0 && errno == EINTR);
        Written(result == 0);
    }
    return !writeFailed_;
}

bool TextFile::Close() {
    if (!IsOpen())
        return !writeFailed_;
    FlushPending();
    if (inMemory_) {
        closed_ = true;
    } else {
        // close is not retried: the descriptor is released even on EINTR.
        Written(::close(fd_) == 0 || errno == EINTR);
        fd_ = -1;
    }
    readPos_ = readEnd_ = 0;
    eof_ = true;
    return !writeFailed_;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    // O_NONBLOCK: a named pipe must not make the open wait for a writer.
    int fd = OpenRetrying(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status;
    int error = 0;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ReadToEnd(fd, bytes, error);
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

} // namespace alinor
