// Program output: what PRTS, PRTC and the end-of-run report write to the Debug list.
#pragma once

#include <cstdint>

#include "language/text.h"

namespace qz {

struct OutputTarget;

// Writes text to the Debug list of target (nothing when target is null). A text ends a line
// when it is longer than one character and ends with the two characters backslash and n
// (which are dropped), or when it is exactly a line feed or a carriage return (which stays).
// Line-buffered mode (option 4) collects a pending line and adds it whole, after one empty
// line the first time in the process; otherwise the text goes onto the list's last line.
void writeProgramOutput(OutputTarget* target, TextView text);

// Ends an unfinished output line: the pending line of line-buffered mode becomes a line of its
// own, and in-place output moves on to a new line. A stopped run calls it, so nothing of its
// output is lost and nothing of it runs into the next run's.
void endProgramLine(OutputTarget* target);

// The end-of-run timing line (runtimeLine): to the target's reportLine when it has one,
// otherwise as program output.
void writeRunReport(OutputTarget* target, TextView line);

// Milliseconds as seconds with two decimals and "," between groups of three digits:
// 1234567 gives "1,234.57".
Text formatSeconds(std::int64_t milliseconds);

// The line that ends every completed run, line end included:
// "Runtime: 0.05 seconds. SP = 0" followed by backslash and n.
Text runtimeLine(std::int64_t milliseconds, int sp);

}  // namespace qz
