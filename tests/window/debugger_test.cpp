// The window's debugger: breakpoints set by F9 and by a click in the margin, a run paused at
// them with the arrow on its line, the Variables tree and the Call stack, stepping, a stop
// inside a function, and continuing to the end.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

#include "tests/window/window_fixture.h"
#include "workbench/debug_panel.h"
#include "workbench/window_editor.h"

namespace qz::test {
namespace {

// Lines 1-14: a loop calling a recursive function.
const QString kProgram = QStringLiteral(
    "declare fib(1);\n"
    "total = 0;\n"
    "i = 0;\n"
    "while (i < 2) {\n"
    "  total = total + fib(i + 2);\n"
    "  i = i + 1;\n"
    "}\n"
    "print(\"total \", total);\n"
    "func fib(n) {\n"
    "  if (n < 2) {\n"
    "    return n;\n"
    "  }\n"
    "  return fib(n - 1) + fib(n - 2);\n"
    "}\n");

void putCursorOnLine(SourceEditor& editor, int line) {
    editor.setTextCursor(QTextCursor(editor.document()->findBlockByNumber(line - 1)));
}

// Runs each step at the next pause of the window's run, in order; a step ends by resuming
// the run (or lets the next command do it). Returns how many steps ran, once the run is over.
class PauseScript {
  public:
    // The script must exist before the command that starts the run, because that command returns
    // only when the run is over. The timer polls from inside the event processing the window does
    // while it is paused. The steps capture the test's locals by reference, so those locals are
    // declared before the script and outlive it.
    PauseScript(Workbench& window, std::vector<std::function<void()>> steps)
        : window_(window), steps_(std::move(steps)) {
        timer_.setInterval(5);
        // The lambda holds this, which stays valid because the timer is a member: its connection
        // goes when the script does, and a QTimer member also keeps the script from being copied
        // or moved.
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    // Counts a step from the moment it starts. The tests compare it first after the run, so that a
    // pause that did not come shows up as a wrong count rather than as untouched initial values.
    std::size_t done() const { return next_; }

  private:
    // Does nothing while the program runs, while the pause already handled still lasts, or once
    // the steps are used up. A pause beyond the last step is therefore not resumed by the script,
    // so the last step has to end the run or let it go on to its end without another pause.
    void poll() {
        if (!window_.paused() || window_.pauseCount() == seen_ || next_ >= steps_.size()) return;
        // The pause is marked as seen, and next_ moved on, before the step is called. A step may
        // process events itself, by a key click or by closing the window, and a poll at that time
        // must not take the same pause again.
        seen_ = window_.pauseCount();
        steps_[next_++]();
    }

    Workbench& window_;
    std::vector<std::function<void()>> steps_;
    QTimer timer_;
    // Zero is the count of a window that has not paused yet, so the first pause, which makes the
    // count differ, is taken as new.
    int seen_ = 0;
    std::size_t next_ = 0;
};

// The tree's rows under a top-level item as "name = value", children indented by two blanks.
QStringList rowsUnder(const QTreeWidgetItem* item, const QString& indent = QString()) {
    QStringList rows;
    // The item must not be null: callers hand over the result of topItem() directly, so the
    // section they name has to be in the tree at that pause.
    for (int index = 0; index < item->childCount(); ++index) {
        const QTreeWidgetItem* child = item->child(index);
        rows << indent + child->text(DebugPanel::kName) + QStringLiteral(" = ") +
                    child->text(DebugPanel::kValue);
        // The recursion puts a row's children right after it and one indent deeper. An array a
        // holding 0, 7, 0 gives "a = {0, 7, 0}" and then "  [0] = 0", "  [1] = 7", "  [2] = 0".
        rows << rowsUnder(child, indent + QStringLiteral("  "));
    }
    return rows;
}

// Finds a section by its exact title and returns null when there is none. The item belongs to the
// tree, so callers look it up afresh at each pause instead of keeping it from one to the next.
const QTreeWidgetItem* topItem(Workbench& window, const QString& text) {
    QTreeWidget& tree = probe(window).debugPanel().variables();
    for (int index = 0; index < tree.topLevelItemCount(); ++index)
        if (tree.topLevelItem(index)->text(0) == text) return tree.topLevelItem(index);
    return nullptr;
}

// Searches the direct children of the section only, so an element inside an array is not found by
// its name. A missing section and a missing variable both give null.
const QTreeWidgetItem* variable(Workbench& window, const QString& section, const QString& name) {
    const QTreeWidgetItem* top = topItem(window, section);
    for (int index = 0; top != nullptr && index < top->childCount(); ++index)
        if (top->child(index)->text(DebugPanel::kName) == name) return top->child(index);
    return nullptr;
}

// One text per call, the innermost call first and the global code last.
QStringList callStack(Workbench& window) {
    return linesOf(probe(window).debugPanel().callStack());
}

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test it is named after. Each test builds its own WindowFixture, so no breakpoint, text
// or pause count carries over from one to another.
class DebuggerTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void f9AndTheMarginSetAndClearBreakpoints() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.activateWindow();
        // Key clicks reach a window's shortcuts only while that window is active, and activation
        // takes effect some time after the request. Tests that press keys on the window wait for
        // it; those that call the commands directly need not.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        SourceEditor& editor = probe(window).sourceEditor();
        editor.setPlainText(kProgram);
        // F9 acts on the line that holds the cursor, so the cursor is placed first. The same key
        // on the same line then takes the breakpoint away again.
        putCursorOnLine(editor, 6);
        QTest::keyClick(&window, Qt::Key_F9);
        QCOMPARE(editor.breakpoints(), std::set<int>({6}));
        QVERIFY(!probe(window).debugPanel().isVisible());  // no dock before the first Debug
        QTest::keyClick(&window, Qt::Key_F9);
        QCOMPARE(editor.breakpoints(), std::set<int>());

