#pragma once

#include "config/syntax_tables.h"
#include "engine/syntax_index.h"

namespace alinor::testing {

// The index of the built-in tables, built once.
inline const SyntaxIndex& DefaultSyntax() {
    static const SyntaxIndex index(BuiltinSyntaxTables());
    return index;
}

} // namespace alinor::testing
