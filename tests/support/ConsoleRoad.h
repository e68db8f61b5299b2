// A fixture for console runs of the program: a scratch folder of its own that is also the run's
// working and settings folder, so that no run reads or leaves settings elsewhere.
#pragma once
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <unistd.h>

namespace qvxtest {

class ConsoleRoad : public ::testing::Test {
protected:
    explicit ConsoleRoad(std::string folderPrefix) : prefix(std::move(folderPrefix)) {}

    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The program run in the scratch folder with -console and the arguments, and with the test
    // drive's script when one is named; status: its exit status.
    std::string console(const std::string& arguments, int& status, const std::string& script = "")
    {
        const std::string drive = script.empty() ? "" : "QUARVEX_SCRIPT='" + script + "' ";
        return runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + dir.string() + "' " + drive + "'" +
                            QVX_QUARVEX_EXE + "' -console " + arguments,
                        &status);
    }

    std::filesystem::path dir;

private:
    std::string prefix;
};

} // namespace qvxtest
