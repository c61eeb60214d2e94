/*
 * Gives each test a UserDefaults object stored in a temporary folder named after the process and
 * the test, so that parallel runs do not share settings.
 */
#pragma once
// A fixture with settings of their own in a fresh folder, for the popover rules' tests.

#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace vtl::test {

class PopoverDefaultsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterized test names contain slashes, which would otherwise create nested folders.
        for (char& c : name)
            if (c == '/') c = '-';
        folder = std::filesystem::temp_directory_path() /
                 ("vistrel-popover-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        defaults = std::make_unique<UserDefaults>(folder / "defaults.plist");
    }
    void TearDown() override {
        // The defaults object must go before the folder that holds its file.
        defaults.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace vtl::test
