// Source places in the window: a compile error and a run-time stop marked at their line and
// column, the Output list's lines leading back to them, and the code listing and the editor
// following each other.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "tests/window/window_fixture.h"
#include "workbench/window_editor.h"

namespace qz::test {
namespace {

// Drives a Workbench through its buttons, menu and commands, then reads the editor, the lists and
// the listing back through probe() to check that they agree on a place in the source. The usual
// path is that compile() fills the editor and clicks Compile, a run may follow, and a click on a
// list line or a cursor move must lead to the right line. Compiling and running are over when
// their calls return, so the checks follow directly. Messages and marks count lines from 1, while
// blockNumber() and positionInBlock() count from 0, hence the differences of one.
void compile(Workbench& window, const QString& program) {
    probe(window).sourceEditor().setPlainText(program);
    QTest::mouseClick(&probe(window).compileButton(), Qt::LeftButton);
}

// The listing page's block that shows instruction `index`.
QTextBlock listingBlockOf(Workbench& window, int index) {
    // The blank after the number is part of the match: instruction 1 looks for "1 ", which the
    // line of instruction 10 does not start with.
    const QString prefix = QString::number(index) + QLatin1Char(' ');
    bool code = false;
    for (QTextBlock block = probe(window).listingEditor().document()->firstBlock(); block.isValid();
         block = block.next()) {
        // Lines match only after the ";CODE" line, so a line further up that starts with the same
        // number is passed over. The test stands before the update of the flag, which leaves the
        // ";CODE" line itself out as well.
        if (code && block.text().startsWith(prefix)) return block;
        code = code || block.text() == QStringLiteral(";CODE");
    }
    // An invalid block means that the listing has no such instruction. Its text() is empty, so a
    // caller that uses the text without isValid() gets an empty line, not a crash.
    return {};
}

// The texts of the highlighted blocks, in the order lineHighlights() gives them. That order
// matters, because the result is compared as a list with lines gathered in instruction order.
QStringList highlightedListingLines(Workbench& window) {
    QStringList lines;
    for (const int number : probe(window).listingEditor().lineHighlights())
        lines << probe(window).listingEditor().document()->findBlockByNumber(number).text();
    return lines;
}

// Each test builds its own WindowFixture, so marks, breakpoints and settings of one test do not
// reach the next. A test that checks what is remembered opens a second Workbench on the first
// one's settings file.
class PlaceTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void aCompileErrorIsMarkedAtItsLineAndColumn() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        // Starting on page 0 gives the check of currentIndex() below its meaning: the failed
        // compile itself has to bring page 1, with the editor, to the front.
        probe(window).pages().setCurrentIndex(0);  // F7 pressed on the Debug page
        compile(window, QStringLiteral("x = 1;\ny = (2;\nprint(y);\n"));
        SourceEditor& editor = probe(window).sourceEditor();
        QCOMPARE(probe(window).pages().currentIndex(), 1);
        QCOMPARE(editor.mark(), LineMark::Error);
        QCOMPARE(editor.markedLine(), 2);
        // "Expecting ')', found SemiColon on line 2, col = 7": the cursor stands at column 7.
        QCOMPARE(editor.textCursor().blockNumber(), 1);
        // Column 7 counts from 1 and is the semicolon of "y = (2;", which is position 6 in its
        // block.
        QCOMPARE(editor.textCursor().positionInBlock(), 6);
        QCOMPARE(linesOf(probe(window).outputList()).last(),
                 QStringLiteral("Expecting ')', found SemiColon on line 2, col = 7"));
        // The line's background and the underline at the column.
        const QList<QTextEdit::ExtraSelection> marks = editor.extraSelections();
        QCOMPARE(marks.size(), 2);
        // Selection positions count from the start of the document, so the block's own position is
        // taken off to get the place within the line. The order counts too: the line's background
        // comes first, the underline second.
        QCOMPARE(marks[1].cursor.selectionStart() - marks[1].cursor.block().position(), 6);
        QCOMPARE(marks[1].format.underlineStyle(), QTextCharFormat::WaveUnderline);

