#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "config/user_folder.h"

namespace alinor {
namespace {

namespace fs = std::filesystem;

// Sets or unsets a variable for the scope of one test, then puts it back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// $XDG_CONFIG_HOME counts only when it is absolute; else ~/.config, and the
// user database when $HOME is unset or empty.
TEST(UserConfigHomeTest, FollowsTheXdgRuleThenTheHomeFolder) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const fs::path database = fs::path(entry->pw_dir) / ".config";
    struct Case {
        const char* Xdg; // nullptr: unset
        const char* Home;
        fs::path Expected;
    };
    const Case cases[] = {
        {"/srv/conf", "/home/ana", "/srv/conf"},
        {"relative/conf", "/home/ana", "/home/ana/.config"},
        {"", "/home/ana", "/home/ana/.config"},
        {nullptr, "/home/ana", "/home/ana/.config"},
        {nullptr, "", database},
        {nullptr, nullptr, database},
    };
    for (const Case& c : cases) {
        ScopedVariable xdg("XDG_CONFIG_HOME", c.Xdg);
        ScopedVariable home("HOME", c.Home);
        EXPECT_EQ(UserConfigHome(), c.Expected)
            << (c.Xdg ? c.Xdg : "unset") << ", " << (c.Home ? c.Home : "unset");
    }
}

} // namespace
} // namespace alinor
