#pragma once
// Line-oriented text files with byte-order-mark detection, read and written
// through a 4096-byte buffer.

#include <cstdint>
#include <filesystem>
#include <memory>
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

class TextFile {
public:
    static constexpr std::size_t BufferSize = 4096;

    // Opens an existing file for reading only; nullptr on failure.
    static std::unique_ptr<TextFile> OpenForReading(const std::filesystem::path& path);
    // Creates the file or empties an existing one; nullptr on failure.
    static std::unique_ptr<TextFile> Create(const std::filesystem::path& path);

    // The same operations on bytes in memory, for standard input and output.
    static std::unique_ptr<TextFile> OpenMemory(std::string bytes);
    // Reads bytes that the caller keeps alive and unchanged, without a copy;
    // the first write copies them.
    static std::unique_ptr<TextFile> OpenMemoryView(std::string_view bytes);
    static std::unique_ptr<TextFile> CreateMemory();
    // Makes room for size bytes in a memory file, written without a copy.
    void ReserveMemory(std::size_t size);
    // The bytes written so far to a memory file (pending bytes included).
    const std::string& MemoryBytes();
    // The same bytes, moved out: the memory file is left empty.
    std::string TakeMemoryBytes();

    ~TextFile(); // closes the file when Close was not called

    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Looks for a mark at the start of the file and steps over it; for Ansi
    // nothing is consumed.
    TextFormat DetectFormat();
    // Reads the next line without its terminator (LF, CR, CR LF, NUL or the
    // end of the file). At the end of the file it returns an empty line.
    // Units are one byte for Ansi and Utf8, two for UTF-16, four for UTF-32;
    // a partial unit left at the end is consumed but belongs to no line.
    std::u16string ReadLine(TextFormat format);
    // What ended the line that ReadLine read last.
    LineTerminator LastTerminator() const { return lastTerminator_; }
    bool AtEnd();
    // Bytes consumed so far, the mark included.
    std::uint64_t Position() const;
    std::uint64_t Length();

    // UTF-32 is never written: WriteMark writes nothing, and WriteText and
    // WriteLine write nothing and set WriteFailed.
    void WriteMark(TextFormat format);
    void WriteText(std::u16string_view text, TextFormat format);
    void WriteLine(std::u16string_view text, TextFormat format); // text, then CR LF
    // The text, then the terminator encoded in the format (nothing for None).
    void WriteLine(std::u16string_view text, TextFormat format, LineTerminator terminator);
    void WriteBytes(std::string_view bytes);

    // Passes pending bytes on and flushes them to the disk (fsync).
    bool Sync();
    // Passes pending bytes on and closes; false when any write failed.
    bool Close();

    // What reading met that would not come back unchanged when written again.
    bool SawNul() const { return sawNul_; }
    // UTF-16 or UTF-32: a partial unit was left at the end.
    bool SawOddTrailingByte() const { return sawOddByte_; }
    // True when any write or flush failed since the file was opened.
    bool WriteFailed() const { return writeFailed_; }

private:
    explicit TextFile(int fd);
    bool IsOpen() const;
    std::size_t RawRead(char* to, std::size_t size); // 0 at the end or on failure
    bool RawWrite(const char* from, std::size_t size);
    bool Fill();                       // refills the read buffer; false at the end or on failure
    bool Available(std::size_t count); // at least count bytes read ahead
    bool FlushPending();               // passes written bytes on to the file
    bool Written(bool ok);             // records a failed write
    void DropReadAhead();              // before writing: back to the consumed position
    bool SkipLineFeed(std::size_t unitSize, bool bigEndian);
    void Append(std::string_view bytes);
    void OwnMemoryBytes(); // view_ becomes memory_, copied first if need be

    int fd_ = -1;
    bool inMemory_ = false;
    bool closed_ = false;   // memory files only
    std::string memory_;    // the bytes of a memory file
    std::string_view view_; // the bytes that a memory file reads: memory_ or the caller's
    std::unique_ptr<char[]> buffer_;
    std::size_t readPos_ = 0;      // next unread byte in buffer_
    std::size_t readEnd_ = 0;      // end of valid read-ahead bytes
    std::size_t writeLen_ = 0;     // pending written bytes in buffer_
    std::uint64_t fileOffset_ = 0; // offset of the file descriptor or in memory_
    std::string line_;             // raw bytes of the line being read
    std::string scratch_;          // encoded text being written
    LineTerminator lastTerminator_ = LineTerminator::None;
    bool eof_ = false;
    bool sawNul_ = false;
    bool sawOddByte_ = false;
    bool writeFailed_ = false;
};

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

} // namespace alinor
