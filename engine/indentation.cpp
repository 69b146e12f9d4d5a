#include "engine/indentation.h"

namespace alinor {
namespace {

std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The looks of the first tokens only: a huge line is not to need more memory.
constexpr std::size_t MaxKeptLooks = std::size_t{1} << 16;

constexpr std::uint8_t OpenState = 1;
constexpr std::uint8_t ClosedState = 4;

// Walks the tokens of one line, looking each up when it is asked whether it
// acts, and keeping for rendering what the tables say of it.
class TokenWalk {
public:
    // From the token numbered index, at start, on.
    TokenWalk(SourceLine& line, const SyntaxIndex& syntax, TokenKeyBuffer& scratch, TokenSpan start,
              std::size_t index)
        : line_(line), syntax_(syntax), scratch_(scratch), current_(start), index_(index) {
        Look();
    }

    bool AtEnd() const { return current_.First >= line_.PieceCount(); }
    std::size_t Index() const { return index_; }
    TokenSpan Token() const { return current_; }
    void Next() {
        previous_ = current_;
        current_ = next_;
        ++index_;
        Look();
    }

    // The entry through which the current token acts, or nullptr. A word
    // behind "*", "@", "?" or "\\" is a pointer, an address or a field, and
    // never acts;
    // among members only the block's own words do.
    const IndentEntry* Acting(bool before, bool amongMembers) {
        const SyntaxIndex::KeyInfo* info = Info();
        if (info == nullptr)
            return nullptr;
        const IndentEntry* entry = before ? info->Before : info->After;
        if (entry != nullptr && amongMembers && !syntax_.ActsAmongMembers(entry->Keyword))
            return nullptr;
        if (entry == nullptr || !entry->NeedsParen)
            return entry;
        bool parenFollows = next_.First < line_.PieceCount() && IsToken(line_, next_, u"(");
        return parenFollows ? entry : nullptr;
    }

    // What the tables say of the current token, as looked up by another
    // walk of the same line.
    const SyntaxIndex::KeyInfo* Info() {
        if (!looked_) {
            looked_ = true;
            KeyMark mark;
            info_ = syntax_.FindToken(line_, current_, mark, scratch_);
            if (index_ == line_.TokenLooks.size() && index_ < MaxKeptLooks)
                line_.TokenLooks.push_back(PackLook(info_ ? info_->Class : TokenClass{}, mark));
            if (info_ != nullptr && index_ > 0 && IsNamePrefix(line_, previous_))
                info_ = nullptr;
        }
        return info_;
    }
    void UseInfo(const SyntaxIndex::KeyInfo* info) {
        info_ = info;
        looked_ = true;
    }

private:
    void Look() {
        if (!AtEnd())
            next_ = TokenAt(line_, current_.End);
        looked_ = false;
    }

    SourceLine& line_;
    const SyntaxIndex& syntax_;
    TokenKeyBuffer& scratch_;
    TokenSpan current_;
    TokenSpan next_{};
    const SyntaxIndex::KeyInfo* info_ = nullptr;
    bool looked_ = false;
    std::size_t index_ = 0;
    TokenSpan previous_{};
};

std::int32_t ApplyIndentEntry(std::int32_t level, const IndentEntry& entry, DirectiveKind kind,
                              int direction, DirectiveStack& stack) {
    if (direction < 0) {
        if (kind == DirectiveKind::Middle && !stack.empty())
            return Add(stack.back().SavedLevel, entry.Delta);
        if (kind == DirectiveKind::End && !stack.empty()) {
            std::int32_t result = Add(stack.back().SavedLevel, entry.Delta);
            stack.back().State = ClosedState;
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

void IndentationPass::Line(SourceLine& line, std::size_t number) {
    line.DeclaresMembers = members_;
    line.TokenLooks.clear();
    line.LooksFrom = syntax_.Serial();
    std::size_t stop = FirstScan(line);
    StoreLevel(line, number);
    SecondScan(line, stop);
    EndOfLine();
}

IndentProblem IndentationPass::Result() const {
    return level_ > 0 ? IndentProblem::UnbalancedEnd() : firstNegative_;
}

std::size_t IndentationPass::FirstScan(SourceLine& line) {
    std::size_t stop = 0;
    stopInfo_ = nullptr;
    stopToken_ = TokenAt(line, 0);
    for (TokenWalk token(line, syntax_, scratch_, stopToken_, 0); !token.AtEnd(); token.Next()) {
        stop = token.Index();
        stopToken_ = token.Token();
        stopInfo_ = token.Info();
        if (const IndentEntry* e = token.Acting(true, members_))
            Apply(*e, token.Info()->Directive, -1);
        if (token.Acting(false, members_))
            break;
    }
    return stop;
}

void IndentationPass::Apply(const IndentEntry& entry, DirectiveKind kind, int direction) {
    level_ = ApplyIndentEntry(level_, entry, kind, direction, stack_);
    std::size_t size = entry.Keyword.size(); // "structure", "endinterface", ...
    if (size != 9 && size != 12)
        return;
    if (SyntaxIndex::OpensMembers(entry.Keyword) && direction > 0)
        members_ = true;
    else if (SyntaxIndex::ClosesMembers(entry.Keyword))
        members_ = false;
}

void IndentationPass::StoreLevel(SourceLine& line, std::size_t number) {
    if (level_ < 0) {
        line.Level = 0;
        if (!firstNegative_.Any())
            firstNegative_ = IndentProblem::BelowZeroAt(number);
    } else {
        line.Level = level_;
    }
}

void IndentationPass::SecondScan(SourceLine& line, std::size_t stop) {
    // The tokens before stop act in the first scan only.
    for (TokenWalk token(line, syntax_, scratch_, stopToken_, stop); !token.AtEnd(); token.Next()) {
        if (token.Index() == stop)
            token.UseInfo(stopInfo_);
        else if (const IndentEntry* e = token.Acting(true, members_))
            Apply(*e, token.Info()->Directive, -1);
        if (const IndentEntry* e = token.Acting(false, members_))
            Apply(*e, token.Info()->Directive, +1);
    }
}

void IndentationPass::EndOfLine() {
    if (!stack_.empty() && stack_.back().State == ClosedState) {
        level_ = stack_.back().SavedLevel;
        stack_.pop_back();
    }
}

} // namespace alinor
