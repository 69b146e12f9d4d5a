/*
 * SetUp gives each test a new folder in root_, Write puts sources and settings there, Run starts
 * the program in it, Read takes back the bytes it left, and TearDown deletes the whole tree.
 */
#pragma once
// A scratch folder to run the built alinor-format in, without any user
// configuration: HOME and XDG_CONFIG_HOME point inside the folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli_process.h"

namespace alinor::testing {

class CliTest : public ::testing::Test {
protected:
    using Path = std::filesystem::path;

    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "alinor-cli-test-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so the pattern can't be const. A
        // failed ASSERT here keeps the test body from running.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }

    void TearDown() override {
        // With an error_code, a failed removal doesn't throw.
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }

    // alinor-format with args, in root_ / folder.
    ProcessResult Run(std::vector<std::string> args, const std::string& input = "",
                      const Path& folder = {}) {
        args.insert(args.begin(), ALINOR_FORMAT_EXE);
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C",
                                        "HOME=" + (root_ / "home").string(),
                                        "XDG_CONFIG_HOME=" + (root_ / "xdg").string()};
        // The folder must exist, or the child ends with 127 before the program starts.
        return RunProcess(args, input, root_ / folder, env);
    }

    Path Write(const Path& relative, std::string_view bytes) {
        Path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
        return path;
    }

    std::string Read(const Path& relative) const {
        // A missing file reads as an empty string, just as an empty one does.
        std::ifstream in(root_ / relative, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    Path root_;
};

} // namespace alinor::testing
