// The window's layout and its commands, driven through its buttons and keys: Compile, Run, Stop,
// Save, Load, File+Compile, Exit and the start-up example.
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "tests/window/window_fixture.h"
#include "workbench/window_editor.h"

namespace qz::test {
namespace {

// Its output, "Hello from QZLang", joins a literal and a variable, so finding it in the debug pane
// shows that the program really ran.
const QString kGreeting = QStringLiteral("name$ = \"QZLang\";\nprint(\"Hello from \", name$);\n");

// Replaces the whole text at once. Tests that need an unsaved edit use typeText instead, and some
// clear the modified flag after this call to keep the save question out of the way.
void setEditorText(Workbench& window, const QString& text) {
    window.sourceEditor().setPlainText(text);
}

QString editorText(Workbench& window) {
    return window.sourceEditor().toPlainText();
}

// The click is handled before this returns. For Run that means the whole program has ended, so
// results can be read on the next line, and anything meant to happen during a run must be
// scheduled beforehand.
void click(QPushButton& button) {
    QTest::mouseClick(&button, Qt::LeftButton);
}

// Qt Test calls the private slots one by one; a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own WindowFixture, so no text, build or file name
// carries over. The fixture's dialogs answer in place of a user: a test sets the file names and
// the save choice first, then reads the recorded questions and messages.
class CommandTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Fixes the start-up layout in pixels for a client area of 700 by 440.
    void placesEveryChild() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Compiler"));
        QCOMPARE(window.client().size(), QSize(700, 440));
        // Each geometry is relative to the button's parent. SAVE, LOAD and Compile would overlap
        // EXIT in one shared parent; they fit in the 30 pixel strip above the source editor.
        const struct {
            QPushButton* button;
            const char* caption;
            QRect geometry;
        } buttons[] = {
            {&window.exitButton(), "EXIT", {35, 5, 110, 40}},
            {&window.runButton(), "Run", {35, 50, 110, 30}},
            {&window.fileCompileButton(), "File+Compile", {35, 85, 110, 30}},
            {&window.testButton(), "Test", {35, 120, 110, 30}},
            {&window.saveButton(), "SAVE", {10, 2, 110, 25}},
            {&window.loadButton(), "LOAD", {150, 2, 110, 25}},
            {&window.compileButton(), "Compile", {290, 2, 110, 25}},
        };
        for (const auto& expected : buttons) {
            QCOMPARE(expected.button->text(), QString::fromLatin1(expected.caption));
            QCOMPARE(expected.button->geometry(), expected.geometry);
        }
        // Stop has no place in the table because it is hidden until a program runs.
        QVERIFY(!window.stopButton().isVisible());
        // The list fills what is left below the buttons, 440 - 155 = 285 high, and the pages take
        // the remaining width, 700 - 190 = 510.
        QCOMPARE(window.outputList().geometry(), QRect(0, 155, 190, 440 - 155));
        QCOMPARE(window.pages().geometry(), QRect(190, 0, 700 - 190, 440));
        QCOMPARE(window.pages().count(), 3);
        QCOMPARE(window.pages().tabText(0), QStringLiteral("Debug"));
        QCOMPARE(window.pages().tabText(1), QStringLiteral("Edit"));
        QCOMPARE(window.pages().tabText(2), QStringLiteral("ASM"));
        QVERIFY(window.sourceEditor().lineWrapMode() == QPlainTextEdit::WidgetWidth);
        QVERIFY(window.listingEditor().lineWrapMode() == QPlainTextEdit::WidgetWidth);
    }

