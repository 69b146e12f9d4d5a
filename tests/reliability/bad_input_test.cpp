// Bad configuration files and bad sources: each is formatted or refused with
// a message, never a crash, in bounded time and memory, and nothing is lost.

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "config/syntax_tables.h"
#include "config/text_codec.h"
#include "engine/format_text.h"
#include "engine/safety_check.h"
#include "engine/syntax_index.h"
#include "queue/file_job.h"
#include "queue/progress_report.h"
#include "queue/run_flags.h"
#include "reliability/reliability_support.h"
#include "support/default_syntax.h"
#include "support/fake_window.h"

namespace alinor {
namespace {

using namespace alinor::testing;
using Seconds = std::chrono::duration<double>;

// Unoptimised and sanitized builds run the heavy cases smaller and slower.
#ifdef NDEBUG
constexpr bool Optimised = !UnderSanitizer;
#else
constexpr bool Optimised = false;
#endif
constexpr double Slowness = Optimised ? 1 : 8;
constexpr std::size_t Shrink = Optimised ? 1 : UnderSanitizer ? 40 : 10;

const std::string Sample = "Procedure.l P(*a.POINT, b$)\r\n"
                           "  If a\\x=1 And b$<>\"x;y\" ; note\r\n"
                           "    ProcedureReturn -a\\y*2\r\n"
                           "  EndIf\r\n"
                           "EndProcedure\r\n";

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t word = random();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

// Formatting a sample with the tables keeps the engine's promise: formatted
// or refused, and never refused by its own safety check.
void ExpectSampleFormats(const SyntaxTables& tables, const std::string& where) {
    SyntaxIndex syntax{SyntaxTables(tables)};
    for (const std::string& source : {Sample, RandomBytes(4096, 3)}) {
        FormattedSource formatted = FormatSourceBytes(source, syntax, u"\t");
        EXPECT_NE(formatted.Reason, RefusalReason::CheckFailed) << where;
        if (!formatted.Refused) {
            EXPECT_TRUE(CheckFormattedBytes(source, formatted.Bytes, formatted.Format).Passed)
                << where;
        }
    }
}

struct BadConfig {
    const char* Name;
    std::string (*Bytes)();
};

const BadConfig BadConfigs[] = {
    {"empty", [] { return std::string(); }},
    {"binary", [] { return RandomBytes(65536, 1); }},
    {"latin1",
     [] {
         return std::string("proc\xE9"
                            "dure = 1\r\n\xE9l\xE8ve\r\n;\xE0\r\n");
     }},
    {"utf16",
     [] {
         std::string bytes = "\xFF\xFE";
         for (char c : std::string("if = 1\r\nendif = -1\r\nwhile\r\n")) {
             bytes += c;
             bytes += '\0';
         }
         return bytes;
     }},
    {"lines only", [] { return std::string(10000, '\n') + std::string(10000, '\r'); }},
    {"blanks and equals", [] { return std::string("  =  \r\n=\r\n==\r\n[\r\n]\r\n;\r\n(\r\n"); }},
    {"huge values",
     [] { return "if = " + std::string(1 << 20, '9') + "\r\n" + std::string(1 << 20, 'x'); }},
};

// Each of the six files in turn holds bad bytes, the others their defaults.
TEST(BadConfiguration, EveryFileLoadsAndFormatting) {
    for (const BadConfig& bad : BadConfigs) {
        const std::string bytes = bad.Bytes();
        for (std::string_view name : ConfigFileNames) {
            std::string where = std::string(bad.Name) + " " + std::string(name);
            TempFolder folder;
            WriteBytes(folder / name, bytes);
            SyntaxTables tables;
            ASSERT_FALSE(ReadSyntaxTables(folder.Path(), true, tables)) << where;
            ExpectSampleFormats(tables, where);
            SyntaxTables loaded;
            EXPECT_FALSE(LoadSyntaxTables(folder.Path(), loaded)) << where;
            EXPECT_EQ(ReadBytes(folder / name), bytes) << where << ": the file was changed";
        }
    }
}

// A file that cannot be read is named in the error, and nothing is written.
TEST(BadConfiguration, UnreadableFilesAreNamed) {
    for (std::string_view name : ConfigFileNames) {
        for (bool folderInstead : {false, true}) {
            TempFolder folder;
            for (std::string_view other : ConfigFileNames)
                if (other != name)
                    WriteBytes(folder / other, BuiltinDefault(other));
            std::string where = std::string(name) + (folderInstead ? " as folder" : " missing");
            if (folderInstead)
                fs::create_directory(folder / name);
            SyntaxTables tables;
            std::optional<SyntaxTablesError> error = ReadSyntaxTables(folder.Path(), false, tables);
            ASSERT_TRUE(error) << where;
            EXPECT_EQ(ConfigFileName(error->File), name) << where;
            EXPECT_EQ(Names(folder.Path()).size(), 6u - (folderInstead ? 0 : 1)) << where;
        }
    }
}

// A named pipe or a device where a configuration file should be must not
// make loading wait for ever or read without end.
TEST(BadConfiguration, SpecialFilesDoNotHang) {
    for (std::string_view name : ConfigFileNames) {
        for (const char* kind : {"fifo", "zero"}) {
            TempFolder folder;
            if (std::string(kind) == "fifo")
                ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
            else
                fs::create_symlink("/dev/zero", folder / name);
            ChildResult child = RunInChild(
                [&](std::string&) {
                    SyntaxTables tables;
                    return ReadSyntaxTables(folder.Path(), true, tables) ? 1 : 0;
                },
                10);
            EXPECT_LT(child.ExitCode, 2) << name << " as " << kind << ": exit " << child.ExitCode;
        }
    }
}

// One 100 MB binary file as a word list and as a key-value file: loaded or
// refused within seconds, and formatting with it keeps its promise.
TEST(BadConfiguration, HugeBinaryFiles) {
    const std::size_t size = (100u << 20) / Shrink;
    for (std::string_view name : {ConfigFileNames[0], ConfigFileNames[3]}) {
        TempFolder folder;
        WriteBytes(folder / name, RandomBytes(size, 7));
        ChildResult child = RunInChild([&](std::string& text) {
            SyntaxTables tables;
            if (ReadSyntaxTables(folder.Path(), true, tables))
                return 2;
            SyntaxIndex syntax(std::move(tables));
            FormattedSource formatted = FormatSourceBytes(Sample, syntax, u"\t");
            text = formatted.Refused ? "refused" : "formatted";
            return formatted.Reason == RefusalReason::CheckFailed ? 4 : 0;
        });
        std::printf("[ %s, %zu MB ] %s in %.1f s, peak %ld MB\n", std::string(name).c_str(),
                    size >> 20, child.Text.c_str(), child.Seconds, child.PeakKb >> 10);
        EXPECT_TRUE(child.ExitCode == 0 || child.ExitCode == 2) << name << ": " << child.ExitCode;
    }
}

// Tables of 100,000 entries each: loading and formatting end.
TEST(LargeTables, HundredThousandEntries) {
    const int count = 100000;
    std::string words, keyValues;
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        words += "word" + n + "\r\n";
        keyValues += "key" + n + " = " + std::to_string(i % 3 - 1) + "\r\n";
    }
    auto start = std::chrono::steady_clock::now();
    SyntaxTables tables;
    tables.KeywordTable = ParseWordList(words);
    tables.OperatorTable = ParseWordList(words);
    tables.IndicatorTable = ParseWordList(words);
    tables.DirectiveTable = ParseDirectiveTable(keyValues);
    tables.IndentAfterTable = ParseIndentTable(keyValues);
    tables.IndentBeforeTable = ParseIndentTable(keyValues);
    SyntaxIndex syntax(std::move(tables));
    double loading = Seconds(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(syntax.Tables().KeywordTable.size(), static_cast<std::size_t>(count));

    // A source whose every token begins like the entries of the tables.
    std::string source;
    while (source.size() < (1u << 20) / Shrink)
        source += "If word12 = key7 + words(w) : wo = word99999w ; word\r\n";
    // In a child, so that a table-bound slowness ends the test in time.
    const double budget = 2 * Slowness;
    ChildResult child = RunInChild(
        [&](std::string& text) {
            auto start = std::chrono::steady_clock::now();
            FormattedSource formatted = FormatSourceBytes(source, syntax, u"\t");
            text = std::to_string(Seconds(std::chrono::steady_clock::now() - start).count());
            return formatted.Refused ? 1 : 0;
        },
        static_cast<unsigned>(3 * budget));
    std::printf("[ 100,000 entries ] loading %.2f s, formatting %zu KB: exit %d after %.2f s\n",
                loading, source.size() >> 10, child.ExitCode, child.Seconds);
    // The child's time limit only catches a run that grows with the size of
    // the tables; the times themselves are printed, not asserted.
    EXPECT_EQ(child.ExitCode, 0) << "not formatted within " << 3 * budget << " s";
}

struct LongLine {
    const char* Name;
    std::string Piece; // repeated to the size of the line
};

const LongLine LongLines[] = {
    {"code", "a=b+c*-d:"},
    {"letters", "x"},
    {"string", "\"some text\"+"},
};

// A source of 200 MB in one line, through the file job and through
// alinor-format: formatted or refused with a message, never a crash, nothing
// lost, and at most six times the file's size in memory.
TEST(LongLines, TwoHundredMegabytesInOneLine) {
    const std::size_t size = (200u << 20) / Shrink;
    const std::size_t allowance = 6 * size;
    for (const LongLine& line : LongLines) {
        TempFolder folder;
        fs::path source = folder / "long.pb";
        {
            std::ofstream out(source, std::ios::binary);
            for (std::size_t written = 0; written < size; written += line.Piece.size())
                out << line.Piece;
        }
        const std::uintmax_t length = fs::file_size(source);
        // Whether the file still holds the repeated piece, without reading it whole.
        auto unchanged = [&] {
            std::ifstream in(source, std::ios::binary);
            std::string chunk(line.Piece.size() * 4096, '\0');
            std::string expected;
            for (int i = 0; i < 4096; ++i)
                expected += line.Piece;
            std::uintmax_t seen = 0;
            while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
                   in.gcount() > 0) {
                auto count = static_cast<std::size_t>(in.gcount());
                if (chunk.compare(0, count, expected, 0, count) != 0)
                    return false;
                seen += count;
            }
            return seen == length;
        };

        ChildResult job = RunInChild([&](std::string& told) {
            if (!UnderSanitizer) // the sanitizers reserve address space of their own
                LimitMemoryGrowth(allowance);
            FileJobRun run = RunFileJob(source, false);
            told = run.Message;
            return static_cast<int>(run.Result);
        });
        std::printf("[ %s, %zu MB, file job ] result %d in %.1f s, %ld MB more: %s\n", line.Name,
                    size >> 20, job.ExitCode, job.Seconds, job.GrowthKb() >> 10, job.Text.c_str());
        // A line that formatting leaves as it is counts as done.
        bool replaced = job.ExitCode == static_cast<int>(FileJobResult::Replaced) ||
                        job.ExitCode == static_cast<int>(FileJobResult::Unchanged);
        EXPECT_TRUE(replaced || job.ExitCode == static_cast<int>(FileJobResult::Refused) ||
                    job.ExitCode == static_cast<int>(FileJobResult::Failed))
            << line.Name << ": exit " << job.ExitCode;
        if (!replaced) {
            EXPECT_FALSE(job.Text.empty()) << line.Name << ": nobody was told";
            EXPECT_TRUE(unchanged()) << line.Name;
        }
        if (!UnderSanitizer) {
            EXPECT_LE(static_cast<std::size_t>(job.GrowthKb()) << 10, allowance) << line.Name;
        }

#ifdef ALINOR_FORMAT_EXE
        if (replaced)
            continue;
        ProgramRun run;
        run.Args = {ALINOR_FORMAT_EXE, "-i", "-j", "1", source.string()};
        run.KeepErrors = true;
        if (!UnderSanitizer)
            run.MemoryLimit = allowance + (64u << 20);
        ChildResult cli = RunProgram(run);
        std::printf("[ %s, %zu MB, alinor-format ] exit %d in %.1f s, peak %ld MB: %s\n", line.Name,
                    size >> 20, cli.ExitCode, cli.Seconds, cli.PeakKb >> 10, cli.Text.c_str());
        EXPECT_TRUE(cli.ExitCode == 0 ||
                    (cli.ExitCode == 2 && cli.Text.find("long.pb: not") != std::string::npos))
            << line.Name << ": exit " << cli.ExitCode << " " << cli.Text;
        if (!UnderSanitizer) {
            EXPECT_LE(static_cast<std::size_t>(cli.PeakKb) << 10, allowance + (16u << 20))
                << line.Name;
        }
        if (cli.ExitCode != 0) {
            EXPECT_TRUE(unchanged()) << line.Name;
        }
#endif
    }
}

} // namespace
} // namespace alinor

