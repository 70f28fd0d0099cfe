// The window's layout and its commands, driven through its buttons and keys: Compile, Run, Stop,
// Save, Load, File+Compile, Exit and the start-up example.
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "tests/window/window_fixture.h"
#include "workbench/window_editor.h"

namespace qz::test {
namespace {

// The trailing space inside "Hello from " matters: print puts its arguments side by side, so the
// run shows "Hello from QZLang" on one line.
const QString kGreeting = QStringLiteral("name$ = \"QZLang\";\nprint(\"Hello from \", name$);\n");

// Replaces the whole text at once. The tests about unsaved changes put their text in with typeText
// instead, and others set the document's modified flag by hand where it matters.
void setEditorText(Workbench& window, const QString& text) {
    probe(window).sourceEditor().setPlainText(text);
}

// Lines come back separated by a plain "\n" whatever ending the file had, so expected texts here
// are written with "\n" even for files holding "\r\n".
QString editorText(Workbench& window) {
    return probe(window).sourceEditor().toPlainText();
}

// The click is delivered before this returns, and so is the command it starts. A click on Run
// therefore comes back only when the program has ended or stopped, which is why tests that
// interrupt a run set their timer first.
void click(QPushButton& button) {
    QTest::mouseClick(&button, Qt::LeftButton);
}

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Tests that need a window build their own WindowFixture, so no text,
// build or dialog answer passes from one to the next. Q_OBJECT in a .cpp file is what makes the
// .moc include at the end necessary.
class CommandTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void placesEveryChild() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const WindowProbe parts(window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Compiler"));
        // Pairs each button with its exact caption; the comparison is case-sensitive, so "EXIT"
        // and "Exit" differ.
        const struct {
            QPushButton* button;
            const char* caption;
        } buttons[] = {
            {&parts.exitButton(), "EXIT"},
            {&parts.runButton(), "Run"},
            {&parts.fileCompileButton(), "File+Compile"},
            {&parts.testButton(), "Test"},
            {&parts.saveButton(), "SAVE"},
            {&parts.loadButton(), "LOAD"},
            {&parts.compileButton(), "Compile"},
        };
        for (const auto& expected : buttons)
            QCOMPARE(expected.button->text(), QString::fromLatin1(expected.caption));
        // Stop shows only while a program runs; stopsARunawayProgram checks the other half of this
        // rule.
        QVERIFY(!parts.stopButton().isVisible());
        // The left column holds the buttons above the Output list; the pages are beside it.
        QCOMPARE(parts.columns().count(), 2);
        // The list may sit at any depth inside the left column, whereas the right column must be
        // the pages widget itself.
        QVERIFY(parts.columns().widget(0)->isAncestorOf(&parts.outputList()));
        QCOMPARE(parts.columns().widget(1), &parts.pages());
        // geometry() is relative to the parent, so the comparison means something only while these
        // buttons and the list share one. The strict "<" rules out even one shared row of pixels.
        for (QPushButton* button : {&parts.exitButton(), &parts.runButton(),
                                    &parts.fileCompileButton(), &parts.testButton()})
            QVERIFY(button->geometry().bottom() < parts.outputList().geometry().top());
        // The order is part of the contract: index 1 is the Edit page, which the check of the
        // current page relies on.
        QCOMPARE(parts.pages().count(), 3);
        QCOMPARE(parts.pages().tabText(0), QStringLiteral("Debug"));
        QCOMPARE(parts.pages().tabText(1), QStringLiteral("Edit"));
        QCOMPARE(parts.pages().tabText(2), QStringLiteral("ASM"));
        // The window opens on the program text.
        QCOMPARE(parts.pages().currentIndex(), 1);
        QVERIFY(parts.sourceEditor().lineWrapMode() == QPlainTextEdit::WidgetWidth);
        QVERIFY(parts.listingEditor().lineWrapMode() == QPlainTextEdit::WidgetWidth);
    }