    // Width and height have separate minimums, 300 and 230. A request of 120 by 500 is therefore
    // widened to 300 and keeps its height of 500.
    void resizingKeepsTheLayoutRule_data() {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("client");
        QTest::newRow("larger") << QSize(900, 600) << QSize(900, 600);
        QTest::newRow("too small snaps back") << QSize(100, 100) << QSize(300, 230);
        QTest::newRow("too narrow only") << QSize(120, 500) << QSize(300, 500);
    }
    void resizingKeepsTheLayoutRule() {
        QFETCH(QSize, requested);
        QFETCH(QSize, client);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        // resize() works on the whole window while the rows give client sizes, so the difference
        // between the two is added to each request.
        const QSize frame = window.size() - window.client().size();
        window.resize(requested + frame);
        // The snap back to the minimum may need further events, so the size is polled instead of
        // read once.
        QTRY_COMPARE(window.client().size(), client);
        const int width = client.width();
        const int height = client.height();
        // For a client of 900 by 600 this makes the list 190 by 445 and the pages 710 by 600.
        QCOMPARE(window.outputList().geometry(), QRect(0, 155, 190, height - 155));
        QCOMPARE(window.pages().geometry(), QRect(190, 0, width - 190, height));
        for (int index = 0; index < 3; ++index) {
            // A tab widget sizes the page that is current, so each page is brought to the front
            // before it is measured.
            window.pages().setCurrentIndex(index);
            QWidget* page = window.pages().widget(index);
            const QSize inner = page->size() - QSize(5, 25);
            QWidget* content = index == 0   ? static_cast<QWidget*>(&window.debugList())
                               : index == 1 ? static_cast<QWidget*>(&window.sourceEditor())
                                            : static_cast<QWidget*>(&window.listingEditor());
            QTRY_COMPARE(content->size(), inner);
            // On the Edit page the content starts 30 pixels down, below the row of buttons; on the
            // other two it starts at the top.
            QCOMPARE(content->pos(), QPoint(0, index == 1 ? 30 : 0));
        }
    }

