#pragma once
// Indentation: the level of each line from the indentation entries of its
// tokens, the directive stack of the compiler blocks, and the problem of a
// file whose levels do not balance.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/source_line.h"
#include "engine/syntax_index.h"

namespace alinor {

// 0 consistent; n > 0 the first line stored from a negative level; -1 a level
// above zero after the last line.
using ProblemCode = std::int32_t;
inline constexpr ProblemCode ProblemNone = 0;
inline constexpr ProblemCode ProblemUnbalancedEnd = -1;

struct DirectiveStackEntry {
    std::uint8_t State = 1; // 1 open, 4 closed on the current line
    std::int32_t SavedLevel = 0;
};
using DirectiveStack = std::vector<DirectiveStackEntry>;

// Sets the Level and DeclaresMembers of lines given one after the other,
// from the first line of a file on.
class IndentationPass {
public:
    explicit IndentationPass(const SyntaxIndex& syntax) : syntax_(syntax) {}

    // The line numbered number (1-based) of the file.
    void Line(SourceLine& line, std::size_t number);
    // The problem of the lines given so far, as at the end of the file.
    ProblemCode Result() const;

private:
    std::size_t FirstScan(const SourceLine& line);
    void Apply(const IndentEntry& entry, int direction);
    void StoreLevel(SourceLine& line, std::size_t number);
    void SecondScan(const SourceLine& line, std::size_t stop);
    void EndOfLine();

    const SyntaxIndex& syntax_;
    TokenKeyBuffer scratch_;
    const SyntaxIndex::KeyInfo* stopInfo_ = nullptr; // of the token where FirstScan stopped
    DirectiveStack stack_;
    std::int32_t level_ = 0;
    ProblemCode firstNegative_ = 0;
    bool members_ = false; // inside a Structure or Interface block
};

} // namespace alinor
