// `qz debug`: the debugger driven by commands read line by line, so a session can be typed or
// scripted. Program output and the debugger's answers share standard output.
#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "language/text.h"
#include "session/session.h"

namespace qz {

// Reads commands until quit or the end of input; session holds a successful build of source
// (its lines, for list). echo writes each command after the prompt, for scripted input that
// a terminal does not show. Without echo, commands come from a terminal: they are read with
// line editing and a history kept in the user's state folder, and Ctrl-C pauses a running
// program. Returns kExitRunStopped when the last run stopped by itself.
int debugConsole(Session& session, const std::vector<Text>& sourceLines, std::istream& commands,
                 std::ostream& out, bool echo);

// The lines of a source text; CR LF, CR and LF each end one.
std::vector<Text> sourceLinesOf(TextView text);

}  // namespace qz