    // Follows one program through both commands: Compile fills the output list and the listing,
    // and Run adds its end line to the same list and writes the program's output to the debug
    // list.
    void compileAndRunFillThePanes() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, kGreeting);
        click(window.compileButton());
        const QStringList output = linesOf(window.outputList());
        QVERIFY(output.contains(QStringLiteral("--START--")));
        QCOMPARE(output.last(), QStringLiteral("--END--"));
        QVERIFY(window.listingEditor().toPlainText().startsWith(QStringLiteral(";DATA\n")));
        QCOMPARE(window.statusLine().text(), QStringLiteral("Compiled without errors."));

        click(window.runButton());
        QCOMPARE(linesOf(window.outputList()).last(), QStringLiteral("VM Ended."));
        const QStringList debug = linesOf(window.debugList());
        QVERIFY2(debug.contains(QStringLiteral("Hello from QZLang")), qPrintable(debug.join('|')));
        // The timing line comes after the program's own output, which is why other tests drop it
        // or search for a line instead of taking the last.
        QVERIFY(debug.last().startsWith(QStringLiteral("Runtime: ")));
        QCOMPARE(window.statusLine().text(), QStringLiteral("Run ended."));
        // The editor's text was handed over, not consumed.
        QCOMPARE(editorText(window), kGreeting);
    }

    // The line breaks must survive the way from the editor to the compiler. Joined into one line,
    // the comment would swallow the whole program, so the test also runs it and looks for 41 + 1 =
    // 42.
    void aLineCommentEndsAtItsLine() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("// first line\nx = 41;\nprint(x + 1);"));
        click(window.compileButton());
        QCOMPARE(window.statusLine().text(), QStringLiteral("Compiled without errors."));
        click(window.runButton());
        QVERIFY(linesOf(window.debugList()).contains(QStringLiteral("42")));
    }

    // Blanks count as an empty program: Compile then leaves the previous output and listing
    // exactly as they were, instead of clearing them or adding an error.
    void blankEditorCompilesNothing() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, kGreeting);
        click(window.compileButton());
        const QStringList output = linesOf(window.outputList());
        const QString listing = window.listingEditor().toPlainText();
        setEditorText(window, QStringLiteral("     "));
        click(window.compileButton());
        QCOMPARE(linesOf(window.outputList()), output);
        QCOMPARE(window.listingEditor().toPlainText(), listing);
    }

    // The string left open on the third line stops the compile there.
    void aDiagnosticMovesTheCursorToItsLine() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("x = 1;\ny = 2;\ns = \"open\n"));
        click(window.compileButton());
        QVERIFY2(window.statusLine().text().startsWith(QStringLiteral("Error 7: EOL in string on "
                                                                      "line 3")),
                 qPrintable(window.statusLine().text()));
        QCOMPARE(window.sourceEditor().textCursor().blockNumber(), 2);
    }

    // Run compares the editor with the last build and compiles first when they differ. The steps
    // build on each other: a changed text, an unchanged one, one that fails to compile, and an
    // emptied editor.
    void runBuildsAChangedTextFirst() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("print(\"version A\");\n"));
        click(window.compileButton());
        setEditorText(window, QStringLiteral("print(\"version B\");\n"));
        click(window.runButton());
        // Version A was compiled but never run, so version B as the last line shows that Run did
        // not use the old build.
        QVERIFY(programOutput(window).endsWith(QStringLiteral("version B")));
        QVERIFY2(window.statusLine().text().startsWith(QStringLiteral("Compiled the changed text")),
                 qPrintable(window.statusLine().text()));

        // Unchanged, Run runs the last build; a changed text that fails stops at its error.
        click(window.runButton());
        QCOMPARE(window.statusLine().text(), QStringLiteral("Run ended."));
        setEditorText(window, QStringLiteral("print(\"version C\"\n"));
        // The output is captured before the failing text is run; an equal list afterwards means
        // that version B was not run again in its place.
        const QStringList before = programOutput(window);
        click(window.runButton());
        QCOMPARE(programOutput(window), before);
        QVERIFY(window.statusLine().text().startsWith(QStringLiteral("Error ")));

        // An emptied editor runs nothing, not the last build.
        setEditorText(window, QString());
        click(window.runButton());
        QCOMPARE(programOutput(window), before);
        QCOMPARE(window.statusLine().text(),
                 QStringLiteral("Nothing to run: the editor is empty."));
    }

    // A stop can fall in the middle of an output line. The next run has to start on a fresh line,
    // or its first text would be glued to what the stopped run left.
    void aStoppedRunsLastLineDoesNotRunIntoTheNext() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("i = 0;\nwhile (1) { print(\"line \", i); i++; }\n"));
        click(window.compileButton());
        // Scheduled before the click, since the click returns only when the run is over. The timer
        // can fire because the window keeps handling events during a run.
        QTimer::singleShot(100, &window, [&] { window.stopCommand(); });
        click(window.runButton());
        setEditorText(window, QStringLiteral("print(\"Welcome\");\n"));
        click(window.runButton());
        const QStringList lines = programOutput(window);
        QCOMPARE(lines.last(), QStringLiteral("Welcome"));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QStringLiteral("Welcome")) || line == QStringLiteral("Welcome"),
                     qPrintable(line));
        // The stopped run's unfinished line is kept as a line of its own.
        QVERIFY(lines.at(lines.size() - 2).startsWith(QStringLiteral("line ")));
    }

    // Here the end of the text, not a line break, has to close the comment.
    void aCommentOnTheLastLineCompiles() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("x = 1;\nprint(x); // no line end after this"));
        click(window.compileButton());
        QCOMPARE(window.statusLine().text(), QStringLiteral("Compiled without errors."));
    }

    // Nothing has been compiled and no example loaded, so Run reports the missing program both in
    // the list and in the status line. An editor emptied after a build gets a different message.
    void runWithoutABuildStops() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        click(window.runButton());
        QCOMPARE(linesOf(window.outputList()).last(),
                 QStringLiteral("Run stopped: no compiled program"));
        QCOMPARE(window.statusLine().text(), QStringLiteral("Run stopped: no compiled program"));
    }

    void keysCompileAndRun() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.activateWindow();
        // Key shortcuts work only in the active window, so the test waits for activation and fails
        // here if it does not come.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        setEditorText(window, kGreeting);
        // The keys go to the window itself and not to the editor: F7 compiles and F5 runs.
        QTest::keyClick(&window, Qt::Key_F7);
        QVERIFY(linesOf(window.outputList()).contains(QStringLiteral("--END--")));
        QTest::keyClick(&window, Qt::Key_F5);
        QCOMPARE(linesOf(window.outputList()).last(), QStringLiteral("VM Ended."));
    }

    // Both ways of stopping must lead to the same result, so one test body serves the two rows.
    void stopsARunawayProgram_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Stop button") << false;
        QTest::newRow("Escape") << true;
    }
    void stopsARunawayProgram() {
        QFETCH(bool, byKey);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QString program = QStringLiteral("i = 0;\nwhile (i >= 0) {\n  i++;\n}\n");
        setEditorText(window, program);
        click(window.compileButton());
        QCOMPARE(window.statusLine().text(), QStringLiteral("Compiled without errors."));

        // The timer only records what it sees, and the checks follow after the run. A failing
        // QVERIFY inside the lambda would return from the lambda alone, before the stop, and the
        // endless program would keep running.
        bool sawRun = false;
        bool commandsOff = false;
        QTimer::singleShot(100, &window, [&] {
            // Stop must be visible while the program runs, and the commands that could replace the
            // text or the build, or close the window, must be disabled.
            sawRun = window.running() && window.stopButton().isVisible();
            commandsOff = !window.compileButton().isEnabled() && !window.exitButton().isEnabled() &&
                          !window.loadButton().isEnabled() && !window.testButton().isEnabled();
            if (byKey)
                QTest::keyClick(&window, Qt::Key_Escape);
            else
                click(window.stopButton());
        });
        click(window.runButton());
        QVERIFY(sawRun);
        QVERIFY(commandsOff);
        // The loop runs on lines 2 and 3; the stop names the one it was on.
        const QString stopLine = linesOf(window.outputList()).last();
        QVERIFY2(stopLine == QStringLiteral("Run stopped: stopped by the user (line 2)") ||
                     stopLine == QStringLiteral("Run stopped: stopped by the user (line 3)"),
                 qPrintable(stopLine));
        // After a stop the window has to be back in its idle state, with Run in place of Stop and
        // the commands enabled again.
        QVERIFY(!window.running());
        QVERIFY(window.runButton().isVisible() && window.runButton().isEnabled());
        QVERIFY(!window.stopButton().isVisible());
        QVERIFY(window.compileButton().isEnabled() && window.testButton().isEnabled());
        QCOMPARE(editorText(window), program);
    }

    // The close request arrives while the Run click is still being handled. The program has to
    // stop first, and only then may the window go away.
    void closingDuringARunStopsItFirst() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, QStringLiteral("i = 0;\nwhile (i >= 0) {\n  i++;\n}\n"));
        // Without unsaved changes no save question can interrupt the close.
        window.sourceEditor().document()->setModified(false);
        click(window.compileButton());
        QTimer::singleShot(100, &window, [&] { window.close(); });
        click(window.runButton());
        QVERIFY(linesOf(window.outputList())
                    .last()
                    .startsWith(QStringLiteral("Run stopped: stopped by the user (line ")));
        // Polled, because the window may be hidden only after the stopped run has returned.
        QTRY_VERIFY(!window.isVisible());
    }

    // The expected bytes show what saving changes: leading blanks are dropped and each line break
    // becomes CR LF, but no line end is added where the text has none. Pure ASCII holds nothing
    // that marks it as UTF-8, so it is read back as ANSI. In the second row the e with acute
    // becomes C3 A9 and the euro sign E2 82 AC.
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
        // The name gets two leading blanks on purpose; the file name recorded after saving must be
        // free of them.
        fixture.dialogs.fileToSave =
            QStringLiteral("  ") + QString::fromStdU16String(path.u16string());
        click(window.saveButton());
        QCOMPARE(window.currentFile(), QString::fromStdU16String(path.u16string()));
        QCOMPARE(QByteArray::fromStdString(readAll(path)), file);
        QVERIFY(!window.sourceEditor().document()->isModified());

        // Different text in the editor makes sure that what is compared below came from the file.
        // Clearing the modified flag keeps the save question away.
        setEditorText(window, QStringLiteral("other"));
        window.sourceEditor().document()->setModified(false);
        fixture.dialogs.fileToOpen = QString::fromStdU16String(path.u16string());
        click(window.loadButton());
        // What comes back is the trimmed text with the editor's line ends, so in the first row it
        // differs from what was typed by the two leading blanks.
        QCOMPARE(editorText(window), toQString(toEditorLines(trimBlanks(fromQString(editor)))));
        QCOMPARE(static_cast<int>(window.fileEncoding()), encoding);
        QCOMPARE(window.windowTitle(), QStringLiteral("Compiler - ") + fixture.dialogs.fileToOpen);

        // What was saved compiles from the file as it did from the editor.
        click(window.compileButton());
        const QString fromEditor = window.listingEditor().toPlainText();
        // Cleared so that a listing left from the first compile cannot pass for the one made from
        // the file.
        window.listingEditor().clear();
        click(window.fileCompileButton());
        QCOMPARE(window.statusLine().text(), QStringLiteral("Compiled without errors."));
        QCOMPARE(window.listingEditor().toPlainText(), fromEditor);
    }

    // Each condition is tried alone: first a valid name with blank text, then real text with a
    // blank name. In both cases Save does nothing and shows no message.
    void saveWritesNothingWithoutANameOrText() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const std::filesystem::path path = fixture.file("never.qz");
        setEditorText(window, QStringLiteral("   "));
        fixture.dialogs.fileToSave = QString::fromStdU16String(path.u16string());
        click(window.saveButton());
        QVERIFY(!std::filesystem::exists(path));
        setEditorText(window, kGreeting);
        fixture.dialogs.fileToSave = QStringLiteral("   ");
        click(window.saveButton());
        QVERIFY(window.currentFile().isEmpty());
        QVERIFY(fixture.dialogs.messages.isEmpty());
    }

    // Files with LF and with CR LF line ends must give the same editor text, which uses LF alone.
    void loadShowsLfAndCrLfFilesAlike() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        writeAll(fixture.file("lf.qz"), "x = 1;\nprint(x);\n");
        writeAll(fixture.file("crlf.qz"), "x = 1;\r\nprint(x);\r\n");
        fixture.dialogs.fileToOpen = QString::fromStdU16String(fixture.file("lf.qz").u16string());
        click(window.loadButton());
        // The first dialog starts in the examples folder, the next in the last file's folder.
        QCOMPARE(fixture.dialogs.lastOpenFolder,
                 QString::fromStdU16String(fixture.examples().u16string()));
        const QString fromLf = editorText(window);
        fixture.dialogs.fileToOpen = QString::fromStdU16String(fixture.file("crlf.qz").u16string());
        click(window.loadButton());
        QCOMPARE(fixture.dialogs.lastOpenFolder,
                 QString::fromStdU16String(fixture.file("lf.qz").parent_path().u16string()));
        QCOMPARE(editorText(window), fromLf);
        QCOMPARE(fromLf, QStringLiteral("x = 1;\nprint(x);\n"));
        // Two lines of code and the empty block after the last line break make three; a CR LF
        // counted twice would give more.
        QCOMPARE(window.sourceEditor().blockCount(), 3);
    }

    // A failed Load shows one message with the path and changes nothing else: the text stays, and
    // the missing file does not become the current one.
    void loadFailureShowsTheMessage() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, kGreeting);
        window.sourceEditor().document()->setModified(false);
        fixture.dialogs.fileToOpen =
            QString::fromStdU16String(fixture.file("missing.qz").u16string());
        click(window.loadButton());
        QCOMPARE(fixture.dialogs.messages,
                 QStringList{QStringLiteral("QZLAng/Could not read file\n") +
                             QString::fromStdU16String(fixture.file("missing.qz").u16string())});
        QVERIFY(window.currentFile().isEmpty());
        QCOMPARE(editorText(window), kGreeting);
    }

    // The count of questions shows when the window asks. Load and Exit each ask once and are
    // cancelled, which makes two; the discarding Load makes three; the last Exit, with nothing
    // changed since, leaves it at three.
    void unsavedChangesAreKeptUnlessTheUserAgrees() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        writeAll(fixture.file("other.qz"), "print(1);");
        // Typed like a user's input, so that the document counts as modified.
        typeText(window.sourceEditor(), QStringLiteral("typed, never saved"));
        fixture.dialogs.fileToOpen =
            QString::fromStdU16String(fixture.file("other.qz").u16string());

        fixture.dialogs.saveChoice = SaveChoice::Cancel;
        click(window.loadButton());
        QCOMPARE(editorText(window), QStringLiteral("typed, never saved"));
        click(window.exitButton());
        QVERIFY(window.isVisible());
        QCOMPARE(fixture.dialogs.questions.size(), 2);

        fixture.dialogs.saveChoice = SaveChoice::Discard;
        click(window.loadButton());
        QCOMPARE(editorText(window), QStringLiteral("print(1);"));
        // Unchanged since the Load: Exit asks nothing.
        click(window.exitButton());
        QVERIFY(!window.isVisible());
        QCOMPARE(fixture.dialogs.questions.size(), 3);
    }

    // Choosing to discard lets the window close after a single question, so the exit command and
    // the close that follows must not both ask.
    void exitAsksBeforeDiscarding() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        typeText(window.sourceEditor(), kGreeting);
        fixture.dialogs.saveChoice = SaveChoice::Discard;
        click(window.exitButton());
        QCOMPARE(fixture.dialogs.questions.size(), 1);
        QVERIFY(!window.isVisible());
    }

    // One click both loads the file and builds it, so Run can follow without a separate Compile.
    // Blanks around the chosen name are trimmed, and the title starts with the command's name
    // where Load shows "Compiler - ".
    void fileCompileLoadsAndBuilds() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        writeAll(fixture.file("prog.qz"), "// from a file\r\nprint(\"from file\");\r\n");
        const QString name = QString::fromStdU16String(fixture.file("prog.qz").u16string());
        fixture.dialogs.fileToOpen = QStringLiteral(" ") + name + QStringLiteral(" ");
        click(window.fileCompileButton());
        QCOMPARE(window.windowTitle(), QStringLiteral("File+Compile - ") + name);
        QCOMPARE(window.currentFile(), name);
        QCOMPARE(editorText(window), QStringLiteral("// from a file\nprint(\"from file\");\n"));
        QCOMPARE(window.statusLine().text(), QStringLiteral("Compiled without errors."));
        QVERIFY(!window.listingEditor().toPlainText().isEmpty());
        click(window.runButton());
        QVERIFY(linesOf(window.debugList()).contains(QStringLiteral("from file")));
    }

    // A file that cannot be read does not empty the editor: its text stays, and the status line
    // begins with the invalid file.
    void fileCompileOfAMissingFileBuildsWhatIsLoaded() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        setEditorText(window, kGreeting);
        click(window.compileButton());
        fixture.dialogs.fileToOpen =
            QString::fromStdU16String(fixture.file("missing.qz").u16string());
        click(window.fileCompileButton());
        QVERIFY2(window.statusLine().text().startsWith(QStringLiteral("Invalid file")),
                 qPrintable(window.statusLine().text()));
        QCOMPARE(editorText(window), kGreeting);
    }

    // Start-up loads the example from the fixture's own folder, but the title shows the fixed
    // relative name, not the path used. It also leaves the text unmodified and turns on the code
    // listing and line buffering.
    void startUpLoadsTheExample() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        writeAll(fixture.examples() / "demo37.qz", "// start\r\nprint(\"hi\");\r\n");
        fixture.startUp();
        QCOMPARE(window.windowTitle(), QStringLiteral("Compiler - QZ Examples\\demo37.qz"));
        QCOMPARE(editorText(window), QStringLiteral("// start\nprint(\"hi\");\n"));
        QVERIFY(!window.sourceEditor().document()->isModified());
        QVERIFY(fixture.dialogs.messages.isEmpty());
        QCOMPARE(window.session().options().access(Options::kCodeListing, -1), 1);
        QCOMPARE(window.session().options().access(Options::kLineBuffered, -1), 1);
    }

    // Without the example the window still opens, with one message naming the path it tried, no
    // current file and the plain title.
    void startUpWithoutTheExample() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        fixture.startUp();
        const std::filesystem::path tried = fixture.examples() / "demo37.qz";
        QCOMPARE(fixture.dialogs.messages,
                 QStringList{QStringLiteral("QZLAng/Could not read file\n") +
                             QString::fromStdU16String(tried.u16string())});
        QVERIFY(window.currentFile().isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("Compiler"));
    }

    void theProjectsStartUpExampleRuns() {
        // The real example, from the project root the tests run in.
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        // The path is relative, so this test depends on the directory it is started from; the
        // check below fails at once if that is wrong.
        const std::filesystem::path example = std::filesystem::path("QZ Examples") / "demo37.qz";
        QVERIFY(std::filesystem::exists(example));
        fixture.dialogs.fileToOpen = QString::fromStdU16String(example.u16string());
        click(window.loadButton());
        click(window.compileButton());
        QCOMPARE(window.statusLine().text(), QStringLiteral("Compiled without errors."));
        click(window.runButton());
        QStringList expected;
        {
            std::ifstream out(std::filesystem::path("QZ Examples") / "demo37.out",
                              std::ios::binary);
            std::string line;
            while (std::getline(out, line)) {
                // The file is opened in binary mode, which leaves the CR of a CR LF line end in
                // place. It is removed here because the lines of the debug list have none.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                expected << QString::fromStdString(line);
            }
        }
        QStringList debug = linesOf(window.debugList());
        // One line more than expected is needed for the timing line removed next. With 10 expected
        // lines there must be at least 11, so at least 10 remain and the start index passed to
        // mid() cannot be negative.
        QVERIFY(debug.size() > expected.size());
        debug.removeLast();  // the timing line
        // Only the tail is compared, since the debug list may hold other lines before the
        // program's output.
        QCOMPARE(debug.mid(debug.size() - expected.size()), expected);
    }
};

}  // namespace

// The class is local to this file, so a test runner gets it only as a QObject, which it owns. The
// slots are found through the meta-object code included at the end, which must come after the
// class definition.
std::unique_ptr<QObject> makeCommandTests() {
    return std::make_unique<CommandTests>();
}

}  // namespace qz::test

#include "commands_test.moc"
