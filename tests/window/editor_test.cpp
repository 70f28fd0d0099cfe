// The code editor: completion of keywords and built-ins with call tips from the vocabulary's
// table, brace matching, the find and replace bar, and the listing page's line numbers and
// current line.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QWheelEvent>

#include "language/vocabulary.h"
#include "tests/window/window_fixture.h"
#include "workbench/window_editor.h"

namespace qz::test {
namespace {

// Drives the code editor inside a real window with simulated keys, clicks and menu actions, then
// checks the resulting text, cursor, status line and fonts. Each test builds its own
// WindowFixture, so no window is shared between tests, and reaches the window's parts through
// probe. A failed QVERIFY or QCOMPARE leaves the function at once, so later steps can rely on
// earlier ones. Functions ending in _data fill the rows that Qt Test feeds to the function of the
// same name. The word helper reads the completer's whole model, not just the matches for a typed
// prefix.
QStringList completionWords(SourceEditor& editor) {
    QStringList words;
    const QAbstractItemModel* model = editor.completer()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        words << model->index(row, 0).data().toString();
    return words;
}

// Qt Test finds the tests through the meta-object, so a new one has to be declared under Q_SLOTS
// to run. Q_OBJECT inside a .cpp file is also why editor_test.moc is included at the end.
class EditorTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void completesBuiltinsWithTheirArgumentLists() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        SourceEditor& editor = probe(window).sourceEditor();
        probe(window).pages().setCurrentIndex(1);
        window.activateWindow();
        // Activation is asynchronous, and the editor gets keyboard focus only in an active window,
        // so the test waits here before it types.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        editor.setFocus();
        // Every built-in and keyword of the vocabulary is offered.
        const QStringList words = completionWords(editor);
        // Walking the vocabulary's own table means a built-in added there is checked here without
        // touching this test.
        for (const BuiltinEntry& builtin : kBuiltins)
            QVERIFY(words.contains(QString::fromStdU16String(std::u16string(builtin.name))));
        QVERIFY(words.contains(QStringLiteral("while")));

        QTest::keyClicks(&editor, QStringLiteral("s$ = capi"));
        QVERIFY(editor.completer()->popup()->isVisible());
        QCOMPARE(editor.completer()->currentCompletion(), QStringLiteral("capitalize"));
        // The key goes to the popup, not the editor, because an open popup is what receives the
        // keyboard. Accepting the entry replaces the typed "capi" and adds the opening bracket,
        // which brings up the call tip.
        QTest::keyClick(editor.completer()->popup(), Qt::Key_Return);
        QCOMPARE(editor.toPlainText(), QStringLiteral("s$ = capitalize("));
        QCOMPARE(editor.callTip(), QStringLiteral("capitalize(s [, mode])"));

        // Typing the "(" after a built-in's name shows its tip too; two letters offer nothing.
        editor.setPlainText(QString());
        QTest::keyClicks(&editor, QStringLiteral("t$ = mi"));
        QVERIFY(!editor.completer()->popup()->isVisible());
        QTest::keyClicks(&editor, QStringLiteral("d("));
        QCOMPARE(editor.callTip(), QStringLiteral("mid(s, start [, count])"));
    }

    // The result holds the positions of the opening and the closing brace, in that order, or is
    // empty when the cursor touches no brace. The brace may stand on either side of the cursor.
    void matchesBraces() {
        WindowFixture fixture;
        SourceEditor& editor = probe(*fixture.window).sourceEditor();
        editor.setPlainText(QStringLiteral("while (a(1) > 0) {\n  x = 1;\n}\n"));
        QTextCursor cursor(editor.document());
        cursor.setPosition(6);  // before the "(" of the condition
        editor.setTextCursor(cursor);
        // The inner pair of a(1) sits at 8 and 10, so a search that ignored nesting would stop at
        // 10 instead of 15.
        QCOMPARE(editor.matchedBraces(), (QList<int>{6, 15}));
        cursor.setPosition(18);  // after the "{"
        editor.setTextCursor(cursor);
        // Cursor 18 is just past the "{" at 17; its partner opens the third line at 28.
        QCOMPARE(editor.matchedBraces(), (QList<int>{17, 28}));
        // Position 2 is inside the word "while", with no brace on either side.
        cursor.setPosition(2);
        editor.setTextCursor(cursor);
        QVERIFY(editor.matchedBraces().isEmpty());
    }

