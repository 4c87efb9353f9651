#pragma once
// A fresh folder per test, removed afterwards, with the per-user data folder
// pointed into it so no test touches the real one.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "os/files.h"
#include "os/log.h"

namespace vqtest {

class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = (std::filesystem::temp_directory_path() / ("vq_test_" + std::to_string(::getpid()) + "_" + name)).string();
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        eng::set_user_data_dir(path_ + "/user");
    }
    ~ScratchDir() {
        eng::set_user_data_dir("");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Collects console lines while alive.
class LogCapture {
public:
    LogCapture() {
        old_ = eng::set_log_sink([this](std::string_view line, bool) { lines.emplace_back(line); });
    }
    ~LogCapture() { eng::set_log_sink(std::move(old_)); }
    std::vector<std::string> lines;

private:
    eng::LogSink old_;
};

}  // namespace vqtest
