// Throughput of analysis, indentation and rendering over generated inputs,
// of the whole pipeline that both programs run (decoding, formatting,
// encoding and the safety check), and the memory that the analysed lines of
// a file take.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "config/syntax_tables.h"
#include "config/text_codec.h"
#include "engine/format_text.h"
#include "engine/indentation.h"
#include "engine/line_analysis.h"
#include "engine/rendering.h"

namespace {

namespace fs = std::filesystem;
using namespace alinor;

fs::path DataDir() {
    return fs::path(ALINOR_BENCH_DIR) / "data";
}

// The presence of short_lines.pb stands for the whole corpus: while it exists the generator is not
// run, so after a change to the generator that file must be removed for new inputs to be made.
void EnsureCorpus() {
    if (fs::exists(DataDir() / "short_lines.pb"))
        return;
    // The single quotes keep a path with blanks together as one shell argument.
    std::string command = "python3 '" +
                          (fs::path(ALINOR_BENCH_DIR) / "generate_corpus.py").string() + "' '" +
                          DataDir().string() + "' 10";
    // A generator that fails ends the program here, before any input is read.
    if (std::system(command.c_str()) != 0)
        std::abort();
}

// Source feeds the whole pipeline and Lines the separate stages. Bytes is the size of the encoded
// file and the base of every rate, also where the decoded lines are what is worked on.
struct Corpus {
    std::size_t Bytes = 0;
    std::string Source;
    std::vector<std::u16string> Lines;
};

// Reads each corpus file once per run. The returned reference stays valid while other names are
// added, because a std::map does not move its elements.
const Corpus& Load(const std::string& name) {
    static std::map<std::string, Corpus> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    EnsureCorpus();
    std::ifstream in(DataDir() / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Corpus& corpus = cache[name];
    corpus.Bytes = bytes.size();
    corpus.Source = bytes;
    std::size_t start = 0;
    while (true) {
        std::size_t end = bytes.find("\r\n", start);
        // On the last line end is npos, and npos - start still exceeds what is left, so substr
        // takes the rest. For "a\r\nb" the first round takes one character and sets start to 3,
        // the second takes "b" and stops. A text ending in CR LF gives an empty last line.
        corpus.Lines.push_back(DecodeAnsi(std::string_view(bytes).substr(start, end - start)));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return corpus;
}

const SyntaxIndex& Syntax() {
    static const SyntaxIndex index(BuiltinSyntaxTables());
    return index;
}

// Load runs before the timed loop, so reading and decoding the file are not counted.
void FormatCorpus(benchmark::State& state, const std::string& name) {
    const Corpus& corpus = Load(name);
    std::u16string out;
    for (auto _ : state) {
        std::vector<SourceLine> lines;
        lines.reserve(corpus.Lines.size());
        for (const std::u16string& text : corpus.Lines)
            lines.push_back(AnalyseLine(text, Syntax()));
        // A new pass for each iteration starts the indentation afresh. It takes all lines in
        // order, numbered from 1, before the first is rendered.
        IndentationPass pass(Syntax());
        for (std::size_t i = 0; i < lines.size(); ++i)
            pass.Line(lines[i], i + 1);
        benchmark::DoNotOptimize(pass.Result());
        std::size_t written = 0;
        for (const SourceLine& line : lines) {
            out.clear();
            RenderLine(line, Syntax(), u"\t", out);
            written += out.size();
        }
        // Using the total keeps the compiler from dropping the rendering as work without effect.
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.Bytes));
}

void BM_Realistic(benchmark::State& state) {
    FormatCorpus(state, "realistic.pb");
}
void BM_OneLongLine(benchmark::State& state) {
    FormatCorpus(state, "one_line.pb");
}
void BM_ShortLines(benchmark::State& state) {
    FormatCorpus(state, "short_lines.pb");
}

// Starts from the encoded bytes, so that decoding and encoding are in the time. The rate has the
// same base as in FormatCorpus, which makes the two comparable.
void Pipeline(benchmark::State& state, const std::string& name) {
    const Corpus& corpus = Load(name);
    for (auto _ : state) {
        FormattedSource formatted = FormatSourceBytes(corpus.Source, Syntax(), u"\t");
        benchmark::DoNotOptimize(formatted.Bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.Bytes));
}

void BM_PipelineRealistic(benchmark::State& state) {
    Pipeline(state, "realistic.pb");
}
void BM_PipelineOneLongLine(benchmark::State& state) {
    Pipeline(state, "one_line.pb");
}
void BM_PipelineShortLines(benchmark::State& state) {
    Pipeline(state, "short_lines.pb");
}

// Heap taken by the analysed lines, per byte of input.
void BM_LineMemory(benchmark::State& state) {
    const Corpus& corpus = Load("realistic.pb");
    for (auto _ : state) {
        std::size_t before = mallinfo2().uordblks;
        std::vector<SourceLine> lines;
        lines.reserve(corpus.Lines.size());
        for (const std::u16string& text : corpus.Lines)
            lines.push_back(AnalyseLine(text, Syntax()));
        // Read while lines is still alive, so the difference holds what the analysed lines keep,
        // not what was freed on the way.
        std::size_t after = mallinfo2().uordblks;
        state.counters["heap_per_input_byte"] =
            static_cast<double>(after - before) / static_cast<double>(corpus.Bytes);
    }
}

} // namespace

BENCHMARK(BM_Realistic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLongLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineRealistic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineOneLongLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineShortLines)->Unit(benchmark::kMillisecond);
// Each iteration overwrites the counter, so a single one gives it.
BENCHMARK(BM_LineMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