    // The middle row is four fifths of the screen: 1920 gives 1536 and 1080 gives 864. In the
    // first row the width follows suit, 1280 to 1024, but the height is 650 where four fifths of
    // 800 would be 640, so a lower bound takes over. In the last row four fifths would be 640x480,
    // and the window gets the whole screen instead, never more than it.
    void theFirstWindowTakesMostOfItsScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::newRow("1280x800") << QSize(1280, 800) << QSize(1024, 650);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(1536, 864);
        QTest::newRow("800x600: all of it") << QSize(800, 600) << QSize(800, 600);
    }
    // startSize is a static calculation from the screen size, so these rows need neither a window
    // nor a real screen of that size.
    void theFirstWindowTakesMostOfItsScreen() {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QCOMPARE(Workbench::startSize(screen), window);
    }

    // The first two rows ask for sizes the window must take exactly; the last asks for less than
    // the minimum and checks only that the minimum holds.
    void theEditorTakesTheRoom_data() {
        QTest::addColumn<QSize>("requested");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("800x600") << QSize(800, 600);
        QTest::newRow("too small snaps back") << QSize(100, 100);
    }
    void theEditorTakesTheRoom() {
        QFETCH(QSize, requested);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const WindowProbe parts(window);
        // Read before the resize, so that the final comparison shows the column kept its width
        // through it.
        const int leftColumn = parts.columns().sizes().front();
        window.resize(requested);
        // Retried because the new size and the layout that follows it may arrive through the event
        // loop after resize() has returned.
        QTRY_VERIFY(parts.client().width() >= Workbench::kMinimumWidth &&
                    parts.client().height() >= Workbench::kMinimumHeight);
        // The 100x100 row ends here: the window has grown back to its minimum, so it can't equal
        // the requested size below.
        if (requested.width() < Workbench::kMinimumWidth) return;
        QTRY_COMPARE(window.size(), requested);
        // Beside the left column the editor has the page's whole width, and its height but
        // for the row of buttons above it.
        const QWidget& editor = parts.sourceEditor();
        // The 10 pixels allow for frames and margins, and the 80 below for the row of buttons. The
        // width is retried because the inner layout can settle later than the window's own size.
        QTRY_VERIFY(editor.width() >= parts.pages().width() - 10);
        QVERIFY(editor.height() >= parts.pages().height() - 80);
        // The pages take what the window gains or loses; the left column keeps its width.
        QCOMPARE(parts.columns().sizes().front(), leftColumn);
        QVERIFY(leftColumn >= 190);
    }

    // Closes one window and opens another on the same settings file, so the sizes can reach the
    // second only by having been stored.
    void splitterSizesAreRemembered() {
        WindowFixture fixture;
        const WindowProbe parts(*fixture.window);
        fixture.window->resize(1000, 700);
        parts.columns().setSizes({260, 740});
        // The sizes are read back rather than taken as 260 and 740, since a splitter fits what it
        // is given to the room it has and to its children's minimum sizes.
        const QList<int> sizes = parts.columns().sizes();
        // Must come before the second window is built, because the sizes have to be in the
        // settings by the time it reads them.
        fixture.window->close();
        WorkbenchSettings settings;
        settings.demos.examplesFolder = fixture.examples();
        settings.dialogs = &fixture.dialogs;
        settings.settingsFile = QString::fromStdU16String(fixture.file("settings.ini").u16string());
        // This window borrows the fixture's dialogs by pointer. Being declared after the fixture,
        // it is destroyed first, so the pointer stays valid for its whole life.
        Workbench again(settings);
        again.show();
        QTRY_COMPARE(probe(again).columns().sizes(), sizes);
    }

