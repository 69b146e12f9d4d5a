/*
 * Checks the count line that ends a run with -i or --check over several sources, by comparing the
 * whole of standard error. WriteFiles restores the same five sources before each case, since a run
 * with -i changes them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"

namespace alinor {
namespace {

using namespace std::string_literals;
using testing::ProcessResult;

class RunSummaryTest : public testing::CliTest {
protected:
    void WriteFiles() {
        // a.pb and c.pb need formatting; b.pb and e.pb already have their final form, which has no
        // line break at the end.
        Write("a.pb", "If a\nx=1\nEndIf\n");
        Write("c.pb", "y=2\n");
        Write("b.pb", "z = 3");
        Write("e.pb", "w = 4");
        // The s suffix keeps all three bytes; as a plain C string the text would end at the NUL.
        Write("bin.pb", "a\0b"s);
    }
};

TEST_F(RunSummaryTest, SeveralFilesWithInPlaceOrCheckEndWithTheCounts) {
    const std::string refused = "bin.pb: not formatted: it contains a NUL character\n";
    struct Case {
        std::vector<std::string> Args;
        std::string Err;
    };
    // A count of zero is left out, and -q drops the summary but not the refusals.
    const std::vector<Case> cases = {
        {{"-i", "a.pb", "c.pb", "b.pb", "bin.pb"},
         refused + "alinor-format: 2 files formatted, 1 unchanged, 1 not formatted\n"},
        {{"--check", "a.pb", "c.pb", "b.pb", "bin.pb"},
         refused + "alinor-format: 2 files would be formatted, 1 unchanged, 1 not formatted\n"},
        {{"--check", "--diff", "a.pb", "b.pb"},
         "alinor-format: 1 file would be formatted, 1 unchanged\n"},
        {{"--check", "b.pb", "e.pb"}, "alinor-format: 2 files unchanged\n"},
        {{"--check", "gone.pb", "bin.pb"},
         "gone.pb: No such file or directory\n" + refused +
             "alinor-format: 2 files not formatted\n"},
        {{"-i", "-q", "a.pb", "c.pb"}, ""},
        {{"--check", "-q", "a.pb", "bin.pb"}, refused},
        {{"-i", "a.pb"}, ""},
        {{"--check", "a.pb"}, ""},
        {{"--diff", "a.pb", "c.pb"}, ""},
        {{"a.pb", "c.pb"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
        WriteFiles();
        ProcessResult result = Run(c.Args);
        EXPECT_EQ(result.Err, c.Err);
    }
}

} // namespace
} // namespace alinor