        // A click in the margin beside line 11 sets its breakpoint; a second one clears it.
        probe(window).pages().setCurrentIndex(1);
        const QTextBlock block = editor.document()->findBlockByNumber(10);
        // The cursor's rectangle is in the coordinates of the editor's viewport. Its middle height
        // is used on the margin as well, which relies on the two being level with each other.
        const int y = editor.cursorRect(QTextCursor(block)).center().y();
        QTest::mouseClick(&editor.margin(), Qt::LeftButton, {}, QPoint(4, y));
        QCOMPARE(editor.breakpoints(), std::set<int>({11}));
        QTest::mouseClick(&editor.margin(), Qt::LeftButton, {}, QPoint(4, y));
        QCOMPARE(editor.breakpoints(), std::set<int>());
    }

    void aPausedRunShowsCodeVariablesAndOutputTogether_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("dockArea");
        // The expected dock area goes with the window size: the wide window has room beside the
        // editor, the small one only below it.
        QTest::newRow("1280x800: the dock beside the editor")
            << QSize(1280, 800) << int{Qt::RightDockWidgetArea};
        QTest::newRow("800x600: the dock below it")
            << QSize(800, 600) << int{Qt::BottomDockWidgetArea};
    }
    void aPausedRunShowsCodeVariablesAndOutputTogether() {
        QFETCH(QSize, size);
        QFETCH(int, dockArea);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const WindowProbe parts(window);
        window.resize(size);
        // A resize may be completed by the window system later, so the size is polled. The
        // measurements below would mean nothing at another size.
        QTRY_COMPARE(window.size(), size);
        QString program;
        for (int line = 1; line <= 40; ++line)
            program += QStringLiteral("print(\"line %1\");\n").arg(line);
        parts.sourceEditor().setPlainText(program);
        parts.sourceEditor().toggleBreakpoint(30);
        // The step only records, and the checks come after the run. A failing QVERIFY or QCOMPARE
        // returns from the function it is in; inside the step that would leave just the lambda,
        // skip the command that ends the run and keep it paused.
        int codeLines = 0, codeColumns = 0, outputLines = 0, variableRows = 0;
        int area = 0;
        bool outputWithCode = false, pausedLineShown = false;
        PauseScript script(
            window, {[&] {
                SourceEditor& editor = parts.sourceEditor();
                const QFontMetrics metrics(editor.font());
                // The division drops a partly visible line: a viewport 330 pixels high with lines
                // of 20 pixels counts as 16.
                codeLines = editor.viewport()->height() / metrics.lineSpacing();
                codeColumns =
                    editor.viewport()->width() / metrics.horizontalAdvance(QLatin1Char('x'));
                const QTextBlock paused = editor.document()->findBlockByNumber(29);
                const QRect place = editor.cursorRect(QTextCursor(paused));
                // The whole line has to lie inside the viewport. A top above 0 or a bottom past
                // the height means that it is cut off or scrolled away.
                pausedLineShown = place.top() >= 0 && place.bottom() <= editor.viewport()->height();
                QListWidget& output = parts.debugList();
                // Being visible is not enough: the list must also sit inside the page now shown,
                // which is what puts the output and the code on the screen together.
                outputWithCode =
                    output.isVisible() && parts.pages().currentWidget()->isAncestorOf(&output);
                outputLines = output.viewport()->height() / output.fontMetrics().lineSpacing();
                QTreeWidget& tree = parts.debugPanel().variables();
                // A hidden tree can still report a height, so it is counted as 0 rows and fails
                // the check for at least four.
                variableRows = tree.isVisible()
                                   ? tree.viewport()->height() / tree.fontMetrics().lineSpacing()
                                   : 0;
                area = window.dockWidgetArea(&parts.debugPanel());
                // Ends the run from within the pause, which lets the debugCommand() call below
                // return.
                window.stopCommand();
            }});
        // Returns when the run is over. The script's step has run inside this call, so its results
        // can be checked on the next lines.
        window.debugCommand();
        QCOMPARE(script.done(), std::size_t{1});
        QVERIFY2(codeLines >= 15, qPrintable(QString::number(codeLines)));
        QVERIFY(pausedLineShown);
        // Wherever the dock goes, the editor keeps its 60 columns.
        QVERIFY2(codeColumns >= 60, qPrintable(QString::number(codeColumns)));
        QVERIFY(outputWithCode);
        QVERIFY2(outputLines >= 3, qPrintable(QString::number(outputLines)));
        QVERIFY2(variableRows >= 4, qPrintable(QString::number(variableRows)));
        // The area was read during the pause, while the dock was in use.
        QCOMPARE(area, dockArea);
        // Once the run is over the output is back on its page.
        QVERIFY(parts.pages().widget(0)->isAncestorOf(&parts.debugList()));
    }

