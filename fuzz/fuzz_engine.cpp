// The whole engine on one file's bytes with the built-in tables.

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace alinor;
    static const SyntaxIndex syntax(BuiltinSyntaxTables());
    fuzz::FuzzSource source = fuzz::MakeSource(data, size);
    fuzz::WithinBudget(data, size, [&] {
        return fuzz::CheckEnginePromises(source.Bytes, syntax, source.IndentUnit, true,
                                         source.LineEnd);
    });
    return 0;
}
