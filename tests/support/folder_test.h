// A test that writes its files into a folder of its own, removed when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace qz::test {

class FolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process and the test name keep folders apart when ctest runs tests side by side.
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Writes the bytes as they are into NAME in the folder and returns its path.
    std::string file(const std::string& name, std::string_view bytes) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    std::filesystem::path folder_;
};

}  // namespace qz::test
