// The window's side of the Test button: each demo shown, built, run and checked.
#include "workbench/demo_host.h"

#include <QLabel>

#include <algorithm>

#include "session/demo_check.h"
#include "workbench/window.h"
#include "workbench/window_editor.h"

namespace qz {
namespace {

// Converts through UTF-16, which QString itself stores, so that names outside ASCII do not depend
// on the system's narrow encoding.
QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace

// A demo's text is shown in the editor unless that would replace unsaved changes; the demo
// shown is then the current file, so Save writes the text to the file it came from.
bool WindowDemoHost::runDemo(const std::filesystem::path& file) {
    Workbench& window = window_;
    WindowParts& parts = window.parts_;
    window.setBusy(true);
    Session& session = *window.session_;
    bool succeeded = session.loadFile(file.string()) == 0;
    if (!succeeded)
        parts.statusLine->setText(toQString(session.diagnostic().message) + QStringLiteral(": ") +
                                  fromPath(file));
    // With unsaved changes in the editor the demo still builds and runs, but the text and the
    // current file stay as they are.
    const bool shown = succeeded && !parts.sourceEditor->document()->isModified();
    if (shown && window.readIntoEditor(fromPath(file))) window.currentFile_ = fromPath(file);
    window.editorHoldsBuild_ = shown;
    if (shown) window.rememberBuiltText();
    if (succeeded) {
        const int result = session.build();
        window.showListing();
        window.showBuildResult(result);
        succeeded = result == 0;
    }
    if (succeeded) {
        const int firstDebugLine = window.debug_->count();
        // Both starting points are read in statements of their own before the run: runMachine is
        // an argument of the call below, so checkDemo's body sees only the state after it.
        const bool startedBefore = session.target().programOutputStarted;
        checkDemo(file, firstDebugLine, startedBefore, window.runMachine());
    } else {
        demoResults_[file] = false;
    }
    window.setBusy(false);
    // True means that the demo loaded and built. A run that stopped or printed the wrong output
    // still returns true; its failure is kept in demoResults_.
    return succeeded;
}

// Compares what the run printed with the file beside the demo that has the extension .out, so
// "loops.x" is checked against "loops.out". Anything but a full match, a missing file included,
// counts as failed.
void WindowDemoHost::checkDemo(const std::filesystem::path& file, int firstDebugLine,
                               bool startedBefore, const RunResult& result) {
    Session& session = *window_.session_;
    const bool ended = result.status == kRunEnded;
    // True only when this run was the one that set the flag; after an earlier run had set it, this
    // is false.
    const bool wroteStartLine = !startedBefore && session.target().programOutputStarted;
    const std::vector<std::string> lines =
        programLines(*window_.debug_, firstDebugLine, wroteStartLine, ended);
    std::filesystem::path expectedPath = file;
    expectedPath.replace_extension(".out");
    const std::optional<std::vector<std::string>> expected = expectedLines(expectedPath);
    std::optional<std::size_t> difference;
    if (ended && expected) difference = firstDifference(lines, *expected);
    QString verdict;
    if (!ended)
        verdict = QStringLiteral("stopped");
    else if (!expected)
        verdict = QStringLiteral("no ") + fromPath(expectedPath.filename());
    else if (difference)
        verdict = QStringLiteral("differs at line %1").arg(*difference + 1);
    else
        verdict = QStringLiteral("ok");
    demoResults_[file] = verdict == QStringLiteral("ok");
    writeOutputLine(&session.target(),
                    fromQString(fromPath(file.filename()) + QStringLiteral(": ") + verdict));
}

// Results are kept by file, so without this the counts would include demos from an earlier test
// run.
void WindowDemoHost::testRunStarted() {
    demoResults_.clear();
}

void WindowDemoHost::testRunEnded(RunEnd end) {
    // A failed demo leaves its own error in the status line.
    if (end == RunEnd::Failed) return;
    const auto passed = std::count_if(demoResults_.begin(), demoResults_.end(),
                                      [](const auto& result) { return result.second; });
    // Each demo has one entry, true or false: five entries with three true give "3 passed, 2
    // failed". After a cancelled run, demos not reached have no entry and are in neither count.
    const auto failed = static_cast<std::ptrdiff_t>(demoResults_.size()) - passed;
    const QString counts = QStringLiteral("%1 passed, %2 failed").arg(passed).arg(failed);
    window_.parts_.statusLine->setText(
        end == RunEnd::Cancelled ? QStringLiteral("Test run cancelled: ") + counts : counts);
}

}  // namespace qz
