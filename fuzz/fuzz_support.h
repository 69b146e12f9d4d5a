#pragma once
// What the fuzz targets share: failing loudly, the time budget, the choice of
// a text format from the first input byte, and the engine's promises.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/text_file.h"
#include "engine/format_text.h"
#include "engine/safety_check.h"
#include "engine/syntax_index.h"

namespace alinor::fuzz {

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "\n*** broken promise: %s\n", what);
    if (!detail.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// A run may take this long for an input of size bytes: a constant for the
// set-up plus a share per byte, loose enough for the sanitizers.
inline std::chrono::microseconds Budget(std::size_t size) {
    return std::chrono::microseconds(100'000 + 20 * static_cast<std::int64_t>(size));
}

// Runs work, and once more when it overran its budget, so that a pause of the
// machine is not taken for a slow input. Keeps the slowest input per byte seen
// by this process in $ALINOR_FUZZ_WORST, for the corpus.
template <typename Work>
void WithinBudget(const std::uint8_t* data, std::size_t size, const Work& work) {
    using Clock = std::chrono::steady_clock;
    auto timed = [&] {
        Clock::time_point start = Clock::now();
        work();
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    };
    auto elapsed = timed();
    static double worst = 0;
    double perByte = static_cast<double>(elapsed.count()) / static_cast<double>(size + 256);
    if (elapsed <= Budget(size) && perByte <= worst)
        return;
    elapsed = std::min(elapsed, timed());
    if (elapsed > Budget(size)) {
        char text[96];
        std::snprintf(text, sizeof text, "%lld us for %zu bytes",
                      static_cast<long long>(elapsed.count()), size);
        Fail("more than linear time", text);
    }
    perByte = static_cast<double>(elapsed.count()) / static_cast<double>(size + 256);
    if (perByte <= worst)
        return;
    worst = perByte;
    if (const char* path = std::getenv("ALINOR_FUZZ_WORST")) {
        if (std::FILE* file = std::fopen(path, "wb")) {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
    }
}

// The bytes of a source file in the format that the first byte chooses:
// 0 as they are, 1 behind the UTF-8 mark, 2 and 3 widened to UTF-16 code
// units (little- and big-endian) behind their mark, 4 as raw UTF-16LE units.
// The first byte also chooses the indentation unit: a tab or 1 to 10 blanks.
struct FuzzSource {
    std::string Bytes;
    std::u16string IndentUnit;
};

inline FuzzSource MakeSource(const std::uint8_t* data, std::size_t size) {
    FuzzSource source;
    if (size == 0)
        return source;
    unsigned choice = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    unsigned blanks = (choice / 5) % 11;
    source.IndentUnit = blanks == 0 ? u"\t" : std::u16string(blanks, u' ');
    switch (choice % 5) {
    case 0:
        source.Bytes = rest;
        break;
    case 1:
        source.Bytes = "\xEF\xBB\xBF" + std::string(rest);
        break;
    case 2:
    case 3: {
        bool big = choice % 5 == 3;
        source.Bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : rest) {
            source.Bytes += big ? '\0' : c;
            source.Bytes += big ? c : '\0';
        }
        break;
    }
    default:
        source.Bytes = "\xFF\xFE" + std::string(rest);
        break;
    }
    return source;
}

inline std::string_view LineEndBytes(TextFormat format) {
    using namespace std::string_view_literals;
    switch (format) {
    case TextFormat::Utf16Le:
        return "\r\0\n\0"sv;
    case TextFormat::Utf16Be:
        return "\0\r\0\n"sv;
    default:
        return "\r\n"sv;
    }
}

inline const char* ReasonName(RefusalReason reason) {
    switch (reason) {
    case RefusalReason::None:
        return "none";
    case RefusalReason::Encoding:
        return "encoding";
    case RefusalReason::NulUnit:
        return "NUL unit";
    case RefusalReason::OddTrailingByte:
        return "odd trailing byte";
    case RefusalReason::IndentTooDeep:
        return "indentation too deep";
    case RefusalReason::CheckFailed:
        return "safety check failed";
    }
    return "?";
}

// Formats source and checks what the engine promises: the safety check passes
// on its own output, and formatting the output again gives the same bytes,
// apart from the one final line end that a last empty line loses per run.
// Without stable, only the first promise is checked, on a second run too.
inline void CheckEnginePromises(std::string_view source, const SyntaxIndex& syntax,
                                std::u16string_view unit, bool stable) {
    FormattedSource first = FormatSourceBytes(source, syntax, unit);
    if (first.Refused) {
        if (first.Reason == RefusalReason::CheckFailed)
            Fail("the safety check refused the engine's own output");
        return;
    }
    if (!CheckFormattedBytes(source, first.Bytes, first.Format).Passed)
        Fail("the output fails the safety check");
    auto again = [&](std::string_view bytes) {
        FormattedSource result = FormatSourceBytes(bytes, syntax, unit);
        if (result.Refused)
            Fail("formatting the output again is refused", ReasonName(result.Reason));
        if (result.Format != first.Format)
            Fail("the output changes its text format");
        return std::move(result.Bytes);
    };
    std::string second = again(first.Bytes);
    if (second == first.Bytes)
        return;
    if (!stable) {
        again(second);
        return;
    }
    std::string_view lineEnd = LineEndBytes(first.Format);
    if (first.Bytes != second + std::string(lineEnd))
        Fail("formatting twice differs from formatting once");
    // Each further run can only lose one more final empty line.
    std::string_view trimmed = second;
    while (trimmed.ends_with(lineEnd))
        trimmed.remove_suffix(lineEnd.size());
    if (again(trimmed) != trimmed)
        Fail("formatting without the final empty lines is not stable");
}

} // namespace alinor::fuzz