    // The text holds "count" four times: once in each of the first two lines and twice in the
    // third. The steps below count on that number and on the cursor starting at the top after
    // setPlainText.
    void findsAndReplaces() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        SourceEditor& editor = probe(window).sourceEditor();
        editor.setPlainText(QStringLiteral("count = 1;\nprint(count);\ncount = count + 1;\n"));
        window.menuAction(QStringLiteral("Find..."))->trigger();
        QVERIFY(probe(window).findBar().isVisible());
        // Find also switches to the source page, whichever page was open.
        QCOMPARE(probe(window).pages().currentIndex(), 1);
        probe(window).findField().setText(QStringLiteral("count"));
        QTest::keyClick(&probe(window).findField(), Qt::Key_Return);
        QCOMPARE(editor.textCursor().selectionStart(), 0);
        window.menuAction(QStringLiteral("Find Next"))->trigger();
        // Block numbers start at 0, so this is the match inside print(count). Three more steps
        // visit the two matches of the third line and then wrap to position 0.
        QCOMPARE(editor.textCursor().blockNumber(), 1);
        // Past the last one the search starts again at the top.
        for (int step = 0; step < 3; ++step)
            window.menuAction(QStringLiteral("Find Next"))->trigger();
        QCOMPARE(editor.textCursor().selectionStart(), 0);
        probe(window).findField().setText(QStringLiteral("nothing"));
        window.menuAction(QStringLiteral("Find Next"))->trigger();
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Not found: nothing"));

        window.menuAction(QStringLiteral("Replace..."))->trigger();
        probe(window).findField().setText(QStringLiteral("count"));
        probe(window).replaceField().setText(QStringLiteral("n"));
        QCOMPARE(editor.replaceAll(QStringLiteral("count"), QStringLiteral("n")), 4);
        QCOMPARE(editor.toPlainText(), QStringLiteral("n = 1;\nprint(n);\nn = n + 1;\n"));
        // A single undo has to bring back all four words, so replaceAll must group its changes
        // into one edit block.
        editor.undo();  // one edit
        QCOMPARE(editor.toPlainText(),
                 QStringLiteral("count = 1;\nprint(count);\ncount = count + 1;\n"));

