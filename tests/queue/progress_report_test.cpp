/*
 * Checks the status text for a file being processed and the throttle on how often it is shown. The
 * text tests call ProgressText directly with phase fractions, a problem and elapsed seconds. The
 * reporter tests send reports through ProgressReporter, setting a fake clock by hand, and read
 * back the texts that reached the fake window.
 */
#include "queue/progress_report.h"

#include <cmath>
#include <gtest/gtest.h>

#include "support/fake_window.h"

namespace alinor {
namespace {

using testing::FakeWindow;

constexpr char16_t Path[] = u"C:\\src\\x.pb";
// Comparisons such as greater than are false for this value; the cases below expect such a phase
// to be left out.
const float NotANumber = std::nanf("");

// 0 none, n > 0 below zero from line n on, -1 above zero at the end, -100
// cancelled.
JobProblem ProblemOf(int code) {
    if (code == -100)
        return {{}, true};
    if (code > 0)
        return {IndentProblem::BelowZeroAt(static_cast<std::size_t>(code))};
    return {code == -1 ? IndentProblem::UnbalancedEnd() : IndentProblem{}};
}

struct TextCase {
    float Read, Indent, Format;
    int Problem; // as ProblemOf reads it
    std::int32_t Elapsed;
    std::u16string Text;
};

TEST(ProgressTextTest, ListsPhasesAndProblem) {
    // Percentages round halves to even: 1/8 is 12.5 and gives 12, 3/8 is 37.5 and gives 38. A
    // fraction just above 0 is listed even when it shows as 0%. The countdown is 30 less the
    // elapsed seconds, so 3 leaves 27; a cancelled run shows none.
    const TextCase cases[] = {
        {0.45f, 0, 0, 0, 0, u"\"x.pb\"\nLecture : 45%"},
        {1, 1.0f / 8, 0, 0, 0, u"\"x.pb\"\nLecture : 100%\nIndentation : 12%"},
        {1, 3.0f / 8, 0, 0, 0, u"\"x.pb\"\nLecture : 100%\nIndentation : 38%"},
        {1, 1, 1, 12, 3,
         u"\"x.pb\"\nLecture : 100%\nIndentation : 100%\nFormatage : 100%"
         u"\nProblème d'indentation négative à la ligne 12."
         u"\nVous avez 27s pour annuler le traitement du fichier."},
        {1, 1, 1, -100, 5,
         u"\"x.pb\"\nLecture : 100%\nIndentation : 100%\nFormatage : 100%"
         u"\nTraitement du fichier annulé."},
        {1, 1, 1, -1, 30,
         u"\"x.pb\"\nLecture : 100%\nIndentation : 100%\nFormatage : 100%"
         u"\nProblème d'indentation non nulle à la fin du code."
         u"\nVous avez 0s pour annuler le traitement du fichier."},
        // With a problem only finished phases are listed.
        {1, 0.5f, 0, -1, 0,
         u"\"x.pb\"\nLecture : 100%\nProblème d'indentation non nulle à la fin du code."
         u"\nVous avez 30s pour annuler le traitement du fichier."},
        {NotANumber, 0, 0, 0, 0, u"\"x.pb\""},
        {1, NotANumber, NotANumber, -1, 0,
         u"\"x.pb\"\nLecture : 100%\nProblème d'indentation non nulle à la fin du code."
         u"\nVous avez 30s pour annuler le traitement du fichier."},
        {0, 0, 0.005f, 0, 0, u"\"x.pb\"\nFormatage : 0%"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(ProgressText(Path, c.Read, c.Indent, c.Format, ProblemOf(c.Problem), c.Elapsed),
                  c.Text)
            << c.Read << " " << c.Indent << " " << c.Format << " " << c.Problem;
}

TEST(ProgressTextTest, NameIsTextAfterLastSeparator) {
    // All fractions are 0, so no phase is listed and the quoted name is the whole text.
    EXPECT_EQ(ProgressText(u"/home/u/main.pbi", 0, 0, 0, {}, 0), u"\"main.pbi\"");
    EXPECT_EQ(ProgressText(u"a\\b/c\\d.pb", 0, 0, 0, {}, 0), u"\"d.pb\"");
    EXPECT_EQ(ProgressText(u"plain.pb", 0, 0, 0, {}, 0), u"\"plain.pb\"");
}

class FakeClock : public Clock {
public:
    std::uint64_t NowMs() override { return Now; }
    // Moves the time on without waiting, so code that sleeps on this clock returns at once.
    void SleepMs(std::uint32_t ms) override { Now += ms; }
    std::uint64_t Now = 0;
};

class ProgressReporterTest : public ::testing::Test {
protected:
    // Only the read fraction varies, so the percentage in a shown text tells which report it came
    // from.
    void Report(float read, bool force) { reporter.ReportProgress(Path, read, 0, 0, {}, 0, force); }

    FakeWindow window;
    FakeClock clock;
    ProgressReporter reporter{window, clock};
};

TEST_F(ProgressReporterTest, UnforcedReportWaitsMoreThan100Ms) {
    // The limit is strict: 101 is shown, 201 is exactly 100 ms later and dropped, 202 is shown.
    // The dropped report must not restart the wait, or 202 would come only 1 ms after it.
    clock.Now = 100;
    Report(0.1f, false); // no more than 100 ms after the start value 0
    EXPECT_TRUE(window.StatusTexts().empty());
    clock.Now = 101;
    Report(0.2f, false);
    clock.Now = 201;
    Report(0.3f, false);
    clock.Now = 202;
    Report(0.4f, false);
    EXPECT_EQ(window.StatusTexts(), (std::vector<std::u16string>{u"\"x.pb\"\nLecture : 20%",
                                                                 u"\"x.pb\"\nLecture : 40%"}));
}

TEST_F(ProgressReporterTest, ForcedReportIsAlwaysShownAndRestartsThrottle) {
    // The second forced report comes 0 ms after the first and is still shown. The wait then counts
    // from 5000, so 5100 is dropped and 5101 shown.
    clock.Now = 5000;
    Report(0.1f, true);
    Report(0.2f, true);
    clock.Now = 5100;
    Report(0.3f, false);
    clock.Now = 5101;
    Report(0.4f, false);
    EXPECT_EQ(window.StatusTexts(),
              (std::vector<std::u16string>{u"\"x.pb\"\nLecture : 10%", u"\"x.pb\"\nLecture : 20%",
                                           u"\"x.pb\"\nLecture : 40%"}));
}

} // namespace
} // namespace alinor
