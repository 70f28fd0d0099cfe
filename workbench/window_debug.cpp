// The window's debugger: the Debug menu, the pause that waits in an event loop of its own while
// the window stays responsive, and the marks and views of a paused run.
#include <QAction>
#include <QEventLoop>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include "workbench/debug_panel.h"
#include "workbench/window.h"
#include "workbench/window_editor.h"
#include "workbench/window_output.h"
#include "workbench/window_text.h"

namespace qz {
namespace {

// The dock's width when it first appears.
constexpr int kDebugPanelWidth = 430;

}  // namespace

void Workbench::createDebugMenu() {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Debug"));
    auto add = [this, menu](const QString& text, const QKeySequence& keys,
                            void (Workbench::*command)()) {
        QAction* action = menu->addAction(text);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
        return action;
    };
    add(QStringLiteral("&Debug"), QKeySequence(Qt::SHIFT | Qt::Key_F5), &Workbench::debugCommand);
    // F5 belongs to Run, which goes on with a paused run; the menu only names the key.
    pausedActions_ = {
        add(QStringLiteral("&Continue\tF5"), QKeySequence(), &Workbench::continueCommand),
        add(QStringLiteral("Step &Over"), QKeySequence(Qt::Key_F10), &Workbench::stepOverCommand),
        add(QStringLiteral("Step &Into"), QKeySequence(Qt::Key_F11), &Workbench::stepIntoCommand),
        add(QStringLiteral("Step O&ut"), QKeySequence(Qt::SHIFT | Qt::Key_F11),
            &Workbench::stepOutCommand),
    };
    for (QAction* action : pausedActions_)
        action->setEnabled(false);
    menu->addSeparator();
    add(QStringLiteral("Toggle &Breakpoint"), QKeySequence(Qt::Key_F9),
        &Workbench::toggleBreakpointCommand);
}

// The dock is made by the first Debug: a window that never debugs lays out as before.
void Workbench::createDebugPanel() {
    debugPanel_ = new DebugPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, debugPanel_);
    debugPanel_->hide();
    debugPanel_->frameSelected = [this](int frame, std::uint32_t line) {
        if (!editorHoldsBuild_) return;
        // The innermost call is where the run stands; a caller's line gets a lighter mark.
        if (frame == 0)
            sourceEditor_->setExecutionLine(static_cast<int>(line));
        else
            sourceEditor_->setFrameLine(static_cast<int>(line));
    };
}

void Workbench::debugCommand() {
    if (busy_) return;
    const Text source = sourceToCompile(fromQString(sourceEditor_->document()->toRawText()));
    if (source.empty()) {
        statusLine_->setText(QStringLiteral("Nothing to debug: the editor is empty."));
        return;
    }
    // The marks and the views belong to the editor's text: a text not built yet is built first.
    if (!session_->hasProgram() || !editorHoldsBuild_ || source != builtEditorText_) {
        compileCommand();
        if (!session_->hasProgram()) return;
    }
    const bool firstDebug = debugPanel_ == nullptr;
    if (firstDebug) createDebugPanel();
    setBusy(true);
    debugging_ = true;
    takeBreakpoints();
    setStartAction(DebugAction::Continue);
    debugPanel_->clearRun();
    debugPanel_->show();
    // Room for a value beside its name; the user may drag the edge later.
    if (firstDebug) resizeDocks({debugPanel_}, {kDebugPanelWidth}, Qt::Horizontal);
    sourceEditor_->clearMark();
    // The marks of a paused run point into the text: it stays as built until the run ends.
    const bool wasReadOnly = sourceEditor_->isReadOnly();
    sourceEditor_->setReadOnly(true);
    runMachine(this);
    sourceEditor_->setReadOnly(wasReadOnly);
    debugging_ = false;
    sourceEditor_->setExecutionLine(0);
    debugPanel_->clearRun();
    setBusy(false);
}

void Workbench::continueCommand() {
    resume(DebugAction::Continue);
}

void Workbench::stepOverCommand() {
    resume(DebugAction::StepOver);
}

void Workbench::stepIntoCommand() {
    resume(DebugAction::StepInto);
}

void Workbench::stepOutCommand() {
    resume(DebugAction::StepOut);
}

void Workbench::toggleBreakpointCommand() {
    sourceEditor_->toggleBreakpoint(sourceEditor_->textCursor().blockNumber() + 1);
}

void Workbench::takeBreakpoints() {
    clearBreakpoints();
    const CodeImage* image = session_->image();
    if (image == nullptr) return;
    for (const int line : sourceEditor_->breakpoints())
        if (const std::uint32_t codeLine = firstCodeLine(*image, static_cast<std::uint32_t>(line)))
            setBreakpoint(codeLine);
}

DebugAction Workbench::pause(const DebugView& view) {
    // A stop the user asked for ends the run without holding it.
    if (view.reason() == PauseReason::Stopped && stopRequested_) return DebugAction::Continue;
    ++pauseCount_;
    showPause(view);
    // Whatever ends the loop other than a command (the application quitting) ends the run.
    resumeAction_ = DebugAction::Stop;
    QEventLoop loop;
    pauseLoop_ = &loop;
    for (QAction* action : pausedActions_)
        action->setEnabled(true);
    loop.exec();
    pauseLoop_ = nullptr;
    for (QAction* action : pausedActions_)
        action->setEnabled(false);
    debugPanel_->leavePause();
    sourceEditor_->setExecutionLine(0);
    if (resumeAction_ != DebugAction::Stop)
        statusLine_->setText(QStringLiteral("Running\u2026 (Escape stops)"));
    return resumeAction_;
}

void Workbench::showPause(const DebugView& view) {
    debugPanel_->show();
    debugPanel_->showPause(view);
    pages_->setCurrentWidget(editPage_);
    const auto line = static_cast<int>(view.line());
    if (editorHoldsBuild_) sourceEditor_->setExecutionLine(line);
    const QString place =
        QStringLiteral("line %1 (in %2)").arg(line).arg(toQString(view.frames().front().function));
    switch (view.reason()) {
        case PauseReason::Breakpoint:
            statusLine_->setText(QStringLiteral("Paused at ") + place +
                                 QStringLiteral(": breakpoint. F10 steps over, F11 steps into, "
                                                "Shift+F11 steps out, F5 continues."));
            break;
        case PauseReason::Step:
        case PauseReason::Watchpoint:
        case PauseReason::Interrupted:
        case PauseReason::HistoryStart:
        case PauseReason::OutOfScope:
            statusLine_->setText(QStringLiteral("Paused at ") + place +
                                 QStringLiteral(". F10 steps over, F11 steps into, Shift+F11 "
                                                "steps out, F5 continues."));
            break;
        case PauseReason::Stopped:
            statusLine_->setText(QStringLiteral("Stopped at ") + place + QStringLiteral(": ") +
                                 toQString(view.stopReason()) +
                                 QStringLiteral(". F5 or Escape ends the run."));
            break;
    }
}

void Workbench::resume(DebugAction action) {
    if (!paused()) return;
    resumeAction_ = action;
    pauseLoop_->quit();
}

}  // namespace qz
