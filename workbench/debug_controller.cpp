// The window's debugging: a paused run waits in an event loop of its own while the window stays
// responsive; the dock, the editor's marks and the output beside the code show where it is.
#include "workbench/debug_controller.h"

#include <QAction>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "session/session.h"
#include "workbench/debug_panel.h"
#include "workbench/window_editor.h"
#include "workbench/window_output.h"
#include "workbench/window_parts.h"

namespace qz {
namespace {

// The dock's width beside the editor, and the columns the editor keeps beside it.
constexpr int kDockWidth = 360;
constexpr int kEditorColumns = 60;
// The dock's height below the editor, when it goes there.
constexpr int kDockHeight = 170;

}  // namespace

DebugController::DebugController(QMainWindow& window, WindowParts& parts, Session& session,
                                 const bool& stopRequested)
    : window_(window), parts_(parts), session_(session), stopRequested_(stopRequested) {}

void DebugController::setPausedActions(QList<QAction*> actions) {
    pausedActions_ = std::move(actions);
    for (QAction* action : pausedActions_)
        action->setEnabled(false);
}

void DebugController::placeDock() {
    DebugPanel& panel = *parts_.debugPanel;
    // The editor's 60 columns with its margin and scroll bar.
    const QFontMetrics metrics(parts_.sourceEditor->font());
    const int editorWidth = metrics.horizontalAdvance(QLatin1Char('x')) * kEditorColumns +
                            parts_.sourceEditor->lineNumberWidth() + 40;
    const int besideCode = parts_.columns->sizes().value(0) + editorWidth + kDockWidth;
    const Qt::DockWidgetArea area =
        window_.width() >= besideCode ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea;
    const bool moved = window_.dockWidgetArea(&panel) != area;
    if (moved) window_.addDockWidget(area, &panel);
    panel.setOrientation(area == Qt::RightDockWidgetArea ? Qt::Vertical : Qt::Horizontal);
    panel.show();
    if (!moved) return;
    if (area == Qt::RightDockWidgetArea)
        window_.resizeDocks({&panel}, {kDockWidth}, Qt::Horizontal);
    else
        window_.resizeDocks({&panel}, {kDockHeight}, Qt::Vertical);
}

void DebugController::debug(DebugAction start, const RunWith& run) {
    debugging_ = true;
    stopFrames_.clear();
    // Going back needs the run's history.
    setHistory(true);
    firstOutputLine_ = parts_.debugList->count();
    outputLinesAt_.clear();
    greyFrom_ = -1;
    takeBreakpoints();
    setStartAction(start);
    parts_.debugPanel->clearRun();
    placeDock();
    showOutputWithCode(true);
    SourceEditor& editor = *parts_.sourceEditor;
    editor.clearMark();
    // The marks of a paused run point into the text: it stays as built until the run ends.
    const bool wasReadOnly = editor.isReadOnly();
    editor.setReadOnly(true);
    run(*this);
    editor.setReadOnly(wasReadOnly);
    debugging_ = false;
    editor.setExecutionLine(0);
    parts_.debugPanel->clearRun();
    greyFrom(-1);
    if (stopFrames_.empty()) showOutputWithCode(false);
}

void DebugController::greyFutureOutput(const DebugView& view) {
    if (!view.inPast()) {
        outputLinesAt_[view.outputWrites()] = parts_.debugList->count();
        return greyFrom(-1);
    }
    // The nearest point at or before this one that a forward pause saw.
    const auto known = outputLinesAt_.upper_bound(view.outputWrites());
    greyFrom(known == outputLinesAt_.begin() ? firstOutputLine_ : std::prev(known)->second);
}

// Only the lines whose colour changes are touched: a long output stays quick to step through.
void DebugController::greyFrom(int row) {
    QListWidget& list = *parts_.debugList;
    const int count = list.count();
    const int wanted = row < 0 ? count : row;
    const int before = greyFrom_ < 0 ? count : greyFrom_;
    for (int line = std::max(firstOutputLine_, std::min(wanted, before)); line < count; ++line)
        list.item(line)->setData(Qt::ForegroundRole,
                                 line < wanted ? QVariant() : QVariant(QColor(Qt::gray)));
    greyFrom_ = row < 0 ? -1 : wanted;
}

void DebugController::showOutputWithCode(bool withCode) {
    QListWidget& list = *parts_.debugList;
    QWidget* home = withCode ? parts_.outputBesideCode : parts_.debugPage;
    if (list.parentWidget() != home) {
        list.setParent(home);
        home->layout()->addWidget(&list);
        list.show();
    }
    parts_.outputBesideCode->setVisible(withCode);
    parts_.outputAwayNote->setVisible(withCode);
    if (withCode) {
        // Room for a few lines of output; the rest stays with the code.
        const int total = parts_.editSplitter->height();
        const int output = std::max(total / 4, 4 * list.fontMetrics().height());
        parts_.editSplitter->setSizes({total - output, output});
    }
}

void DebugController::toggleBreakpoint() {
    SourceEditor& editor = *parts_.sourceEditor;
    editor.toggleBreakpoint(editor.textCursor().blockNumber() + 1);
}

void DebugController::breakpointsEdited() {
    if (debugging_) takeBreakpoints();
}

void DebugController::editBreakpoint(int line, WindowDialogs& dialogs) {
    SourceEditor& editor = *parts_.sourceEditor;
    const bool existed = editor.breakpoints().count(line) != 0;
    BreakpointOptions options = editor.breakpointOptions(line);
    if (!dialogs.askForBreakpointOptions(&window_, line, options)) return;
    if (!existed) editor.toggleBreakpoint(line);
    editor.setBreakpointOptions(line, options);
    breakpointsEdited();
}

void DebugController::takeBreakpoints() {
    clearBreakpoints();
    const CodeImage* image = session_.image();
    if (image == nullptr) return;
    const SourceEditor& editor = *parts_.sourceEditor;
    for (const int line : editor.breakpoints()) {
        const std::uint32_t codeLine = firstCodeLine(*image, static_cast<std::uint32_t>(line));
        if (codeLine == 0) continue;
        const BreakpointOptions options = editor.breakpointOptions(line);
        const int number = addBreakpoint(codeLine, fromQString(options.condition));
        // A hit count of n passes over the first n - 1 hits.
        if (options.hitCount > 1) breakpoint(number)->ignoreCount = options.hitCount - 1;
    }
    breakpointsChanged();
}

DebugAction DebugController::pause(const DebugView& view) {
    if (view.reason() == PauseReason::Stopped) stopFrames_ = view.frames();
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
    if (pausing) pausing(true);
    loop.exec();
    if (pausing) pausing(false);
    pauseLoop_ = nullptr;
    for (QAction* action : pausedActions_)
        action->setEnabled(false);
    parts_.debugPanel->leavePause();
    parts_.sourceEditor->setExecutionLine(0);
    if (resumeAction_ != DebugAction::Stop)
        parts_.statusLine->setText(QStringLiteral("Running\u2026 (Escape stops)"));
    return resumeAction_;
}

void DebugController::showPause(const DebugView& view) {
    parts_.debugPanel->show();
    parts_.debugPanel->showPause(view);
    greyFutureOutput(view);
    parts_.pages->setCurrentWidget(parts_.editPage);
    const auto line = static_cast<int>(view.line());
    if (editorHoldsBuild && editorHoldsBuild()) parts_.sourceEditor->setExecutionLine(line);
    const QString place =
        QStringLiteral("line %1 (in %2)").arg(line).arg(toQString(view.frames().front().function));
    QLabel& status = *parts_.statusLine;
    switch (view.reason()) {
        case PauseReason::Breakpoint:
            status.setText(QStringLiteral("Paused at ") + place +
                           QStringLiteral(": breakpoint. F10 steps over, F11 steps into, "
                                          "Shift+F11 steps out, F5 continues."));
            break;
        case PauseReason::Step:
        case PauseReason::Interrupted:
        case PauseReason::OutOfScope:
            status.setText(QStringLiteral("Paused at ") + place +
                           QStringLiteral(". F10 steps over, F11 steps into, Shift+F11 "
                                          "steps out, Ctrl+F11 steps back, F5 continues."));
            break;
        case PauseReason::Watchpoint:
            status.setText(QStringLiteral("Paused at ") + place + QStringLiteral(": watchpoint."));
            break;
        case PauseReason::HistoryStart:
            status.setText(QStringLiteral("Paused at ") + place +
                           QStringLiteral(": the oldest point the history keeps."));
            break;
        case PauseReason::Stopped:
            status.setText(QStringLiteral("Stopped at ") + place + QStringLiteral(": ") +
                           toQString(view.stopReason()) +
                           QStringLiteral(". F5 or Escape ends the run; Ctrl+F11 steps back."));
            break;
    }
    if (view.inPast())
        status.setText(status.text() +
                       QStringLiteral(" Gone back: the output after this point is grey."));
}

void DebugController::resume(DebugAction action) {
    if (!paused()) return;
    resumeAction_ = action;
    pauseLoop_->quit();
}

}  // namespace qz
