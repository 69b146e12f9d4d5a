#include "engine/indentation.h"

namespace alinor {
namespace {

std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::uint8_t OpenState = 1;
constexpr std::uint8_t ClosedState = 4;

// The tokens of one line with what the tables say of them.
class LineTokens {
public:
    void Load(const SourceLine& line, const SyntaxIndex& syntax) {
        CollectTokenSpans(line, spans_);
        infos_.resize(spans_.size());
        SyntaxIndex::KeyShape shape;
        for (std::size_t i = 0; i < spans_.size(); ++i)
            infos_[i] = syntax.FindToken(line, spans_[i], shape, key_);
        line_ = &line;
    }

    std::size_t Count() const { return spans_.size(); }

    // The entry through which token i acts, or nullptr.
    const IndentEntry* Acting(std::size_t i, bool before) const {
        if (infos_[i] == nullptr)
            return nullptr;
        const IndentEntry* entry = before ? infos_[i]->Before : infos_[i]->After;
        if (entry == nullptr || !entry->NeedsParen)
            return entry;
        bool parenFollows = i + 1 < spans_.size() && IsToken(*line_, spans_[i + 1], u"(");
        return parenFollows ? entry : nullptr;
    }

private:
    const SourceLine* line_ = nullptr;
    std::vector<TokenSpan> spans_;
    std::vector<const SyntaxIndex::KeyInfo*> infos_;
    TokenKeyBuffer key_;
};

class IndentationPass {
public:
    explicit IndentationPass(const SyntaxIndex& syntax) : syntax_(syntax) {}

    void Line(SourceLine& line, std::size_t number) {
        tokens_.Load(line, syntax_);
        std::size_t stop = FirstScan();
        StoreLevel(line, number);
        SecondScan(stop);
        EndOfLine();
    }

    ProblemCode Result() const { return level_ > 0 ? ProblemUnbalancedEnd : firstNegative_; }

private:
    std::size_t FirstScan() {
        std::size_t stop = 0;
        for (std::size_t i = 0; i < tokens_.Count(); ++i) {
            stop = i;
            if (const IndentEntry* e = tokens_.Acting(i, true))
                level_ = ApplyIndentEntry(level_, *e, -1, syntax_, stack_);
            if (tokens_.Acting(i, false))
                break;
        }
        return stop;
    }

    void StoreLevel(SourceLine& line, std::size_t number) {
        if (level_ < 0) {
            line.Level = 0;
            if (firstNegative_ == 0)
                firstNegative_ = static_cast<ProblemCode>(number);
        } else {
            line.Level = level_;
        }
    }

    void SecondScan(std::size_t stop) {
        for (std::size_t i = 0; i < tokens_.Count(); ++i) {
            if (i > stop)
                if (const IndentEntry* e = tokens_.Acting(i, true))
                    level_ = ApplyIndentEntry(level_, *e, -1, syntax_, stack_);
            if (i >= stop)
                if (const IndentEntry* e = tokens_.Acting(i, false))
                    level_ = ApplyIndentEntry(level_, *e, +1, syntax_, stack_);
        }
    }

    void EndOfLine() {
        if (!stack_.empty() && stack_.back().State == ClosedState) {
            level_ = stack_.back().SavedLevel;
            stack_.pop_back();
        }
    }

    const SyntaxIndex& syntax_;
    LineTokens tokens_;
    DirectiveStack stack_;
    std::int32_t level_ = 0;
    ProblemCode firstNegative_ = 0;
};

} // namespace

std::int32_t ApplyIndentEntry(std::int32_t level, const IndentEntry& entry, int direction,
                              const SyntaxIndex& syntax, DirectiveStack& stack) {
    DirectiveKind kind = syntax.DirectiveKindOf(entry.Keyword);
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

std::optional<ProblemCode> ComputeIndentation(std::vector<SourceLine>& lines,
                                              const SyntaxIndex& syntax, const LineHook& hook) {
    IndentationPass pass(syntax);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        pass.Line(lines[i], i + 1);
        if (hook && !hook(i))
            return std::nullopt;
    }
    return pass.Result();
}

} // namespace alinor
