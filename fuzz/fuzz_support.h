#pragma once
// What the fuzz targets share: failing loudly, the time budget, a scratch
// folder, the choice of a text format from the first input byte, and the
// engine's promises.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/messages.h"
#include "config/file_bytes.h"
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

// Writes a scratch file, or fails.
inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        Fail("cannot write the scratch file");
    ::close(fd);
}

// A run may take this long for size bytes of input from which it wrote
// written bytes: a constant for the set-up plus a share per byte, loose enough
// for the sanitizers. The output counts apart, since the engine may rightly
// make many times more of it than it reads (indentation).
inline std::chrono::microseconds Budget(std::size_t size, std::size_t written) {
    return std::chrono::microseconds(250'000 + 20 * static_cast<std::int64_t>(size) +
                                     2 * static_cast<std::int64_t>(written));
}

// Keeps data in $ALINOR_FUZZ_WORST when it took the most time per byte of
// all the inputs this process met.
inline void KeepIfSlowest(const std::uint8_t* data, std::size_t size, double perByte) {
    static double worst = 0;
    const char* path = std::getenv("ALINOR_FUZZ_WORST");
    if (!path || perByte <= worst)
        return;
    worst = perByte;
    if (std::FILE* file = std::fopen(path, "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

// Runs work, which gives the number of bytes it wrote, and runs it once more
// when it overran its budget, so that a pause of the machine is not taken for
// a slow input. Only then: a second run would change the coverage that the
// fuzzer sees, and a run from a fixed seed must explore the same inputs on
// every machine. With $ALINOR_FUZZ_WORST set, keeps there the slowest input
// per byte that this process met, for the corpus.
template <typename Work>
void WithinBudget(const std::uint8_t* data, std::size_t size, const Work& work) {
    using Clock = std::chrono::steady_clock;
    std::size_t written = 0;
    auto timed = [&] {
        Clock::time_point start = Clock::now();
        written = work();
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    };
    auto elapsed = timed();
    if (elapsed > Budget(size, written))
        elapsed = std::min(elapsed, timed());
    if (elapsed > Budget(size, written)) {
        char text[128];
        std::snprintf(text, sizeof text, "%lld us for %zu bytes read and %zu written",
                      static_cast<long long>(elapsed.count()), size, written);
        Fail("more than linear time", text);
    }
    KeepIfSlowest(data, size,
                  static_cast<double>(elapsed.count()) / static_cast<double>(size + written + 256));
}

// A folder of this process for scratch files, removed when it ends.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") +
                              std::string("/alinor-fuzz-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            Fail("cannot make a scratch folder");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// The bytes of a source file in the format that the first byte chooses:
// 0 as they are, 1 behind the UTF-8 mark, 2 and 3 widened to UTF-16 code
// units (little- and big-endian) behind their mark, 4 as raw UTF-16LE units.
// The first byte also chooses the indentation unit (a tab or 1 to 10 blanks)
// and the line ends.
struct FuzzSource {
    std::string Bytes;
    std::u16string IndentUnit;
    LineEndMode LineEnd = LineEndMode::CrLf;
};

inline FuzzSource MakeSource(const std::uint8_t* data, std::size_t size) {
    FuzzSource source;
    if (size == 0)
        return source;
    unsigned choice = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    unsigned blanks = (choice / 5) % 11;
    source.IndentUnit = blanks == 0 ? u"\t" : std::u16string(blanks, u' ');
    constexpr LineEndMode modes[] = {LineEndMode::CrLf, LineEndMode::Lf, LineEndMode::Keep};
    source.LineEnd = modes[(choice / 55) % 3];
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

// The most output a source of size bytes may give: the indentation of a whole
// file stays within 64 units per byte of the source and a megabyte (the
// engine keeps to a quarter of that), and the rest of a line grows at most by
// its blanks, so a few bytes never make megabytes.
inline std::size_t MostOutput(std::size_t size, TextFormat format) {
    std::size_t unitBytes = format == TextFormat::Utf16Le || format == TextFormat::Utf16Be ? 2 : 1;
    return unitBytes * (64 * size + (std::size_t{1} << 20)) + 3 * size + 64;
}

// Formats source and checks what the engine promises: the safety check passes
// on its own output, the output stays within MostOutput, and formatting the
// output again gives the same bytes. Without stable, only the first promises
// are checked, on a second run too. Returns the number of bytes written by
// all the runs.
inline std::size_t CheckEnginePromises(std::string_view source, const SyntaxIndex& syntax,
                                       std::u16string_view unit, bool stable,
                                       LineEndMode lineEnd = LineEndMode::CrLf) {
    FormattedSource first = FormatSourceBytes(source, syntax, unit, lineEnd);
    if (first.Refused) {
        if (first.Reason == RefusalReason::CheckFailed)
            Fail("the safety check refused the engine's own output");
        return 0;
    }
    if (!CheckFormattedBytes(source, first.Bytes, first.Format).Passed)
        Fail("the output fails the safety check");
    if (first.Bytes.size() > MostOutput(source.size(), first.Format))
        Fail("the output outgrows its bound");
    std::size_t written = first.Bytes.size();
    auto again = [&](std::string_view bytes) {
        FormattedSource result = FormatSourceBytes(bytes, syntax, unit, lineEnd);
        written += result.Bytes.size();
        if (result.Refused)
            Fail("formatting the output again is refused",
                 cli::RefusalTextEn(result.Reason, result.Format));
        if (result.Format != first.Format)
            Fail("the output changes its text format");
        return std::move(result.Bytes);
    };
    std::string second = again(first.Bytes);
    if (second == first.Bytes)
        return written;
    if (stable)
        Fail("formatting twice differs from formatting once");
    again(second);
    return written;
}

} // namespace alinor::fuzz
