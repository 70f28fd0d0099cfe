// The window's debugging: a run that pauses in an event loop of its own while
// the window stays responsive, and the marks, views and output of a paused run.
#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <map>
#include <vector>

#include "machine/debugger.h"

class QAction;
class QEventLoop;
class QMainWindow;

namespace qz {

class Session;
class WindowDialogs;
struct WindowParts;

class DebugController : public QObject, public Debugger {
  public:
    // Runs the machine with the debugger attached; the window supplies it.
    using RunWith = std::function<void(Debugger&)>;

    DebugController(QMainWindow& window, WindowParts& parts, Session& session,
                    const bool& stopRequested);

    // The commands that only a paused run enables (Continue, Step Out).
    void setPausedActions(QList<QAction*> actions);
    // Debugs the last build, which the window has made from the editor's text: StepInto
    // pauses at the first line, Continue runs to the first breakpoint.
    void debug(DebugAction start, const RunWith& run);
    // Resumes a paused run; nothing when none is paused.
    void resume(DebugAction action);
    void toggleBreakpoint();
    // The editor's breakpoints changed: a debugged run holds at the new ones.
    void breakpointsEdited();
    // Asks when the breakpoint on line pauses (setting one there first).
    void editBreakpoint(int line, WindowDialogs& dialogs);
    // Where the dock goes: beside the editor when the editor keeps its 60 columns, else below.
    void placeDock();
    // The program's output under the code (while debugging, and after a debugged run that
    // stopped, so the stop shows beside its marks), or on its own page.
    void showOutputWithCode(bool withCode);
    // Greys the Debug list's lines the run has not printed yet at its point (after going back).
    void greyFutureOutput(const DebugView& view);
    // Lines from row on are grey, the ones before it not; -1 greys none.
    void greyFrom(int row);

    bool debugging() const { return debugging_; }
    bool paused() const { return pauseLoop_ != nullptr; }
    int pauseCount() const { return pauseCount_; }
    // The calls of the last debugged run that stopped, innermost first; empty when it did not.
    const std::vector<DebugFrame>& stopFrames() const { return stopFrames_; }
    // Whether the editor's text is the one built last; places of that build point into it.
    std::function<bool()> editorHoldsBuild;
    // Told when a pause begins (true) and ends (false): the run's clock leaves the pause out.
    std::function<void(bool paused)> pausing;

  private:
    DebugAction pause(const DebugView& view) override;
    void showPause(const DebugView& view);
    // The debugger's breakpoints become the editor's, each on the first line with code.
    void takeBreakpoints();

    QMainWindow& window_;
    WindowParts& parts_;
    Session& session_;
    const bool& stopRequested_;
    QList<QAction*> pausedActions_;  // enabled only while a run is paused
    QEventLoop* pauseLoop_ = nullptr;
    DebugAction resumeAction_ = DebugAction::Continue;
    bool debugging_ = false;
    int pauseCount_ = 0;
    std::vector<DebugFrame> stopFrames_;
    // The Debug list's line count at the run's start, and at each point the run paused at
    // going forward, by the program's writes done there: going back greys what came after.
    int firstOutputLine_ = 0;
    std::map<std::uint64_t, int> outputLinesAt_;
    int greyFrom_ = -1;  // the first grey line, or -1
};

}  // namespace qz
