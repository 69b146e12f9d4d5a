#include "queue/progress_report.h"

#include <algorithm>
#include <cmath>

namespace alinor {
namespace {

constexpr std::uint64_t ThrottleMs = 100;
constexpr std::int32_t CountdownSeconds = 30;

std::u16string Decimal(long long value) {
    std::u16string text;
    for (char c : std::to_string(value))
        text.push_back(static_cast<char16_t>(c));
    return text;
}

std::u16string_view FilePart(std::u16string_view path) {
    std::size_t separator = path.find_last_of(u"\\/");
    if (separator == std::u16string_view::npos)
        return path;
    return path.substr(separator + 1);
}

// Rounded to the nearest whole number, an exact half to the even neighbour.
long long Percentage(float share) {
    double percent = std::nearbyint(static_cast<double>(share) * 100.0);
    return static_cast<long long>(std::clamp(percent, -1e15, 1e15));
}

void AppendPhase(std::u16string& text, std::u16string_view label, float share,
                 ProblemCode problem) {
    // A share that is not a number fails both comparisons.
    if (!(share > 0.0f) || (problem != ProblemNone && share != 1.0f))
        return;
    text += label;
    text += Decimal(Percentage(share));
    text += u'%';
}

void AppendProblem(std::u16string& text, ProblemCode problem, std::int32_t elapsedSeconds) {
    if (problem == ProblemCancelled)
        text += u"\nTraitement du fichier annulé.";
    else if (problem == ProblemUnbalancedEnd)
        text += u"\nProblème d'indentation non nulle à la fin du code.";
    else if (problem > 0)
        text += u"\nProblème d'indentation négative à la ligne " + Decimal(problem) + u".";
    if (problem > ProblemCancelled) {
        text += u"\nVous avez ";
        text += Decimal(CountdownSeconds - static_cast<long long>(elapsedSeconds));
        text += u"s pour annuler le traitement du fichier.";
    }
}

} // namespace

std::u16string ProgressText(std::u16string_view path, float readFraction, float indentFraction,
                            float formatFraction, ProblemCode problem,
                            std::int32_t elapsedSeconds) {
    std::u16string text = u"\"";
    text += FilePart(path);
    text += u'"';
    AppendPhase(text, u"\nLecture : ", readFraction, problem);
    AppendPhase(text, u"\nIndentation : ", indentFraction, problem);
    AppendPhase(text, u"\nFormatage : ", formatFraction, problem);
    if (problem != ProblemNone)
        AppendProblem(text, problem, elapsedSeconds);
    return text;
}

void ProgressReporter::ReportProgress(std::u16string_view path, float readFraction,
                                      float indentFraction, float formatFraction,
                                      ProblemCode problem, std::int32_t elapsedSeconds,
                                      bool force) {
    std::uint64_t now = clock_.NowMs();
    if (!force && now >= lastReportTime_ && now - lastReportTime_ <= ThrottleMs)
        return;
    lastReportTime_ = now;
    window_.SetStatusText(
        ProgressText(path, readFraction, indentFraction, formatFraction, problem, elapsedSeconds));
}

} // namespace alinor