namespace alinor {
namespace {

using namespace alinor::testing;

// Memory running out in the middle of formatting is reported in the status
// box, the file and its entry stay, and the program goes on.
TEST(OutOfMemory, TheFileJobTellsAndKeepsTheFile) {
    if (UnderSanitizer)
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    TempFolder folder;
    fs::path source = folder / "big.pb";
    const std::string original = [] {
        std::string text;
        while (text.size() < (8u << 20))
            text += "a=b+c*-d:";
        return text;
    }();
    WriteBytes(source, original);
    const fs::path next = folder / "next.pb";
    WriteBytes(next, "If a=1\r\nb=2\r\nEndIf\r\n");
    ChildResult job = RunInChild([&](std::string& told) {
        LimitMemoryGrowth(original.size() * 4);
        FileJobRun run = RunFileJob(source, true);
        told = run.Message;
        // The next file, on the same thread.
        FileJobRun after = RunFileJob(next, true);
        if (after.Result != FileJobResult::Replaced)
            return 50 + static_cast<int>(after.Result);
        return static_cast<int>(run.Result);
    });
    EXPECT_EQ(job.ExitCode, static_cast<int>(FileJobResult::Failed)) << job.Text;
    EXPECT_NE(job.Text.find("la mémoire ne suffit pas"), std::string::npos) << job.Text;
    EXPECT_EQ(ReadBytes(source), original);
    EXPECT_EQ(ReadBytes(next), "If a = 1\r\n\tb = 2\r\nEndIf");
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"big.pb", "next.pb", "next.pb.bak"}));
}

