#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/indentation.h"

namespace alinor::testing {

// Called after each line with its 0-based index; returning false abandons the pass.
using LineHook = std::function<bool(std::size_t index)>;

// Sets the Level of every line, as the pipeline does line by line. Empty
// when the hook abandoned the pass.
inline std::optional<IndentProblem> ComputeIndentation(std::vector<SourceLine>& lines,
                                                       const SyntaxIndex& syntax,
                                                       const LineHook& hook = {}) {
    IndentationPass pass(syntax);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        pass.Line(lines[i], i + 1);
        if (hook && !hook(i))
            return std::nullopt;
    }
    return pass.Result();
}

// The problem by the short code of the tests' tables: 0 none, n > 0 below
// zero from line n on, -1 above zero at the end.
inline IndentProblem ProblemOf(int code) {
    if (code > 0)
        return IndentProblem::BelowZeroAt(static_cast<std::size_t>(code));
    return code == -1 ? IndentProblem::UnbalancedEnd() : IndentProblem{};
}

} // namespace alinor::testing
