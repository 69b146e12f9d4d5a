#include "cli/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include <dtl/dtl.hpp>

namespace alinor::cli {
namespace {

constexpr std::size_t ContextLines = 3;

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

enum class EditKind { Common, Delete, Add };

// One line of the edit script with its 0-based index in either text.
struct Edit {
    EditKind Kind;
    std::size_t Before;
    std::size_t After;
};

// Each distinct line as a number, so that the diff compares integers.
class LineNumbers {
public:
    std::vector<long long> Of(const std::vector<std::string_view>& lines, std::size_t first,
                              std::size_t last) {
        std::vector<long long> ids;
        ids.reserve(last - first);
        for (std::size_t i = first; i < last; ++i)
            ids.push_back(ids_.try_emplace(lines[i], ids_.size()).first->second);
        return ids;
    }

private:
    std::unordered_map<std::string_view, long long> ids_;
};

// The shortest edit script: equal head and tail lines kept out of the diff.
std::vector<Edit> EditScript(const std::vector<std::string_view>& before,
                             const std::vector<std::string_view>& after) {
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    std::vector<Edit> edits;
    for (std::size_t i = 0; i < head; ++i)
        edits.push_back({EditKind::Common, i, i});
    LineNumbers numbers;
    std::vector<long long> a = numbers.Of(before, head, before.size() - tail);
    std::vector<long long> b = numbers.Of(after, head, after.size() - tail);
    dtl::Diff<long long, std::vector<long long>> diff(a, b);
    diff.compose();
    // The line numbers are counted here, not taken from dtl: each time its
    // path table is full (2,000,000 entries, about 2,800 changed lines) it
    // goes on from the point reached, and from the second time on the numbers
    // it stores count from that point only. The kinds and order of its edits
    // stay right.
    std::size_t beforeAt = head;
    std::size_t afterAt = head;
    for (const auto& [id, info] : diff.getSes().getSequence()) {
        if (info.type == dtl::SES_COMMON)
            edits.push_back({EditKind::Common, beforeAt++, afterAt++});
        else if (info.type == dtl::SES_DELETE)
            edits.push_back({EditKind::Delete, beforeAt++, 0});
        else
            edits.push_back({EditKind::Add, 0, afterAt++});
    }
    for (std::size_t i = tail; i > 0; --i)
        edits.push_back({EditKind::Common, before.size() - i, after.size() - i});
    return edits;
}

// Edits [First, End) shown together.
struct Hunk {
    std::size_t First;
    std::size_t End;
};

std::vector<Hunk> GroupHunks(const std::vector<Edit>& edits) {
    std::vector<Hunk> hunks;
    std::size_t lastChange = 0;
    bool open = false;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (edits[i].Kind == EditKind::Common)
            continue;
        if (open && i - lastChange <= 2 * ContextLines + 1) {
            lastChange = i;
            continue;
        }
        if (open)
            hunks.back().End = std::min(edits.size(), lastChange + 1 + ContextLines);
        hunks.push_back({i >= ContextLines ? i - ContextLines : 0, 0});
        lastChange = i;
        open = true;
    }
    if (open)
        hunks.back().End = std::min(edits.size(), lastChange + 1 + ContextLines);
    return hunks;
}

// "-a,b" or "+c,d": the 1-based first line and the count; a hunk without
// lines on a side starts at the line before it.
void AppendRange(std::string& out, char sign, std::size_t linesBefore, std::size_t count) {
    out += sign;
    out += std::to_string(count == 0 ? linesBefore : linesBefore + 1);
    out += ',';
    out += std::to_string(count);
}

void AppendLine(std::string& out, char sign, std::string_view line) {
    out += sign;
    out += line;
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

// Lines of either text that the edit passes over.
void CountLines(const Edit& edit, std::size_t& before, std::size_t& after) {
    before += edit.Kind != EditKind::Add;
    after += edit.Kind != EditKind::Delete;
}

// beforeDone and afterDone: the lines of either text ahead of the hunk.
void AppendHunk(std::string& out, const std::vector<Edit>& edits, Hunk hunk, std::size_t beforeDone,
                std::size_t afterDone, const std::vector<std::string_view>& before,
                const std::vector<std::string_view>& after) {
    std::size_t beforeCount = 0;
    std::size_t afterCount = 0;
    for (std::size_t i = hunk.First; i < hunk.End; ++i)
        CountLines(edits[i], beforeCount, afterCount);
    out += "@@ ";
    AppendRange(out, '-', beforeDone, beforeCount);
    out += ' ';
    AppendRange(out, '+', afterDone, afterCount);
    out += " @@\n";
    for (std::size_t i = hunk.First; i < hunk.End; ++i) {
        const Edit& edit = edits[i];
        if (edit.Kind == EditKind::Common)
            AppendLine(out, ' ', before[edit.Before]);
        else if (edit.Kind == EditKind::Delete)
            AppendLine(out, '-', before[edit.Before]);
        else
            AppendLine(out, '+', after[edit.After]);
    }
}

} // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after, std::string_view name) {
    if (before == after)
        return {};
    std::vector<std::string_view> beforeLines = SplitLines(before);
    std::vector<std::string_view> afterLines = SplitLines(after);
    std::vector<Edit> edits = EditScript(beforeLines, afterLines);
    std::string_view shown = name.substr(std::min(name.size(), name.find_first_not_of('/')));
    std::string out = "--- a/";
    out += shown;
    out += "\n+++ b/";
    out += shown;
    out += '\n';
    std::size_t beforeDone = 0;
    std::size_t afterDone = 0;
    std::size_t next = 0;
    for (Hunk hunk : GroupHunks(edits)) {
        for (; next < hunk.First; ++next)
            CountLines(edits[next], beforeDone, afterDone);
        AppendHunk(out, edits, hunk, beforeDone, afterDone, beforeLines, afterLines);
    }
    return out;
}

} // namespace alinor::cli