    void aStepWhileNothingRunsPausesAtTheFirstLine_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("F10") << int{Qt::Key_F10};
        QTest::newRow("F11") << int{Qt::Key_F11};
    }
    void aStepWhileNothingRunsPausesAtTheFirstLine() {
        QFETCH(int, key);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        probe(window).sourceEditor().setPlainText(kProgram);
        std::vector<int> lines;
        PauseScript script(window,
                           {[&] {
                                // Recorded before the key click, since F10 moves the run on from
                                // this line.
                                lines.push_back(probe(window).sourceEditor().executionLine());
                                QTest::keyClick(&window, Qt::Key_F10);
                            },
                            [&] {
                                lines.push_back(probe(window).sourceEditor().executionLine());
                                window.stopCommand();
                            }});
        // With nothing running, the key itself starts the run, and the click returns only once
        // that run has been stopped by the second step.
        QTest::keyClick(&window, static_cast<Qt::Key>(key));
        QCOMPARE(script.done(), std::size_t{2});
        // "declare" makes no code: the first line to run is line 2.
        QCOMPARE(lines, std::vector<int>({2, 3}));
    }

    void aBreakpointsConditionAndHitCountChooseItsPause_data() {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("hitCount");
        QTest::addColumn<QString>("firstPauseAt");
        // The breakpoint stands on the line that adds 1 to i, and the pause comes before that line
        // runs. Its passes therefore see i as 0, 1, 2, 3 and 4, and this condition first holds on
        // the fourth.
        QTest::newRow("a condition") << "i == 3" << 1 << "i = 3";
        // An empty condition lets each pass count, so the second pass is the one that pauses, with
        // i at 1.
        QTest::newRow("a hit count") << "" << 2 << "i = 1";
        // The hit count counts only the passes on which the condition holds. These are i = 1 and
        // then i = 2, so the second hit is at 2; counting all passes would have paused at 1.
        QTest::newRow("both") << "i > 0" << 2 << "i = 2";
    }
    void aBreakpointsConditionAndHitCountChooseItsPause() {
        QFETCH(QString, condition);
        QFETCH(int, hitCount);
        QFETCH(QString, firstPauseAt);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        SourceEditor& editor = probe(window).sourceEditor();
        editor.setPlainText(QStringLiteral("i = 0;\nwhile (i < 5) {\n  i = i + 1;\n}\n"));
        // A right-click beside line 3 sets a breakpoint there and asks when it pauses.
        fixture.dialogs.breakpointAnswer = BreakpointOptions{condition, hitCount};
        probe(window).pages().setCurrentIndex(1);
        const int y =
            editor.cursorRect(QTextCursor(editor.document()->findBlockByNumber(2))).center().y();
        // The event is built by hand because QTest has no call that makes a context menu event.
        // sendEvent() delivers it before returning, so the breakpoint and its options can be
        // checked at once.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(4, y),
                               editor.margin().mapToGlobal(QPoint(4, y)));
        QApplication::sendEvent(&editor.margin(), &menu);
        QCOMPARE(editor.breakpoints(), std::set<int>({3}));
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the comma between the two options would split the macro's argument.
        QCOMPARE(editor.breakpointOptions(3), (BreakpointOptions{condition, hitCount}));
        QVERIFY(editor.markerTip(3).startsWith(QStringLiteral("Breakpoint")));
        QStringList globals;
        PauseScript script(window, {[&] {
                               globals = rowsUnder(topItem(window, QStringLiteral("Globals")));
                               window.stopCommand();
                           }});
        window.debugCommand();
        QCOMPARE(script.done(), std::size_t{1});
        // The program has a single global, so the list is one row and tells on which pass the run
        // paused.
        QCOMPARE(globals, QStringList{firstPauseAt});
        // The options move with their line; a cancelled question keeps them.
        QTextCursor(editor.document()).insertText(QStringLiteral("// moved down\n"));
        QCOMPARE(editor.breakpointOptions(4), (BreakpointOptions{condition, hitCount}));
        // With no answer set, the fixture's dialog behaves as if the user had cancelled the
        // question.
        fixture.dialogs.breakpointAnswer.reset();
        QContextMenuEvent again(QContextMenuEvent::Mouse,
                                QPoint(4, y + editor.fontMetrics().lineSpacing()), QPoint());
        QApplication::sendEvent(&editor.margin(), &again);
        QCOMPARE(editor.breakpointOptions(4), (BreakpointOptions{condition, hitCount}));
    }

    void theWatchListShowsEachPausesValuesWithTheChangedOnesBold() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        probe(window).sourceEditor().setPlainText(kProgram);
        probe(window).sourceEditor().toggleBreakpoint(5);
        DebugPanel& panel = probe(window).debugPanel();
        // Typed before the run, the expressions wait for its first pause.
        for (const QString& expression :
             {QStringLiteral("total + 1"), QStringLiteral("i * 10"), QStringLiteral("nosuch")}) {
            // Return in the field adds the expression to the list, so the next one can be typed
            // into the same field.
            panel.watchField().setText(expression);
            QTest::keyClick(&panel.watchField(), Qt::Key_Return);
        }
        QCOMPARE(panel.watchExpressions().size(), 3);
        // Reads the list as it is when called, so the same lambda serves both pauses. The bold
        // mark is part of the text, which lets one comparison check a value and whether it is
        // shown as changed.
        const auto rows = [&] {
            QStringList shown;
            for (int row = 0; row < panel.watch().topLevelItemCount(); ++row) {
                const QTreeWidgetItem* item = panel.watch().topLevelItem(row);
                shown << item->text(0) + QStringLiteral(" = ") + item->text(1) +
                             (item->font(1).bold() ? QStringLiteral(" (bold)") : QString());
            }
            return shown;
        };
        QStringList first, second;
        PauseScript script(window, {[&] {
                                        first = rows();
                                        window.stepOverCommand();
                                    },
                                    [&] {
                                        second = rows();
                                        window.stopCommand();
                                    }});
        window.debugCommand();
        QCOMPARE(script.done(), std::size_t{2});
        QCOMPARE(first.mid(0, 2),
                 QStringList({QStringLiteral("total + 1 = 1"), QStringLiteral("i * 10 = 0")}));
        // The prefix "nosuch = " has 9 characters, so a longer text means that something is shown
        // in place of a value. Its wording is left open, which is why the other comparisons take
        // only the first two rows.
        QVERIFY2(first[2].startsWith(QStringLiteral("nosuch = ")) && first[2].size() > 9,
                 qPrintable(first[2]));
        QCOMPARE(second.mid(0, 2), QStringList({QStringLiteral("total + 1 = 2 (bold)"),
                                                QStringLiteral("i * 10 = 0")}));
        // The expressions stay for the next run; Delete removes one.
        panel.watch().setCurrentItem(panel.watch().topLevelItem(2));
        panel.watch().setFocus();
        // Rows count from 0, so this is "nosuch". The row is removed through the panel's own
        // method, not by a key press.
        panel.removeWatch(2);
        QCOMPARE(panel.watchExpressions(),
                 QStringList({QStringLiteral("total + 1"), QStringLiteral("i * 10")}));
    }

    void aValueEditedWhilePausedChangesTheRun() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        probe(window).sourceEditor().setPlainText(kProgram);
        probe(window).sourceEditor().toggleBreakpoint(5);
        QString refusal;
        bool editable = false;
        PauseScript script(
            window, {[&] {
                // variable() returns a pointer to const since the other tests only read. The item
                // itself is not const, so the cast is allowed and setText() can stand in for the
                // tree's editor.
                QTreeWidgetItem* i = const_cast<QTreeWidgetItem*>(
                    variable(window, QStringLiteral("Globals"), QStringLiteral("i")));
                editable = (i->flags() & Qt::ItemIsEditable) != 0;
                // What the tree's editor does when a new value is typed.
                i->setText(DebugPanel::kValue, QStringLiteral("1 +"));
                // "1 +" is an unfinished expression and must be refused. The message is kept now,
                // because the edit that follows and the end of the run may write to the same
                // status line.
                refusal = probe(window).statusLine().text();
                // Looked up again, so that the test does not depend on the old item outliving the
                // first edit.
                i = const_cast<QTreeWidgetItem*>(
                    variable(window, QStringLiteral("Globals"), QStringLiteral("i")));
                i->setText(DebugPanel::kValue, QStringLiteral("1"));
                probe(window).sourceEditor().toggleBreakpoint(5);  // off: on to the end
                window.continueCommand();
            }});
        window.debugCommand();
        QCOMPARE(script.done(), std::size_t{1});
        QVERIFY(editable);
        // The refusal names the variable; the reason after the colon is not fixed here.
        QVERIFY2(refusal.startsWith(QStringLiteral("Cannot set i: ")), qPrintable(refusal));
        // With i set from 0 to 1 the loop runs once more only: fib(3) = 2.
        QCOMPARE(programOutput(window), QStringList({QStringLiteral("total 2")}));
    }

    void goingBackRestoresTheRunAndGreysTheOutputAfterIt_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("backAtLine");
        QTest::addColumn<QString>("backAtI");
        QTest::newRow("Step Back (Ctrl+F11)")
            << int{Qt::Key_F11} << int{Qt::ControlModifier} << 3 << "i = 1";
        QTest::newRow("Reverse Continue (Ctrl+Shift+F5)")
            << int{Qt::Key_F5} << int{Qt::ControlModifier | Qt::ShiftModifier} << 4 << "i = 0";
    }
    void goingBackRestoresTheRunAndGreysTheOutputAfterIt() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, backAtLine);
        QFETCH(QString, backAtI);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        SourceEditor& editor = probe(window).sourceEditor();
        editor.setPlainText(
            QStringLiteral("i = 0;\nwhile (i < 3) {\n  print(\"step \", i);\n  i = i + 1;\n}\n"));
        editor.toggleBreakpoint(4);
        QListWidget& output = probe(window).debugList();
        // Collects the lines whose text colour is exactly Qt::gray, in the order of the list.
        const auto greyed = [&] {
            QStringList lines;
            for (int row = 0; row < output.count(); ++row)
                if (output.item(row)->foreground().color() == QColor(Qt::gray))
                    lines << output.item(row)->text();
            return lines;
        };
        int line = 0;
        QStringList globals, grey;
        bool backEnabled = false;
        PauseScript script(
            window, {[&] {
                         backEnabled = window.menuAction(QStringLiteral("Step Back"))->isEnabled();
                         QTest::keyClick(&window, Qt::Key_F5);
                     },
                     [&] {
                         // Going back has to count as a new pause. If pauseCount() stayed the
                         // same, the script would take it for the one already handled and the
                         // third step would not run.
                         QTest::keyClick(&window, static_cast<Qt::Key>(key),
                                         Qt::KeyboardModifiers(modifiers));
                     },
                     [&] {
                         line = editor.executionLine();
                         globals = rowsUnder(topItem(window, QStringLiteral("Globals")));
                         // Read before F5: running forward again reaches the print a second time
                         // and takes the grey away.
                         grey = greyed();
                         editor.toggleBreakpoint(4);  // off: on to the end
                         QTest::keyClick(&window, Qt::Key_F5);
                     }});
        window.debugCommand();
        QCOMPARE(script.done(), std::size_t{3});
        QVERIFY(backEnabled);
        QCOMPARE(line, backAtLine);
        QCOMPARE(globals, QStringList{backAtI});
        QCOMPARE(grey, QStringList{QStringLiteral("step 1")});
        // Forward again the run prints nothing twice, and nothing stays grey.
        QCOMPARE(programOutput(window),
                 QStringList({QStringLiteral("step 0"), QStringLiteral("step 1"),
                              QStringLiteral("step 2")}));
        QVERIFY(greyed().isEmpty());
        // After the run there is nothing to step back through, so the action is off again.
        QVERIFY(!window.menuAction(QStringLiteral("Step Back"))->isEnabled());
    }

    void debugWithoutBreakpointsRunsToTheEnd() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        probe(window).sourceEditor().setPlainText(kProgram);
        window.debugCommand();
        // Without a breakpoint the debug command behaves like a plain run, and no script is needed
        // to resume it.
        QCOMPARE(window.pauseCount(), 0);
        // The loop adds fib(2) = 1 for i = 0 and fib(3) = 2 for i = 1, which makes 3.
        QCOMPARE(programOutput(window), QStringList({QStringLiteral("total 3")}));
    }

    void breakpointsMoveWithTheirLinesAndGoWithALoadedFile() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        SourceEditor& editor = probe(window).sourceEditor();
        editor.setPlainText(kProgram);
        // One breakpoint above the edits to come, one on a line that will be removed and one
        // below: each should fare differently.
        for (const int line : {2, 5, 11})
            editor.toggleBreakpoint(line);
        // Two lines typed at the end of line 3 move the breakpoints below it down by two.
        QTextCursor cursor(editor.document()->findBlockByNumber(2));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral("\nj = 0;\nk = 0;"));
        QCOMPARE(editor.breakpoints(), std::set<int>({2, 7, 13}));
        // Removing lines 5 to 8 (k = 0, the loop's head, the line with the breakpoint and the
        // one after it) takes that breakpoint away and moves the last one up by four.
        cursor = QTextCursor(editor.document()->findBlockByNumber(3));
        cursor.movePosition(QTextCursor::EndOfBlock);
        QTextCursor end(editor.document()->findBlockByNumber(7));
        end.movePosition(QTextCursor::EndOfBlock);
        // KeepAnchor leaves the other end of the selection where the cursor was; a plain move
        // would select nothing.
        cursor.setPosition(end.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        QCOMPARE(editor.breakpoints(), std::set<int>({2, 9}));
        QCOMPARE(editor.document()->findBlockByNumber(8).text(), QStringLiteral("    return n;"));

        writeAll(fixture.file("other.qz"), "print(1);\r\n");
        // The path goes through UTF-16, the form QString uses, so its characters do not depend on
        // the system's narrow encoding.
        window.openFile(QString::fromStdU16String(fixture.file("other.qz").u16string()));
        QCOMPARE(editor.breakpoints(), std::set<int>());
    }

    void aRunPausesAtItsBreakpointAndSteps() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        SourceEditor& editor = probe(window).sourceEditor();
        editor.setPlainText(kProgram);
        putCursorOnLine(editor, 5);
        QTest::keyClick(&window, Qt::Key_F9);

        QStringList globalsAtFirstPause, globalsAfterStep;
        int arrowLine = 0, lineAfterStep = 0;
        // The bold flags start as true so that the check that i is not bold can pass only if the
        // second step really ran and looked at it.
        bool dockShown = false, stepsEnabled = false, totalBold = true, iBold = true;
        QStringList stackAtFirstPause;
        QString totalRepresentations;
        PauseScript script(
            window,
            {[&] {
                 arrowLine = editor.executionLine();
                 dockShown = probe(window).debugPanel().isVisible();
                 stepsEnabled = window.menuAction(QStringLiteral("Step Over"))->isEnabled();
                 globalsAtFirstPause = rowsUnder(topItem(window, QStringLiteral("Globals")));
                 stackAtFirstPause = callStack(window);
                 QTest::keyClick(&window, Qt::Key_F10);
             },
             [&] {
                 lineAfterStep = editor.executionLine();
                 globalsAfterStep = rowsUnder(topItem(window, QStringLiteral("Globals")));
                 const QTreeWidgetItem* total =
                     variable(window, QStringLiteral("Globals"), QStringLiteral("total"));
                 const QTreeWidgetItem* i =
                     variable(window, QStringLiteral("Globals"), QStringLiteral("i"));
                 // A missing variable counts as not bold, which makes the check on total fail
                 // cleanly instead of following a null pointer.
                 totalBold = total != nullptr && total->font(DebugPanel::kValue).bold();
                 iBold = i != nullptr && i->font(DebugPanel::kValue).bold();
                 if (total != nullptr)
                     totalRepresentations = total->text(DebugPanel::kInteger) + QLatin1Char('|') +
                                            total->text(DebugPanel::kFloat) + QLatin1Char('|') +
                                            total->text(DebugPanel::kText);
                 QTest::keyClick(&window, Qt::Key_F5);  // on to the breakpoint's next pass
             },
             [&] { QTest::keyClick(&window, Qt::Key_F5); }});
        // Shift+F5 starts the debug run by key, and the click returns when the run has ended. The
        // breakpoint is met for i = 0 and i = 1, with the F10 pause between them, which makes
        // three pauses.
        QTest::keyClick(&window, Qt::Key_F5, Qt::ShiftModifier);

        QCOMPARE(script.done(), std::size_t{3});
        QCOMPARE(arrowLine, 5);
        QVERIFY(dockShown);
        QVERIFY(stepsEnabled);
        QCOMPARE(globalsAtFirstPause,
                 QStringList({QStringLiteral("total = 0"), QStringLiteral("i = 0")}));
        QCOMPARE(stackAtFirstPause, QStringList({QStringLiteral("global code  (line 5)")}));
        QCOMPARE(lineAfterStep, 6);
        QCOMPARE(globalsAfterStep,
                 QStringList({QStringLiteral("total = 1"), QStringLiteral("i = 0")}));
        // Only total was changed by the step, so it alone is bold.
        QVERIFY(totalBold);
        QVERIFY(!iBold);
        // The sum stored the integer only; the text is still the copied literal's.
        QCOMPARE(totalRepresentations, QStringLiteral("1|0|0"));

        // Continued to the end: the output is there and nothing of the pause is left.
        QCOMPARE(programOutput(window), QStringList({QStringLiteral("total 3")}));
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Run ended."));
        QVERIFY(!window.debugging());
        QCOMPARE(editor.executionLine(), 0);
        QCOMPARE(probe(window).debugPanel().callStack().count(), 0);
        QVERIFY(!window.menuAction(QStringLiteral("Step Out"))->isEnabled());
        QVERIFY(probe(window).runButton().isEnabled());
    }

    void theCallStackShowsEachCallsLocalsAndLine() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        SourceEditor& editor = probe(window).sourceEditor();
        editor.setPlainText(kProgram);
        editor.toggleBreakpoint(11);  // return n: first in fib(1), called by fib(2)

        QStringList stack, innermostLocals, callerLocals;
        int callerLine = 0, arrowLine = 0;
        PauseScript script(
            window, {[&] {
                stack = callStack(window);
                // The arrow and the innermost locals are read before the click below, which turns
                // the views to another call.
                arrowLine = editor.executionLine();
                innermostLocals = rowsUnder(topItem(window, QStringLiteral("Locals of fib")));
                QListWidget& calls = probe(window).debugPanel().callStack();
                // Item 1 is the caller, since the innermost call is item 0. The click goes to the
                // viewport because that is the widget which receives an item view's mouse events,
                // and visualItemRect() is in its coordinates.
                QTest::mouseClick(calls.viewport(), Qt::LeftButton, {},
                                  calls.visualItemRect(calls.item(1)).center());
                // Both calls are of fib, so the section's title is the same before and after the
                // click and only the value of n tells them apart.
                callerLocals = rowsUnder(topItem(window, QStringLiteral("Locals of fib")));
                callerLine = editor.frameLine();
                window.stopCommand();
            }});
        window.debugCommand();

        QCOMPARE(script.done(), std::size_t{1});
        QCOMPARE(stack,
                 QStringList({QStringLiteral("fib  (line 11)"), QStringLiteral("fib  (line 13)"),
                              QStringLiteral("global code  (line 5)")}));
        QCOMPARE(arrowLine, 11);
        QCOMPARE(innermostLocals, QStringList({QStringLiteral("n = 1")}));
        QCOMPARE(callerLocals, QStringList({QStringLiteral("n = 2")}));
        QCOMPARE(callerLine, 13);
        // Stopped by the user, the run still names its calls.
        QListWidget& output = probe(window).outputList();
        // Only the last three lines are compared: the stop itself and one line for each call still
        // open.
        QCOMPARE(linesOf(output).mid(output.count() - 3),
                 QStringList({QStringLiteral("Run stopped: stopped by the user (line 11)"),
                              QStringLiteral("    called from fib (line 13)"),
                              QStringLiteral("    called from global code (line 5)")}));
    }

    void aStopInsideAFunctionPausesWithTheViewsFilled() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        probe(window).sourceEditor().setPlainText(
            QStringLiteral("declare half(1);\n"
                           "func half(v) {\n"
                           "  d = 0;\n"
                           "  return v / d;\n"
                           "}\n"
                           "dim a(3);\n"
                           "a(1) = 7;\n"
                           "r = half(8);\n"));
        QString status;
        QStringList locals, globals, stack;
        int arrowLine = 0;
        // No breakpoint is set here. The pause comes from the division by zero itself, which holds
        // the run so that its state can be looked at.
        PauseScript script(window, {[&] {
                               status = probe(window).statusLine().text();
                               arrowLine = probe(window).sourceEditor().executionLine();
                               locals =
                                   rowsUnder(topItem(window, QStringLiteral("Locals of half")));
                               globals = rowsUnder(topItem(window, QStringLiteral("Globals")));
                               stack = callStack(window);
                               // The failed statement cannot be carried on from, so continuing
                               // ends the run, as the status text says.
                               window.continueCommand();
                           }});
        window.debugCommand();

        QCOMPARE(script.done(), std::size_t{1});
        QCOMPARE(status, QStringLiteral("Stopped at line 4 (in half): division by zero. F5 or "
                                        "Escape ends the run; Ctrl+F11 steps back."));
        QCOMPARE(arrowLine, 4);
        QCOMPARE(locals, QStringList({QStringLiteral("v = 8"), QStringLiteral("d = 0")}));
        // Array indexes start at 0, so a(1) = 7 fills the second of three elements. r is still 0
        // because the call that would give it a value never returned.
        QCOMPARE(globals, QStringList({QStringLiteral("a = {0, 7, 0}"), QStringLiteral("  [0] = 0"),
                                       QStringLiteral("  [1] = 7"), QStringLiteral("  [2] = 0"),
                                       QStringLiteral("r = 0")}));
        QCOMPARE(stack, QStringList({QStringLiteral("half  (line 4)"),
                                     QStringLiteral("global code  (line 8)")}));
        // The stop and its caller close both lists; the editor marks both lines.
        const QStringList chain = {QStringLiteral("Run stopped: division by zero (line 4)"),
                                   QStringLiteral("    called from global code (line 8)")};
        // The list may hold other lines before these, so only its last two are compared.
        QCOMPARE(linesOf(probe(window).outputList()).mid(probe(window).outputList().count() - 2),
                 chain);
        QCOMPARE(linesOf(probe(window).debugList()).mid(probe(window).debugList().count() - 2),
                 chain);
        // Checked after the run has ended: the marks on the failing line and on its caller stay in
        // the editor once the arrow's work is done.
        QCOMPARE(probe(window).sourceEditor().mark(), LineMark::Stop);
        QCOMPARE(probe(window).sourceEditor().markedLine(), 4);
        QCOMPARE(probe(window).sourceEditor().callerLines(), QList<int>{8});
        QCOMPARE(probe(window).sourceEditor().markerTip(4), QStringLiteral("division by zero"));
    }

    void breakpointsChangedWhilePausedHoldTheRestOfTheRun() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        SourceEditor& editor = probe(window).sourceEditor();
        editor.setPlainText(kProgram);
        editor.toggleBreakpoint(5);
        std::vector<int> lines;
        bool readOnly = false;
        PauseScript script(window, {[&] {
                                        lines.push_back(editor.executionLine());
                                        // Breakpoints can still be changed while the text is
                                        // read-only, which the key clicks below depend on.
                                        readOnly = editor.isReadOnly();
                                        // Line 5 off and line 11 on, both by F9.
                                        QTest::keyClick(&window, Qt::Key_F9);
                                        putCursorOnLine(editor, 11);
                                        QTest::keyClick(&window, Qt::Key_F9);
                                        window.continueCommand();
                                    },
                                    [&] {
                                        lines.push_back(editor.executionLine());
                                        window.stopCommand();
                                    }});
        window.debugCommand();
        QCOMPARE(script.done(), std::size_t{2});
        QCOMPARE(lines, std::vector<int>({5, 11}));
        // The text the marks point into cannot change under a paused run.
        QVERIFY(readOnly);
        QVERIFY(!editor.isReadOnly());
        // Changes made during the pause remain in the editor after the run.
        QCOMPARE(editor.breakpoints(), std::set<int>({11}));
    }

    void closingWhilePausedStopsTheRunFirst() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        probe(window).sourceEditor().setPlainText(kProgram);
        // A modified text could make the window ask about saving when it closes; here only the
        // paused run should stand in the way.
        probe(window).sourceEditor().document()->setModified(false);
        probe(window).sourceEditor().toggleBreakpoint(6);
        // The step does not resume the run. Closing has to stop it, or debugCommand() would not
        // return.
        PauseScript script(window, {[&] { window.close(); }});
        window.debugCommand();
        QCOMPARE(script.done(), std::size_t{1});
        QCOMPARE(linesOf(probe(window).outputList()).last(),
                 QStringLiteral("Run stopped: stopped by the user (line 6)"));
        // Polled, because the window may go away only after the stopped run has returned.
        QTRY_VERIFY(!window.isVisible());
    }

    void debugBuildsAChangedTextAndCommandsWaitWhilePaused() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        SourceEditor& editor = probe(window).sourceEditor();
        editor.setPlainText(QStringLiteral("x = 1;\nprint(x);\n"));
        // Builds the first text, so that an outdated build exists when the debug command comes.
        QTest::mouseClick(&probe(window).compileButton(), Qt::LeftButton);
        typeText(editor, QStringLiteral("y = 2;\ny = y * 3;\nprint(y);\n"));
        editor.toggleBreakpoint(3);
        bool compileOff = false;
        QStringList globals;
        PauseScript script(window, {[&] {
                               compileOff = !probe(window).compileButton().isEnabled();
                               // Commands other than the debugger's wait for the run.
                               window.compileCommand();
                               // Read after the compile command, so it also shows that the pause
                               // and its variables are still there: y is 2 * 3 = 6 and has not
                               // been printed yet.
                               globals = rowsUnder(topItem(window, QStringLiteral("Globals")));
                               window.continueCommand();
                           }});
        window.debugCommand();
        QCOMPARE(script.done(), std::size_t{1});
        QVERIFY(compileOff);
        QCOMPARE(globals, QStringList({QStringLiteral("y = 6")}));
        QCOMPARE(programOutput(window), QStringList({QStringLiteral("6")}));
    }
};

}  // namespace

// The class is in the unnamed namespace, so other sources can get at the tests only through this
// function. The caller owns the object. The moc output is included at the end because a class with
// Q_OBJECT defined in a source file needs it after its definition.
std::unique_ptr<QObject> makeDebuggerTests() {
    return std::make_unique<DebuggerTests>();
}

}  // namespace qz::test

#include "debugger_test.moc"