        window.stopCommand();  // Escape with nothing running closes the bar
        QVERIFY(!probe(window).findBar().isVisible());
    }

    // Each row gives the text before, the keys typed at its end and the text expected after. One
    // level is four spaces, or one tab where the line is indented with tabs.
    void enterKeepsTheIndentAndBracesMoveIt_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("keeps the indent") << "    x = 1;"
                                          << "\n"
                                          << "    x = 1;\n    ";
        QTest::newRow("one level more after {") << "while (i) {"
                                                << "\n"
                                                << "while (i) {\n    ";
        // The new level is added to the line's own indent: 2 + 4 = 6 spaces.
        QTest::newRow("nested {") << "  if (a) {"
                                  << "\n"
                                  << "  if (a) {\n      ";
        // Return first indents the new line by four spaces; the "}" then removes them, since
        // nothing but blanks stands before it.
        QTest::newRow("} takes a level away") << "while (i) {"
                                              << "\n}"
                                              << "while (i) {\n}";
        // Here the brace follows other text on its line, so the indent must not move.
        QTest::newRow("} after text stays") << "    x = 1;"
                                            << " }"
                                            << "    x = 1; }";
        QTest::newRow("tabs stay tabs") << "\ty = 2;"
                                        << "\n"
                                        << "\ty = 2;\n\t";
        // Return copies both tabs and the "}" drops one, leaving a single tab.
        QTest::newRow("} takes a tab away") << "\t\tz;"
                                            << "\n}"
                                            << "\t\tz;\n\t}";
    }
    void enterKeepsTheIndentAndBracesMoveIt() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        WindowFixture fixture;
        SourceEditor& editor = probe(*fixture.window).sourceEditor();
        editor.setPlainText(before);
        editor.moveCursor(QTextCursor::End);
        // Keys are sent one by one because the indenting reacts to typing; inserting the string
        // whole would pass it by. A newline has to be sent as the Return key.
        for (const QChar character : typed) {
            if (character == QLatin1Char('\n'))
                QTest::keyClick(&editor, Qt::Key_Return);
            else
                QTest::keyClicks(&editor, QString(character));
        }
        QCOMPARE(editor.toPlainText(), after);
        // The new line and its indent are one step to undo.
        if (typed == QStringLiteral("\n")) {
            // setPlainText cleared the undo history, so this undo can only take back what was
            // typed. Rows that also type a brace are left out, as they hold more than one
            // keystroke.
            editor.undo();
            QCOMPARE(editor.toPlainText(), before);
        }
    }

    void findAndReplaceMatchCaseAndWholeWords_data() {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("count");
        const QString text = QStringLiteral("i = 0;\nwhile (I < 3) { print(i); i++; }\n");
        // The six matches are the four lone letters, counting the capital I, plus the "i" inside
        // "while" and the one inside "print". Whole words drops the last two, leaving 4, and
        // matching case then drops the capital, leaving 3.
        QTest::newRow("neither: print and while break")
            << false << false << QStringLiteral("n = 0;\nwhnle (n < 3) { prnnt(n); n++; }\n") << 6;
        QTest::newRow("whole words")
            << false << true << QStringLiteral("n = 0;\nwhile (n < 3) { print(n); n++; }\n") << 4;
        QTest::newRow("whole words, case as typed")
            << true << true << QStringLiteral("n = 0;\nwhile (I < 3) { print(n); n++; }\n") << 3;
    }
    void findAndReplaceMatchCaseAndWholeWords() {
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(QString, result);
        QFETCH(int, count);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const WindowProbe parts(window);
        parts.sourceEditor().setPlainText(
            QStringLiteral("i = 0;\nwhile (I < 3) { print(i); i++; }\n"));
        window.showFindBar(true);
        parts.findField().setText(QStringLiteral("i"));
        parts.replaceField().setText(QStringLiteral("n"));
        parts.matchCase().setChecked(matchCase);
        parts.wholeWord().setChecked(wholeWord);
        // The button is looked up by its caption, so renaming it breaks this test. Clicking it,
        // rather than calling the editor, makes the options of the bar take part.
        QPushButton* replaceAll = nullptr;
        for (QPushButton* button : parts.findBar().findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Replace All")) replaceAll = button;
        QVERIFY(replaceAll != nullptr);
        replaceAll->click();
        QCOMPARE(parts.sourceEditor().toPlainText(), result);
        QCOMPARE(parts.statusLine().text(), QStringLiteral("Replaced %1").arg(count));
        // Find Next with the same options finds only what Replace All would have replaced.
        parts.sourceEditor().undo();
        parts.sourceEditor().moveCursor(QTextCursor::Start);
        window.findNextCommand();
        window.findNextCommand();
        const QTextCursor found = parts.sourceEditor().textCursor();
        QCOMPARE(found.selectedText().compare(QStringLiteral("i"), Qt::CaseInsensitive), 0);
        if (wholeWord) QCOMPARE(found.blockNumber(), 1);
    }

    void theFindBarIsNeverClipped() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.resize(800, 600);
        window.showFindBar(true);
        QWidget& bar = probe(window).findBar();
        QTRY_VERIFY(bar.isVisible());
        // The layout settles only as events are handled, so the height is polled instead of being
        // read once.
        QTRY_VERIFY(bar.height() >= bar.sizeHint().height());
        QVERIFY(bar.width() >= bar.sizeHint().width());
        const QRect page = probe(window).pages().currentWidget()->rect();
        // The bar's geometry is relative to its parent, so it is shifted by the parent's origin
        // within the page before the two rectangles are compared.
        QVERIFY(page.contains(bar.geometry().translated(
            bar.parentWidget()->mapTo(probe(window).pages().currentWidget(), QPoint()))));
    }

    void redoGoToLineZoomAndTheCursorsPlace() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const WindowProbe parts(window);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        SourceEditor& editor = parts.sourceEditor();
        editor.setFocus();
        QTest::keyClicks(&editor, QStringLiteral("x = 1;"));
        // The whole typed statement merges into one undo step, so one Ctrl+Z empties the editor.
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor.toPlainText(), QString());
        QTest::keyClick(&editor, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(editor.toPlainText(), QStringLiteral("x = 1;"));

        editor.setPlainText(QStringLiteral("a = 1;\nb = 2;\n  c = 3;\n"));
        fixture.dialogs.lineToGoTo = 3;
        QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(editor.textCursor().blockNumber(), 2);
        QTest::keyClick(&editor, Qt::Key_Right);
        QCOMPARE(parts.cursorPlace().text(), QStringLiteral("Line 3, Col 2"));

        const int points = editor.font().pointSize();
        QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
        // Ctrl with "=" zooms in as well, the key that carries "+" on many keyboards. Each press
        // is one point, and the listing follows the editor.
        QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(editor.font().pointSize(), points + 2);
        QCOMPARE(parts.listingEditor().font().pointSize(), points + 2);
        QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(editor.font().pointSize(), points + 1);
        // An angle delta of 120 is one notch of a usual wheel. The event goes to the viewport,
        // where a scroll area receives its wheel events.
        QWheelEvent wheel(QPointF(10, 10), editor.viewport()->mapToGlobal(QPointF(10, 10)),
                          QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor.viewport(), &wheel);
        QCOMPARE(editor.font().pointSize(), points + 2);
        window.close();
        // The size stays for the next window; Ctrl+0 goes back to the start.
        WorkbenchSettings settings;
        settings.dialogs = &fixture.dialogs;
        settings.settingsFile = QString::fromStdU16String(fixture.file("settings.ini").u16string());
        // The second window reads the same settings file and borrows the fixture's dialogs; it is
        // declared after the fixture, so it is destroyed first.
        Workbench again(settings);
        QCOMPARE(probe(again).sourceEditor().font().pointSize(), points + 2);
        again.zoomResetCommand();
        QCOMPARE(probe(again).sourceEditor().font().pointSize(), points);
    }

    void theListingHasLineNumbersAndACurrentLine() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        probe(window).sourceEditor().setPlainText(QStringLiteral("x = 1;\nprint(x);\n"));
        // The listing is filled by compiling, so this click has to come before the checks on it.
        QTest::mouseClick(&probe(window).compileButton(), Qt::LeftButton);
        SourceEditor& listing = probe(window).listingEditor();
        QVERIFY(listing.isReadOnly());
        QVERIFY(listing.lineNumberWidth() > 0);
        // Block 3 is the fourth line, so the compiled listing must have at least four.
        listing.setTextCursor(QTextCursor(listing.document()->findBlockByNumber(3)));
        bool current = false;
        // The current line is drawn as one of the extra selections, and others may be present, so
        // the loop looks for one on that block.
        for (const QTextEdit::ExtraSelection& selection : listing.extraSelections())
            current = current || selection.cursor.blockNumber() == 3;
        QVERIFY(current);
    }
};

}  // namespace

// The class is local to this file, so main gets it through this factory and owns the result.
std::unique_ptr<QObject> makeEditorTests() {
    return std::make_unique<EditorTests>();
}

}  // namespace qz::test

#include "editor_test.moc"
