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

// What the levels of a file show: nothing wrong, a level below zero (the
// first line stored from one), or a level above zero after the last line.
struct IndentProblem {
    enum class Kind : std::uint8_t { None, BelowZero, UnbalancedEnd };
    Kind What = Kind::None;
    std::size_t Line = 0; // 1-based, for BelowZero

    static IndentProblem BelowZeroAt(std::size_t line) { return {Kind::BelowZero, line}; }
    static IndentProblem UnbalancedEnd() { return {Kind::UnbalancedEnd, 0}; }
    bool Any() const { return What != Kind::None; }
    bool operator==(const IndentProblem&) const = default;
};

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
    IndentProblem Result() const;

private:
    // The tokens of a line, each looked up once.
    void Walk(SourceLine& line, std::size_t number);
    // Whether a token acts through one of the entries of its key; next is
    // the first piece behind the token.
    bool Acting(const IndentEntry* entry, const SyntaxIndex::KeyInfo& info, const SourceLine& line,
                std::size_t next) const;
    // A token whose key has indentation entries.
    void Act(const SyntaxIndex::KeyInfo& info, SourceLine& line, std::size_t next,
             std::size_t number);
    // An entry of the key of info.
    void Apply(const IndentEntry& entry, const SyntaxIndex::KeyInfo& info, int direction);
    void StoreLevel(SourceLine& line, std::size_t number);
    void EndOfLine();

    const SyntaxIndex& syntax_;
    TokenKeyBuffer scratch_;
    bool levelStored_ = false; // for the current line
    DirectiveStack stack_;
    std::int32_t level_ = 0;
    IndentProblem firstNegative_;
    bool members_ = false; // inside a Structure or Interface block
};

} // namespace alinor
