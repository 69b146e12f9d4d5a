/*
 * Turns the indentation entries of tokens into a level for each line, carrying the running level,
 * the directive stack and the members flag on, so lines must come in file order. The tokens of a
 * line are walked from left to right: an entry that acts before its token can still move the line
 * itself, one that acts after it counts only for what follows. What a closing directive leaves
 * behind is settled once the line is walked.
 */
#include "engine/indentation.h"

#include <algorithm>

namespace alinor {
namespace {

// Adds as unsigned, so a sum out of range wraps (2147483647 plus 1 gives -2147483648) instead of
// being undefined.
std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::uint8_t OpenState = 1;
constexpr std::uint8_t ClosedState = 4;

std::int32_t ApplyIndentEntry(std::int32_t level, const IndentEntry& entry, DirectiveKind kind,
                              int direction, DirectiveStack& stack) {
    if (direction < 0) {
        // Each branch starts from the level saved at the last Start or Middle, whatever the branch
        // before it did: saved 1 and delta -1 give 0, even if that branch ended at 3.
        if (kind == DirectiveKind::Middle && !stack.empty())
            return Add(stack.back().SavedLevel, entry.Delta);
        if (kind == DirectiveKind::End && !stack.empty()) {
            std::int32_t result = Add(stack.back().SavedLevel, entry.Delta);
            stack.back().State = ClosedState;
            // The slot now holds the level for the next line, which EndOfLine restores. With 1
            // saved, a running level of 2 and delta -1, this line gets 0 and the next goes on at
            // 1.
            stack.back().SavedLevel = Add(level, entry.Delta);
            return result;
        }
        return Add(level, entry.Delta);
    }
    std::int32_t result = Add(level, entry.Delta);
    if (kind == DirectiveKind::Middle && !stack.empty())
        stack.back().SavedLevel = result;
    else if (kind == DirectiveKind::Start)
        stack.push_back({OpenState, result});
    return result;
}

} // namespace

// Among members only the block's own words act.
inline bool IndentationPass::Acting(const IndentEntry* entry, const SyntaxIndex::KeyInfo& info,
                                    const SourceLine& line, std::size_t next) const {
    if (entry == nullptr || (members_ && !info.ActsAmongMembers))
        return false;
    // A word that needs a parenthesis does not act as the last token of a line.
    return !entry->NeedsParen ||
           (next < line.PieceCount() && IsToken(line, TokenAt(line, next), u"("));
}

inline void IndentationPass::Apply(const IndentEntry& entry, const SyntaxIndex::KeyInfo& info,
                                   int direction) {
    level_ = ApplyIndentEntry(level_, entry, info.Directive, direction, stack_);
    if (info.OpensMembers && direction > 0)
        members_ = true;
    else if (info.ClosesMembers)
        members_ = false;
}

[[gnu::always_inline]] inline void IndentationPass::Act(const SyntaxIndex::KeyInfo& info,
                                                        SourceLine& line, std::size_t next,
                                                        std::size_t number) {
    if (Acting(info.Before, info, line, next))
        Apply(*info.Before, info, -1);
    if (Acting(info.After, info, line, next)) {
        // Stored between the two entries: at level 1, a word with -1 before and +1 after puts its
        // line at 0 and leaves 1.
        if (!levelStored_) {
            StoreLevel(line, number);
            levelStored_ = true;
        }
        Apply(*info.After, info, +1);
    }
}

// Each token is looked up once; the level is stored before the first token
// that acts after itself, or at the end.
[[gnu::always_inline]] inline void IndentationPass::Walk(SourceLine& line, std::size_t number) {
    const SyntaxIndex& syntax = syntax_;
    const std::uint32_t* pieces = line.Pieces.data();
    const char16_t* text = line.Text.data();
    const std::size_t count = line.PieceCount();
    std::size_t start = 0; // of the token in text
    for (std::size_t first = 0; first < count;) {
        std::uint32_t piece = pieces[first];
        std::size_t end = first + 1;
        std::size_t next = piece >> 4; // where the token's text ends
        // A token of one piece of text is read where it stands.
        SyntaxIndex::Found found;
        // The low three bits hold the piece's kind and bit 8 marks the start of a token, so a
        // token of several pieces takes the slower key.
        if ((piece & 7) != 0 || (end < count && (pieces[end] & 8) == 0) ||
            !syntax.LookUpText(text + start, next - start, found)) {
            while (end < count && (pieces[end] & 8) == 0)
                ++end;
            found = syntax.FindBuiltKey(line, {first, end}, scratch_);
            next = pieces[end - 1] >> 4;
        }
        line.TokenLooks.push_back(found.Look);
        // A word behind "*", "@", "?" or "\\" is a pointer, an address or a
        // field, and never acts.
        if (found.Acts && !FollowsNamePrefix(line, first))
            Act(*found.Info, line, end, number);
        start = next;
        first = end;
    }
}

void IndentationPass::Line(SourceLine& line, std::size_t number) {
    // Taken before the walk, so a line that opens a members block is not yet marked, while the one
    // that closes it is.
    line.DeclaresMembers = members_;
    line.TokenLooks.clear();
    line.LooksFrom = syntax_.Serial();
    levelStored_ = false;
    Walk(line, number);
    if (!levelStored_)
        StoreLevel(line, number);
    EndOfLine();
}

IndentProblem IndentationPass::Result() const {
    return level_ > 0 ? IndentProblem::UnbalancedEnd() : firstNegative_;
}

inline void IndentationPass::StoreLevel(SourceLine& line, std::size_t number) {
    // Only the stored level is raised to zero; the running one stays negative, so later entries
    // still balance against it.
    if (level_ < 0) {
        line.Level = 0;
        if (!firstNegative_.Any())
            firstNegative_ = IndentProblem::BelowZeroAt(number);
    } else {
        line.Level = level_;
    }
}

inline void IndentationPass::EndOfLine() {
    if (!stack_.empty() && stack_.back().State == ClosedState) {
        level_ = stack_.back().SavedLevel;
        stack_.pop_back();
    }
}

} // namespace alinor