        // Any change of the text takes the mark away; the closed parenthesis now matches.
        editor.textCursor().insertText(QStringLiteral(")"));
        QCOMPARE(editor.mark(), LineMark::None);
        // Other selections, such as those for the matched parentheses, may remain. What must be
        // gone is the wave underline.
        for (const QTextEdit::ExtraSelection& selection : editor.extraSelections())
            QVERIFY(selection.format.underlineStyle() != QTextCharFormat::WaveUnderline);
        // In "y = (2);" the opening parenthesis is at position 4 of the line and the new closing
        // one at 6, hence open + 2. The cursor now stands right after the closing one, and
        // matchedBraces() names that one first.
        const int open = editor.document()->findBlockByNumber(1).position() + 4;
        QCOMPARE(editor.matchedBraces(), (QList<int>{open + 2, open}));
    }

    // The cursor stands at the first character of the token the error is about, on line 1 as
    // on the others, though the message counts line 1's columns from 2 and names a word's last
    // letter.
    void aCompileErrorIsMarkedAtTheFirstCharacterOfItsToken() {
        // Columns here count from 1 and a tab counts as one character: in "\tabc def;" the tab is
        // column 1, "abc" takes 2 to 4, the blank 5, and "def" starts at 6. The cursor is then
        // expected at position 5.
        const struct {
            QString program;
            int line;
            int column;
        } cases[] = {
            {QStringLiteral("abc def;\n"), 1, 5},
            {QStringLiteral("x = 1;\n\tabc def;\n"), 2, 6},
        };
        for (const auto& item : cases) {
            WindowFixture fixture;
            Workbench& window = *fixture.window;
            compile(window, item.program);
            const SourceEditor& editor = probe(window).sourceEditor();
            QCOMPARE(editor.markedLine(), item.line);
            QCOMPARE(editor.textCursor().blockNumber(), item.line - 1);
            QCOMPARE(editor.textCursor().positionInBlock(), item.column - 1);
        }
    }

    void aStopIsMarkedAndItsOutputLineLeadsThere() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        compile(window, QStringLiteral("dim a(3);\ni = 5;\nprint(\"before\");\na(i) = 1;\n"));
        // Page 0 is chosen after compiling and before the run, so that the later check of
        // currentIndex() shows that the stop did not switch pages.
        probe(window).pages().setCurrentIndex(0);
        QTest::mouseClick(&probe(window).runButton(), Qt::LeftButton);
        QCOMPARE(linesOf(probe(window).outputList()).last(),
                 QStringLiteral("Run stopped: array index 5 outside 0..2 (line 4)"));
        QCOMPARE(probe(window).sourceEditor().mark(), LineMark::Stop);
        QCOMPARE(probe(window).sourceEditor().markedLine(), 4);
        QCOMPARE(probe(window).pages().currentIndex(), 0);  // the output stays in view

        // The Debug list ends with the stop, marked, after the program's output.
        QListWidget& debug = probe(window).debugList();
        QCOMPARE(linesOf(debug).mid(debug.count() - 2),
                 QStringList({QStringLiteral("before"),
                              QStringLiteral("Run stopped: array index 5 outside 0..2 (line 4)")}));
        QVERIFY(debug.item(debug.count() - 1)->font().bold());

