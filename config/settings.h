#pragma once

#include <cstdint>
#include <string>

namespace alinor {

// The line ends of a formatted file.
enum class LineEndMode {
    CrLf, // CR LF between lines, none after the last
    Lf,   // LF between lines, none after the last
    // The source's first line end (CR LF when it has none) between lines, and
    // one after the last when the source ends with one.
    Keep,
};

// The user's choices.
struct Settings {
    std::u16string IndentUnit = u"\t"; // written once per indentation level
    std::int32_t Backup = 1;           // nonzero: keep a ".bak" copy of each replaced file
    LineEndMode LineEnd = LineEndMode::CrLf;
    bool LineEndInFile = false; // "Alinor.ini" held a valid LineEnd, which is saved back
};

} // namespace alinor