    void compileAndRunFillThePanes() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, kGreeting);
        click(probe(window).compileButton());
        // The build's lines are framed by --START-- and --END--. Only the end has a fixed place,
        // the last line; the start is just looked for, as other lines may come before it.
        const QStringList output = linesOf(probe(window).outputList());
        QVERIFY(output.contains(QStringLiteral("--START--")));
        QCOMPARE(output.last(), QStringLiteral("--END--"));
        QVERIFY(probe(window).listingEditor().toPlainText().startsWith(QStringLiteral(";DATA\n")));
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Compiled without errors."));

        click(probe(window).runButton());
        QCOMPARE(linesOf(probe(window).outputList()).last(), QStringLiteral("VM Ended."));
        const QStringList debug = linesOf(probe(window).debugList());
        // Looked for anywhere in the list, because the program's output isn't the last thing
        // there: the "Runtime: " line closes it. On failure the whole list is printed, joined by
        // "|".
        QVERIFY2(debug.contains(QStringLiteral("Hello from QZLang")), qPrintable(debug.join('|')));
        QVERIFY(debug.last().startsWith(QStringLiteral("Runtime: ")));
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Run ended."));
        // The editor's text was handed over, not consumed.
        QCOMPARE(editorText(window), kGreeting);
    }

    void aLineCommentEndsAtItsLine() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        // If the comment ran past its line it would swallow x = 41 and the print would not give 41
        // + 1 = 42, so the output tells more than a clean compile would. The last line also has no
        // line end.
        setEditorText(window, QStringLiteral("// first line\nx = 41;\nprint(x + 1);"));
        click(probe(window).compileButton());
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Compiled without errors."));
        click(probe(window).runButton());
        QVERIFY(linesOf(probe(window).debugList()).contains(QStringLiteral("42")));
    }

    void blankEditorCompilesNothing() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, kGreeting);
        // A first build fills the list and the listing, so that the blank compile has something it
        // could wrongly replace or add to.
        click(probe(window).compileButton());
        const QStringList output = linesOf(probe(window).outputList());
        const QString listing = probe(window).listingEditor().toPlainText();
        // Five blanks count as no text at all; the Compile after this must leave both panes
        // exactly as they were.
        setEditorText(window, QStringLiteral("     "));
        click(probe(window).compileButton());
        QCOMPARE(linesOf(probe(window).outputList()), output);
        QCOMPARE(probe(window).listingEditor().toPlainText(), listing);
    }

    void aDiagnosticMovesTheCursorToItsLine() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("x = 1;\ny = 2;\ns = \"open\n"));
        click(probe(window).compileButton());
        QVERIFY2(
            probe(window).statusLine().text().startsWith(QStringLiteral("Error 7: EOL in string on "
                                                                        "line 3")),
            qPrintable(probe(window).statusLine().text()));
        QCOMPARE(probe(window).sourceEditor().textCursor().blockNumber(), 2);
    }

    void runBuildsAChangedTextFirst() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("print(\"version A\");\n"));
        click(probe(window).compileButton());
        setEditorText(window, QStringLiteral("print(\"version B\");\n"));
        // No Compile is clicked in between: Run itself has to notice that the text differs from
        // the one last built, or "version A" would be printed again.
        click(probe(window).runButton());
        QVERIFY(programOutput(window).endsWith(QStringLiteral("version B")));
        QVERIFY2(probe(window).statusLine().text().startsWith(
                     QStringLiteral("Compiled the changed text")),
                 qPrintable(probe(window).statusLine().text()));

        // Unchanged, Run runs the last build; a changed text that fails stops at its error.
        click(probe(window).runButton());
        // "Run ended." in place of "Compiled the changed text" is the sign that this second Run
        // did not build again.
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Run ended."));
        setEditorText(window, QStringLiteral("print(\"version C\"\n"));
        // Taken just before the failing Run. If the output is still the same afterwards, neither
        // the broken text nor the earlier "version B" build has run.
        const QStringList before = programOutput(window);
        click(probe(window).runButton());
        QCOMPARE(programOutput(window), before);
        QVERIFY(probe(window).statusLine().text().startsWith(QStringLiteral("Error ")));

        // An emptied editor runs nothing, not the last build.
        setEditorText(window, QString());
        click(probe(window).runButton());
        QCOMPARE(programOutput(window), before);
        QCOMPARE(probe(window).statusLine().text(),
                 QStringLiteral("Nothing to run: the editor is empty."));
    }

    void aStoppedRunsLastLineDoesNotRunIntoTheNext() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("i = 0;\nwhile (1) { print(\"line \", i); i++; }\n"));
        click(probe(window).compileButton());
        // Set before Run is clicked, since that click does not return while the endless loop goes
        // on; the timer fires from the events handled during the run.
        QTimer::singleShot(100, &window, [&] { window.stopCommand(); });
        click(probe(window).runButton());
        setEditorText(window, QStringLiteral("print(\"Welcome\");\n"));
        click(probe(window).runButton());
        const QStringList lines = programOutput(window);
        QCOMPARE(lines.last(), QStringLiteral("Welcome"));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QStringLiteral("Welcome")) || line == QStringLiteral("Welcome"),
                     qPrintable(line));
        // The stopped run's unfinished line is kept as a line of its own.
        QVERIFY(lines.at(lines.size() - 2).startsWith(QStringLiteral("line ")));
    }

    // Here the comment is closed by the end of the text, not by a line end, so the compiler must
    // accept either.
    void aCommentOnTheLastLineCompiles() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("x = 1;\nprint(x); // no line end after this"));
        click(probe(window).compileButton());
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Compiled without errors."));
    }

    // No Compile comes first and no text is put in the editor. The refusal has to appear both as
    // the last Output line and in the status line.
    void runWithoutABuildStops() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        click(probe(window).runButton());
        QCOMPARE(linesOf(probe(window).outputList()).last(),
                 QStringLiteral("Run stopped: no compiled program"));
        QCOMPARE(probe(window).statusLine().text(),
                 QStringLiteral("Run stopped: no compiled program"));
    }

    void keysCompileAndRun() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.activateWindow();
        // Shortcuts reach a window only while it is active, and activation is up to the window
        // system, so the keys must wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        setEditorText(window, kGreeting);
        // The key goes to the window, not to a button: F7 has to do what the Compile button does,
        // and F5 what Run does.
        QTest::keyClick(&window, Qt::Key_F7);
        QVERIFY(linesOf(probe(window).outputList()).contains(QStringLiteral("--END--")));
        QTest::keyClick(&window, Qt::Key_F5);
        QCOMPARE(linesOf(probe(window).outputList()).last(), QStringLiteral("VM Ended."));
    }

    void stopsARunawayProgram_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Stop button") << false;
        QTest::newRow("Escape") << true;
    }
    // Runs an endless loop and stops it from inside the run, once by the button and once by
    // Escape; both ways must end in the same message and the same state of the buttons.
    void stopsARunawayProgram() {
        QFETCH(bool, byKey);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QString program = QStringLiteral("i = 0;\nwhile (i >= 0) {\n  i++;\n}\n");
        setEditorText(window, program);
        click(probe(window).compileButton());
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Compiled without errors."));

        // The timer's callback only records what it sees, and the checks come after the run. A
        // failing QVERIFY inside the lambda would merely return from it before the stop was sent,
        // and the loop would go on.
        bool sawRun = false;
        bool commandsOff = false;
        // By 100 ms the run is expected to be under way. The state is recorded before the stop is
        // sent, as stopping turns the commands back on and hides the Stop button.
        QTimer::singleShot(100, &window, [&] {
            sawRun = window.running() && probe(window).stopButton().isVisible();
            commandsOff = !probe(window).compileButton().isEnabled() &&
                          !probe(window).exitButton().isEnabled() &&
                          !probe(window).loadButton().isEnabled() &&
                          !probe(window).testButton().isEnabled();
            if (byKey)
                QTest::keyClick(&window, Qt::Key_Escape);
            else
                click(probe(window).stopButton());
        });
        // Blocks until the callback above has stopped the program; the lines after it see the
        // window at rest again.
        click(probe(window).runButton());
        QVERIFY(sawRun);
        QVERIFY(commandsOff);
        // The loop runs on lines 2 and 3; the stop names the one it was on.
        const QString stopLine = linesOf(probe(window).outputList()).last();
        QVERIFY2(stopLine == QStringLiteral("Run stopped: stopped by the user (line 2)") ||
                     stopLine == QStringLiteral("Run stopped: stopped by the user (line 3)"),
                 qPrintable(stopLine));
        QVERIFY(!window.running());
        QVERIFY(probe(window).runButton().isVisible() && probe(window).runButton().isEnabled());
        QVERIFY(!probe(window).stopButton().isVisible());
        QVERIFY(probe(window).compileButton().isEnabled() &&
                probe(window).testButton().isEnabled());
        QCOMPARE(editorText(window), program);
    }

    void closingDuringARunStopsItFirst() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("i = 0;\nwhile (i >= 0) {\n  i++;\n}\n"));
        // Marked as unchanged so that closing raises no question about saving, which would mix a
        // second rule into this test.
        probe(window).sourceEditor().document()->setModified(false);
        click(probe(window).compileButton());
        // The close arrives while the Run click is still on the stack, so the program has to be
        // stopped before the window can go.
        QTimer::singleShot(100, &window, [&] { window.close(); });
        click(probe(window).runButton());
        QVERIFY(linesOf(probe(window).outputList())
                    .last()
                    .startsWith(QStringLiteral("Run stopped: stopped by the user (line ")));
        // The window may hide only after the run has unwound, hence the retry instead of a single
        // check.
        QTRY_VERIFY(!window.isVisible());
    }

    // In the first row the two leading blanks are dropped and each "\n" becomes "\r\n"; plain
    // ASCII bytes don't tell one encoding from the other, and they read back as ANSI. In the
    // second, U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC, with no mark at the start, and the
    // file must still be recognised as UTF-8.
    void saveAndLoadKeepTheText_data() {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("encoding");
        QTest::newRow("ASCII: no mark, read back as ANSI")
            << QStringLiteral("  // note\nx = 1;\nprint(x);\n")
            << QByteArray("// note\r\nx = 1;\r\nprint(x);\r\n")
            << static_cast<int>(FileEncoding::Ansi);
        QTest::newRow("non-ASCII: UTF-8 without a mark")
            << QStringLiteral("s$ = \"caf\u00E9 \u20AC\";\nprint(s$);")
            << QByteArray("s$ = \"caf\xC3\xA9 \xE2\x82\xAC\";\r\nprint(s$);")
            << static_cast<int>(FileEncoding::Utf8);
    }
    void saveAndLoadKeepTheText() {
        QFETCH(QString, editor);
        QFETCH(QByteArray, file);
        QFETCH(int, encoding);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const std::filesystem::path path = fixture.file("saved.qz");
        setEditorText(window, editor);
        // The two blanks before the path stand for a carelessly typed name; the current file must
        // come out without them.
        fixture.dialogs.fileToSave =
            QStringLiteral("  ") + QString::fromStdU16String(path.u16string());
        click(probe(window).saveButton());
        QCOMPARE(window.currentFile(), QString::fromStdU16String(path.u16string()));
        QCOMPARE(QByteArray::fromStdString(readAll(path)), file);
        QVERIFY(!probe(window).sourceEditor().document()->isModified());

        // A different text makes sure that what is compared below came from the file. Clearing the
        // flag keeps Load from asking about unsaved changes.
        setEditorText(window, QStringLiteral("other"));
        probe(window).sourceEditor().document()->setModified(false);
        fixture.dialogs.fileToOpen = QString::fromStdU16String(path.u16string());
        click(probe(window).loadButton());
        // The text comes back as it was saved, not as it was typed: in the first row without the
        // two blanks before "// note".
        QCOMPARE(editorText(window), toQString(toEditorLines(trimBlanks(fromQString(editor)))));
        QCOMPARE(static_cast<int>(window.fileEncoding()), encoding);
        QCOMPARE(window.windowTitle(), QStringLiteral("Compiler - ") + fixture.dialogs.fileToOpen);

        // What was saved compiles from the file as it did from the editor.
        click(probe(window).compileButton());
        const QString fromEditor = probe(window).listingEditor().toPlainText();
        // Emptied first, so that an equal listing afterwards can only have been written by
        // File+Compile.
        probe(window).listingEditor().clear();
        click(probe(window).fileCompileButton());
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Compiled without errors."));
        QCOMPARE(probe(window).listingEditor().toPlainText(), fromEditor);
    }

    // Each half leaves out one of the two things a save needs: first blank text with a good name,
    // then good text with a blank name. Both end quietly, without a file or current name and
    // without an error message.
    void saveWritesNothingWithoutANameOrText() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const std::filesystem::path path = fixture.file("never.qz");
        setEditorText(window, QStringLiteral("   "));
        fixture.dialogs.fileToSave = QString::fromStdU16String(path.u16string());
        click(probe(window).saveButton());
        QVERIFY(!std::filesystem::exists(path));
        setEditorText(window, kGreeting);
        fixture.dialogs.fileToSave = QStringLiteral("   ");
        click(probe(window).saveButton());
        QVERIFY(window.currentFile().isEmpty());
        QVERIFY(fixture.dialogs.messages.isEmpty());
    }

    void loadShowsLfAndCrLfFilesAlike() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        writeAll(fixture.file("lf.qz"), "x = 1;\nprint(x);\n");
        writeAll(fixture.file("crlf.qz"), "x = 1;\r\nprint(x);\r\n");
        fixture.dialogs.fileToOpen = QString::fromStdU16String(fixture.file("lf.qz").u16string());
        click(probe(window).loadButton());
        // The first dialog starts in the examples folder, the next in the last file's folder.
        QCOMPARE(fixture.dialogs.lastOpenFolder,
                 QString::fromStdU16String(fixture.examples().u16string()));
        const QString fromLf = editorText(window);
        fixture.dialogs.fileToOpen = QString::fromStdU16String(fixture.file("crlf.qz").u16string());
        click(probe(window).loadButton());
        QCOMPARE(fixture.dialogs.lastOpenFolder,
                 QString::fromStdU16String(fixture.file("lf.qz").parent_path().u16string()));
        QCOMPARE(editorText(window), fromLf);
        QCOMPARE(fromLf, QStringLiteral("x = 1;\nprint(x);\n"));
        // The text ends in a line end, so the editor holds an empty third block after the two
        // lines.
        QCOMPARE(probe(window).sourceEditor().blockCount(), 3);
    }

    void loadFailureShowsTheMessage() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, kGreeting);
        probe(window).sourceEditor().document()->setModified(false);
        fixture.dialogs.fileToOpen =
            QString::fromStdU16String(fixture.file("missing.qz").u16string());
        click(probe(window).loadButton());
        // Comparing the whole list also proves that the failure was reported once and not
        // repeated.
        QCOMPARE(fixture.dialogs.messages,
                 QStringList{QStringLiteral("QZLAng/Could not read file\n") +
                             QString::fromStdU16String(fixture.file("missing.qz").u16string())});
        QVERIFY(window.currentFile().isEmpty());
        QCOMPARE(editorText(window), kGreeting);
    }

    void unsavedChangesAreKeptUnlessTheUserAgrees() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        writeAll(fixture.file("other.qz"), "print(1);");
        // Typed rather than set, so that the document counts as changed by the user and the
        // questions below are asked.
        typeText(probe(window).sourceEditor(), QStringLiteral("typed, never saved"));
        fixture.dialogs.fileToOpen =
            QString::fromStdU16String(fixture.file("other.qz").u16string());

        fixture.dialogs.saveChoice = SaveChoice::Cancel;
        click(probe(window).loadButton());
        QCOMPARE(editorText(window), QStringLiteral("typed, never saved"));
        click(probe(window).exitButton());
        QVERIFY(window.isVisible());
        // One question came from Load and one from Exit. Both were answered with Cancel, so the
        // text is still there and the window still open.
        QCOMPARE(fixture.dialogs.questions.size(), 2);

        // The same Load now goes through after a third question. The count stays at 3 in the end
        // because the loaded text is unchanged when Exit is clicked.
        fixture.dialogs.saveChoice = SaveChoice::Discard;
        click(probe(window).loadButton());
        QCOMPARE(editorText(window), QStringLiteral("print(1);"));
        // Unchanged since the Load: Exit asks nothing.
        click(probe(window).exitButton());
        QVERIFY(!window.isVisible());
        QCOMPARE(fixture.dialogs.questions.size(), 3);
    }

    void exitAsksBeforeDiscarding() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        typeText(probe(window).sourceEditor(), kGreeting);
        fixture.dialogs.saveChoice = SaveChoice::Discard;
        click(probe(window).exitButton());
        QCOMPARE(fixture.dialogs.questions.size(), 1);
        QVERIFY(!window.isVisible());
    }

    void fileCompileLoadsAndBuilds() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        writeAll(fixture.file("prog.qz"), "// from a file\r\nprint(\"from file\");\r\n");
        const QString name = QString::fromStdU16String(fixture.file("prog.qz").u16string());
        // Blanks on both sides of the name are stripped: the title and the current file below are
        // compared with the bare name.
        fixture.dialogs.fileToOpen = QStringLiteral(" ") + name + QStringLiteral(" ");
        click(probe(window).fileCompileButton());
        QCOMPARE(window.windowTitle(), QStringLiteral("File+Compile - ") + name);
        QCOMPARE(window.currentFile(), name);
        QCOMPARE(editorText(window), QStringLiteral("// from a file\nprint(\"from file\");\n"));
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Compiled without errors."));
        QVERIFY(!probe(window).listingEditor().toPlainText().isEmpty());
        click(probe(window).runButton());
        QVERIFY(linesOf(probe(window).debugList()).contains(QStringLiteral("from file")));
    }

    // A file that can't be read must not cost the user the text in the editor. Only the start of
    // the status line is fixed here; what follows "Invalid file" is left open.
    void fileCompileOfAMissingFileBuildsWhatIsLoaded() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, kGreeting);
        click(probe(window).compileButton());
        fixture.dialogs.fileToOpen =
            QString::fromStdU16String(fixture.file("missing.qz").u16string());
        click(probe(window).fileCompileButton());
        QVERIFY2(probe(window).statusLine().text().startsWith(QStringLiteral("Invalid file")),
                 qPrintable(probe(window).statusLine().text()));
        QCOMPARE(editorText(window), kGreeting);
    }

    void startUpLoadsTheExample() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        // Written before startUp(), which looks for this file in the examples folder;
        // startUpWithoutTheExample takes the same path with the folder left empty.
        writeAll(fixture.examples() / "demo37.qz", "// start\r\nprint(\"hi\");\r\n");
        fixture.startUp();
        // The title shows the short name with the examples folder's usual name, not the path of
        // the temporary folder the file was read from.
        QCOMPARE(window.windowTitle(), QStringLiteral("Compiler - QZ Examples\\demo37.qz"));
        QCOMPARE(editorText(window), QStringLiteral("// start\nprint(\"hi\");\n"));
        QVERIFY(!probe(window).sourceEditor().document()->isModified());
        QVERIFY(fixture.dialogs.messages.isEmpty());
        QCOMPARE(window.session().options().access(Options::kCodeListing, -1), 1);
        QCOMPARE(window.session().options().access(Options::kLineBuffered, -1), 1);
    }

    void startUpWithoutTheExample() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        fixture.startUp();
        const std::filesystem::path tried = fixture.examples() / "demo37.qz";
        QCOMPARE(fixture.dialogs.messages,
                 QStringList{QStringLiteral("QZLAng/Could not read file\n") +
                             QString::fromStdU16String(tried.u16string())});
        // A missing example is reported but does no more harm: no file counts as current, and the
        // title stays as it was when the window was made.
        QVERIFY(window.currentFile().isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("Compiler"));
    }

    void theProjectsStartUpExampleRuns() {
        // The real example, from the project root the tests run in.
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const std::filesystem::path example = std::filesystem::path("QZ Examples") / "demo37.qz";
        // The path is relative, so this fails at once when the tests run in another folder, before
        // the Load could fail with a less telling message.
        QVERIFY(std::filesystem::exists(example));
        fixture.dialogs.fileToOpen = QString::fromStdU16String(example.u16string());
        click(probe(window).loadButton());
        click(probe(window).compileButton());
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Compiled without errors."));
        click(probe(window).runButton());
        QStringList expected;
        {
            // Opened as binary so that the line ends are the same on each platform; a "\r" left
            // before the "\n" is then removed by hand, turning "42\r" into "42".
            std::ifstream out(std::filesystem::path("QZ Examples") / "demo37.out",
                              std::ios::binary);
            std::string line;
            while (std::getline(out, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                expected << QString::fromStdString(line);
            }
        }
        QStringList debug = linesOf(probe(window).debugList());
        // Strictly more, because the timing line comes on top of the program's own output.
        QVERIFY(debug.size() > expected.size());
        debug.removeLast();  // the timing line
        // Only the tail is compared, as the list may hold lines from before the program's output.
        // With 12 lines left and 10 expected, mid(2) gives the last 10.
        QCOMPARE(debug.mid(debug.size() - expected.size()), expected);
    }
};

}  // namespace

// The class lives in an unnamed namespace, so this function is how other files get hold of it.
// They receive it as a plain QObject, which is all Qt Test needs to find and run the slots, and
// they own it.
std::unique_ptr<QObject> makeCommandTests() {
    return std::make_unique<CommandTests>();
}

}  // namespace qz::test

#include "commands_test.moc"