#ifdef ALINOR_FORMAT_EXE
// alinor-format -i --backup with an address space too small for one of its
// files: that file is named and kept, the others formatted, on one thread and
// on several, and no temporary file stays.
TEST(OutOfMemory, TheCommandLineTellsAndGoesOn) {
    if (UnderSanitizer)
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    TempFolder folder;
    std::string big;
    while (big.size() < (40u << 20))
        big += "a=b+c*-d:e=f\r\n";
    const std::string small = "If a=1\r\nb=2\r\nEndIf\r\n";
    for (const char* jobs : {"1", "4"}) {
        WriteBytes(folder / "big.pb", big);
        for (const char* name : {"a.pb", "c.pb", "d.pb"})
            WriteBytes(folder / name, small);
        ProgramRun run;
        run.Args = {ALINOR_FORMAT_EXE, "-i", "--backup", "-j", jobs, folder.Path().string()};
        run.MemoryLimit = 100u << 20;
        run.KeepErrors = true;
        ChildResult result = RunProgram(run);
        EXPECT_EQ(result.ExitCode, 2) << result.Text;
        EXPECT_EQ(result.Text, (folder / "big.pb").string() +
                                   ": not formatted: out of memory\n"
                                   "alinor-format: 3 files formatted, 1 not formatted\n");
        EXPECT_EQ(ReadBytes(folder / "big.pb"), big);
        for (const char* name : {"a.pb", "c.pb", "d.pb"})
            EXPECT_EQ(ReadBytes(folder / name), "If a = 1\r\n\tb = 2\r\nEndIf") << name;
        EXPECT_EQ(Names(folder.Path()),
                  (std::vector<std::string>{"a.pb", "a.pb.bak", "big.pb", "c.pb", "c.pb.bak",
                                            "d.pb", "d.pb.bak"}));
        for (const std::string& name : Names(folder.Path()))
            fs::remove(folder / name);
    }
}
#endif

} // namespace
} // namespace alinor