        // A click on either stop line goes to the place.
        for (QListWidget* list : {&probe(window).outputList(), &debug}) {
            probe(window).pages().setCurrentIndex(0);
            // Page and cursor are put back before each click. Otherwise the second list would pass
            // on what the click in the first one left behind.
            probe(window).sourceEditor().goToLine(1);
            QListWidgetItem* stopLine = list->item(list->count() - 1);
            // visualItemRect() is in the coordinates of the viewport, so the click goes to the
            // viewport and not to the list widget around it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(stopLine).center());
            QCOMPARE(probe(window).pages().currentIndex(), 1);
            QCOMPARE(probe(window).sourceEditor().textCursor().blockNumber(), 3);
        }
    }

    void aCallersLineInTheDebugListLeadsToTheCall_data() {
        QTest::addColumn<bool>("debugged");
        QTest::newRow("run") << false;
        QTest::newRow("debugged") << true;
    }
    void aCallersLineInTheDebugListLeadsToTheCall() {
        QFETCH(bool, debugged);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        probe(window).sourceEditor().setPlainText(QStringLiteral(
            "declare inner(1);\ndeclare outer(1);\nfunc inner(v) {\n  return 1 / v;\n}"
            "\nfunc outer(v) {\n  return inner(v);\n}\nprint(outer(0));\n"));
        // A debugged stop pauses once and goes on to its end.
        QTimer watch;
        // debugCommand() does not return until the run has ended, so the test cannot continue the
        // program after that call. The timer does it from within, while the paused window handles
        // its events. In the "run" row the window is not expected to pause and the timer finds
        // nothing to do.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (window.paused()) window.continueCommand();
        });
        watch.start(5);
        if (debugged)
            window.debugCommand();
        else
            window.buildAndRunCommand();
        QListWidget& debug = probe(window).debugList();
        QCOMPARE(linesOf(debug).mid(debug.count() - 3),
                 QStringList({QStringLiteral("Run stopped: division by zero (line 4)"),
                              QStringLiteral("    called from outer (line 7)"),
                              QStringLiteral("    called from global code (line 9)")}));
        QCOMPARE(probe(window).sourceEditor().callerLines(), (QList<int>{7, 9}));
        // A debugged stop stays beside its marks, under the code, until the Debug page is shown.
        QCOMPARE(probe(window).pages().widget(1)->isAncestorOf(&debug), debugged);
        // Showing page 0 brings the Debug list back into that page if a debugged stop had moved
        // it. It also makes the later change to page 1 the work of the click.
        probe(window).pages().setCurrentIndex(0);
        QVERIFY(probe(window).pages().widget(0)->isAncestorOf(&debug));
        QTest::mouseClick(debug.viewport(), Qt::LeftButton, {},
                          debug.visualItemRect(debug.item(debug.count() - 2)).center());
        QCOMPARE(probe(window).pages().currentIndex(), 1);
        QCOMPARE(probe(window).sourceEditor().textCursor().blockNumber(), 6);
    }

    void warningsAreMarkedAtTheirPlacesUnlessTurnedOff() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        SourceEditor& editor = probe(window).sourceEditor();
        const QString program = QStringLiteral("x = 1;\ny = nosuch(2);\nprint(y);\n");
        compile(window, program);
        const QString text = QStringLiteral(
            "nosuch is no function and no array: nosuch(...) reads the variable nosuch");
        // A warning does not fail the build: the status line still reports success and adds the
        // count.
        QCOMPARE(probe(window).statusLine().text(),
                 QStringLiteral("Compiled without errors. 1 warning."));
        QCOMPARE(editor.warnings().size(), 1);
        QCOMPARE(editor.warnings().front().line, 2);
        QCOMPARE(editor.markerTip(2), QStringLiteral("Warning: ") + text);
        // The underline covers the word at the warning's column.
        bool underlined = false;
        for (const QTextEdit::ExtraSelection& selection : editor.extraSelections())
            underlined = underlined ||
                         (selection.format.underlineStyle() == QTextCharFormat::WaveUnderline &&
                          selection.cursor.selectedText() == QStringLiteral("nosuch"));
        QVERIFY(underlined);
        // The Output list's warning line leads to the place.
        QListWidget& output = probe(window).outputList();
        int row = -1;
        for (int index = 0; index < output.count(); ++index)
            if (output.item(index)->text().startsWith(QStringLiteral("Warning: "))) row = index;
        QVERIFY(row >= 0);
        editor.goToLine(1);
        QTest::mouseClick(output.viewport(), Qt::LeftButton, {},
                          output.visualItemRect(output.item(row)).center());
        QCOMPARE(editor.textCursor().blockNumber(), 1);

        // Turned off, a build shows none, and the next window remembers it.
        window.menuAction(QStringLiteral("Show Warnings"))->trigger();
        // Turning the setting off clears the warnings already shown, before any new build.
        QVERIFY(editor.warnings().isEmpty());
        // The earlier build's warning line may still be in the list. Checking from this row on
        // looks just at what the second build adds.
        const int lines = output.count();
        compile(window, program);
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Compiled without errors."));
        QVERIFY(editor.warnings().isEmpty());
        for (int index = lines; index < output.count(); ++index)
            QVERIFY(!output.item(index)->text().startsWith(QStringLiteral("Warning: ")));
        // The first window is closed before the second is created on the same settings file, so
        // the second one reads what the first left there. Session and menu item are both checked,
        // since they must agree.
        window.close();
        WorkbenchSettings settings;
        settings.dialogs = &fixture.dialogs;
        settings.settingsFile = QString::fromStdU16String(fixture.file("settings.ini").u16string());
        Workbench again(settings);
        QVERIFY(!again.session().showsWarnings());
        QVERIFY(!again.menuAction(QStringLiteral("Show Warnings"))->isChecked());
    }

    void theMemoryBudgetIsAWindowSetting() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        fixture.dialogs.memoryBudget = 1;
        window.menuAction(QStringLiteral("Memory Budget..."))->trigger();
        // The dialog's answer counts in units of 2^20 bytes: 1 becomes 1,048,576.
        QCOMPARE(window.session().memoryBudget(), std::size_t{1} << 20);
        compile(window, QStringLiteral("big$ = strrep(\"x\", 100000);\nl.o new list;\nwhile (1) {\n"
                                       "  l.add(big$);\n}\n"));
        QTest::mouseClick(&probe(window).runButton(), Qt::LeftButton);
        QCOMPARE(probe(window).statusLine().text(),
                 QStringLiteral("Run stopped: out of memory (line 4)"));
        // A cancelled question keeps the budget; the next window has it.
        fixture.dialogs.memoryBudget = -1;
        window.memoryBudgetCommand();
        QCOMPARE(window.session().memoryBudget(), std::size_t{1} << 20);
        window.close();
        WorkbenchSettings settings;
        settings.dialogs = &fixture.dialogs;
        settings.settingsFile = QString::fromStdU16String(fixture.file("settings.ini").u16string());
        Workbench again(settings);
        QCOMPARE(again.session().memoryBudget(), std::size_t{1} << 20);
    }

    void anErrorsMarkerDiffersFromABreakpointsAndSaysItsMessage() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        SourceEditor& editor = probe(window).sourceEditor();
        compile(window, QStringLiteral("x = 1;\ny = (2;\nprint(y);\n"));
        const QString message = QStringLiteral("Expecting ')', found SemiColon on line 2, col = 7");
        QCOMPARE(editor.markerTip(2), message);
        const int y = editor.cursorRect(QTextCursor(editor.document()->findBlockByNumber(1))).y();
        const auto lineImage = [&] {
            const QImage margin = editor.margin().grab().toImage();
            return margin.copy(0, y, margin.width(), editor.fontMetrics().height());
        };
        // Three pictures of the same strip are taken: error alone, error with breakpoint,
        // breakpoint alone. They must differ pairwise, so that neither marker hides the other or
        // looks like it.
        const QImage errorOnly = lineImage();
        // F9 on the error's line shows the breakpoint beside the error's marker.
        editor.toggleBreakpoint(2);
        const QImage both = lineImage();
        QVERIFY(both != errorOnly);
        QCOMPARE(editor.markerTip(2),
                 message + QStringLiteral("\nBreakpoint (F9 clears it, a right-click sets when it "
                                          "pauses)"));
        // Clearing the mark takes away the error and leaves the breakpoint, which gives the third
        // picture.
        editor.clearMark();
        const QImage breakpointOnly = lineImage();
        QVERIFY(breakpointOnly != both);
        QVERIFY(breakpointOnly != errorOnly);
    }

    void theListingAndTheEditorFollowEachOther() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        compile(window, QStringLiteral("x = 1;\ny = x + 2;\nprint(y);\n"));
        const CodeImage* image = window.session().image();
        QVERIFY(image != nullptr);

        // A code line of the listing selects the line its instruction came from.
        int onLineTwo = -1;
        for (std::size_t index = 0; index < image->code.size(); ++index)
            if (image->placeOf(index).line == 2 && onLineTwo < 0)
                onLineTwo = static_cast<int>(index);
        QVERIFY(onLineTwo >= 0);
        const QTextBlock block = listingBlockOf(window, onLineTwo);
        QVERIFY(block.isValid());
        probe(window).listingEditor().setTextCursor(QTextCursor(block));
        QCOMPARE(probe(window).sourceEditor().textCursor().selectedText(),
                 QStringLiteral("y = x + 2;"));

        // The cursor on a source line highlights exactly its instructions in the listing.
        QTextCursor cursor(probe(window).sourceEditor().document()->findBlockByNumber(2));
        probe(window).sourceEditor().setTextCursor(cursor);
        QStringList expected;
        for (std::size_t index = 0; index < image->code.size(); ++index)
            if (image->placeOf(index).line == 3)
                expected << listingBlockOf(window, static_cast<int>(index)).text();
        // Without this check, two empty lists would compare equal and the test would pass with
        // nothing highlighted.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(highlightedListingLines(window), expected);
    }
};

}  // namespace

// PlaceTests is local to this source file, so callers get it as a plain QObject and own it.
std::unique_ptr<QObject> makePlaceTests() {
    return std::make_unique<PlaceTests>();
}

}  // namespace qz::test

#include "places_test.moc"
