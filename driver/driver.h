// The headless driver `qz`: compile and run QZLang files from a terminal.
#pragma once

#include <istream>
#include <ostream>

namespace qz {

// Exit statuses.
enum DriverStatus : int {
    kExitOk = 0,
    kExitBuildFailed = 1,
    kExitUsage = 2,  // bad arguments, or a file that cannot be loaded
    kExitRunStopped = 3,
};

// Runs the driver with the process's arguments; the program is read from in when FILE is "-".
// The Debug list goes to out, the Output list and messages to err.
int runDriver(int argc, const char* const* argv, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace qz
