// What the Test button's runner asks of the window: each demo loaded, shown, built, run and
// compared with its .out file, and the counts when the test run ends.
#pragma once

#include <filesystem>
#include <map>

#include "workbench/demo_runner.h"

namespace qz {

class Workbench;
struct RunResult;

class WindowDemoHost : public DemoHost {
  public:
    explicit WindowDemoHost(Workbench& window) : window_(window) {}

    bool runDemo(const std::filesystem::path& file) override;
    void testRunStarted() override;
    void testRunEnded(RunEnd end) override;

  private:
    // Compares what the demo just printed with its .out file and says so in the Output list.
    void checkDemo(const std::filesystem::path& file, int firstDebugLine, bool startedBefore,
                   const RunResult& result);

    Workbench& window_;
    // Whether each demo of the current test run matched its .out file; the first demo runs
    // twice and counts once, with its last result.
    std::map<std::filesystem::path, bool> demoResults_;
};

}  // namespace qz
