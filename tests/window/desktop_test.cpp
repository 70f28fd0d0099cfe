// The desktop conventions of the window: menus with their shortcuts, Save in place and Save As,
// the Save / Discard / Cancel prompt, the page and status line of a run, the output lists'
// context menu, and what the window remembers between sessions.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include "tests/window/window_fixture.h"
#include "workbench/guide_view.h"
#include "workbench/window_editor.h"

namespace qz::test {
namespace {

// Goes through UTF-16, which is what QString holds, so characters outside the local 8-bit encoding
// survive. Separators stay as the path has them, which matters because the tests compare the
// result with currentFile as text.
QString pathText(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// Returns the first action whose text matches exactly, or nullptr when the list has none, so
// callers check the result before they trigger it.
QAction* listAction(QListWidget& list, const QString& text) {
    for (QAction* action : list.actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Each test slot makes its own fixture, and with it a fresh window and fresh dialog answers. The
// answers have to be set before the command that asks, because the command reads them while it
// runs.
class DesktopTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void menusOfferEveryCommandWithItsShortcut() {
        WindowFixture fixture;
        // Menu texts with their main shortcuts in Qt's portable spelling. An empty string means
        // that the command must have no shortcut, since an empty key sequence also converts to an
        // empty string.
        const struct {
            const char* text;
            const char* keys;
        } commands[] = {
            {"New", "Ctrl+N"},
            {"Open...", "Ctrl+O"},
            {"Save", "Ctrl+S"},
            {"Save As...", "Ctrl+Shift+S"},
            {"Exit", "Ctrl+Q"},
            {"Compile", "F7"},
            {"Run", "F5"},
            {"Build and Run", "Ctrl+F5"},
            {"Stop", "Esc"},
            {"Test", ""},
            {"Language guide", "F1"},
            {"Undo", "Ctrl+Z"},
            {"Go to Line...", "Ctrl+G"},
            {"Zoom Out", "Ctrl+-"},
            {"Reset Zoom", "Ctrl+0"},
            {"Step Over", "F10"},
            {"Step Into", "F11"},
            {"Step Back", "Ctrl+F11"},
            {"Reverse Continue", "Ctrl+Shift+F5"},
            {"Examples folder", ""},
            {"About", ""},
        };
        for (const auto& command : commands) {
            QAction* action = fixture.window->menuAction(QString::fromLatin1(command.text));
            // A failed QVERIFY2 returns from the test, so the null action is not used on the next
            // line; the message names the command that is absent.
            QVERIFY2(action != nullptr, command.text);
            QCOMPARE(action->shortcut().toString(), QString::fromLatin1(command.keys));
        }
        // Checked apart from the table because it opens a submenu of files and is no command with
        // a key.
        QVERIFY(fixture.window->menuAction(QStringLiteral("Open Recent")) != nullptr);
        // Redo answers both keys other programs use; zoom in both forms of the plus key.
        QCOMPARE(fixture.window->menuAction(QStringLiteral("Redo"))->shortcuts(),
                 (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
        QCOMPARE(fixture.window->menuAction(QStringLiteral("Zoom In"))->shortcuts().size(), 2);
        QVERIFY(probe(*fixture.window).runButton().toolTip().contains(QStringLiteral("F5")));
        QVERIFY(probe(*fixture.window).compileButton().toolTip().contains(QStringLiteral("F7")));
    }

    void saveWritesANamedFileInPlaceAndSaveAsAsks() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const std::filesystem::path first = fixture.file("first.qz");
        probe(window).sourceEditor().setPlainText(QStringLiteral("x = 1;\n"));
        // The answer the save dialog will give when the window asks for a name.
        fixture.dialogs.fileToSave = pathText(first);
        window.menuAction(QStringLiteral("Save"))->trigger();  // no name yet: asks
        QCOMPARE(window.currentFile(), pathText(first));
        // The editor's "\n" is written to disk as "\r\n".
        QCOMPARE(readAll(first), std::string("x = 1;\r\n"));

        probe(window).sourceEditor().setPlainText(QStringLiteral("x = 2;\n"));
        // A trap: if Save asked for a name again, the text would land in never.qz. That file must
        // not exist afterwards, and first.qz must hold the new text.
        fixture.dialogs.fileToSave = pathText(fixture.file("never.qz"));
        window.menuAction(QStringLiteral("Save"))->trigger();  // named: in place, no dialog
        QCOMPARE(readAll(first), std::string("x = 2;\r\n"));
        QVERIFY(!std::filesystem::exists(fixture.file("never.qz")));

        const std::filesystem::path second = fixture.file("second.qz");
        fixture.dialogs.fileToSave = pathText(second);
        window.menuAction(QStringLiteral("Save As..."))->trigger();
        // Save As also makes the new file the current one, so a later Save would write to
        // second.qz.
        QCOMPARE(window.currentFile(), pathText(second));
        QCOMPARE(readAll(second), std::string("x = 2;\r\n"));
    }

    // Qt Test calls this first to fill the table, then runs the test of the same name once for
    // each row. The column names must match those given to QFETCH.
    void saveAsStartsFromTheFileAndNamesIt_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension: .qz added") << "plain"
                                                 << "plain.qz";
        QTest::newRow(".qz kept") << "kept.qz"
                                  << "kept.qz";
        QTest::newRow("another extension kept") << "notes.txt"
                                                << "notes.txt";
    }
    void saveAsStartsFromTheFileAndNamesIt() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const std::filesystem::path opened = fixture.file("opened.qz");
        writeAll(opened, "print(1);\r\n");
        window.openFile(pathText(opened));
        // Joined as text, so that the name reaches the window just as it was typed; "plain" has to
        // come back as "plain.qz".
        fixture.dialogs.fileToSave = pathText(fixture.file("")) + typed;
        window.saveAsCommand();
        // The dialog has to start from the file that is open, which the fixture's dialogs have
        // noted.
        QCOMPARE(fixture.dialogs.lastSaveStart, pathText(opened));
        const QString saved = pathText(fixture.file("")) + written;
        // The text went from "\r\n" on disk to the editor and back, and must come out unchanged.
        QCOMPARE(readAll(pathOf(saved)), std::string("print(1);\r\n"));
        QCOMPARE(window.currentFile(), saved);
        QCOMPARE(window.windowTitle(), QStringLiteral("Compiler - ") + saved);
        QCOMPARE(window.recentFiles().front(), QFileInfo(saved).absoluteFilePath());
        // Cancelled, Save As changes nothing.
        fixture.dialogs.fileToSave.clear();
        window.saveAsCommand();
        QCOMPARE(window.currentFile(), saved);
    }

    void aFileNamedAtStartUpOrDroppedOpens() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        // An example with different text, so that "named" in the editor shows that startUp opened
        // the file it was given.
        writeAll(fixture.examples() / "demo37.qz", "print(\"example\");\r\n");
        const std::filesystem::path named = fixture.file("named.qz");
        writeAll(named, "print(\"named\");\r\n");
        window.startUp(pathText(named));
        QCOMPARE(probe(window).sourceEditor().toPlainText(), QStringLiteral("print(\"named\");\n"));
        QCOMPARE(window.currentFile(), pathText(named));
        QCOMPARE(window.session().options().access(Options::kCodeListing, -1), 1);

        const std::filesystem::path dropped = fixture.file("dropped.qz");
        writeAll(dropped, "print(\"dropped\");\r\n");
        // Plays a drag and a drop of one local file onto the window. The result tells only whether
        // the drag was accepted, not whether the file was opened: after a cancelled prompt it is
        // still true.
        const auto drop = [&](const std::filesystem::path& path) {
            // Both events keep only a pointer to this object, so it has to live until the second
            // one has been handled.
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(pathText(path))});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            // sendEvent delivers at once, so the window's answer can be read from the event on the
            // next line.
            QApplication::sendEvent(&window, &enter);
            // As in a real drag, a window that refuses the enter event gets no drop.
            if (!enter.isAccepted()) return false;
            QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                 Qt::NoModifier);
            QApplication::sendEvent(&window, &dropEvent);
            return true;
        };
        // Unsaved changes are asked about first; a cancel keeps them.
        typeText(probe(window).sourceEditor(), QStringLiteral("typed"));
        fixture.dialogs.saveChoice = SaveChoice::Cancel;
        QVERIFY(drop(dropped));
        QCOMPARE(probe(window).sourceEditor().toPlainText(), QStringLiteral("typed"));
        // The cancelled drop asked exactly once, and the editor still holds what was typed.
        QCOMPARE(fixture.dialogs.questions.size(), 1);
        fixture.dialogs.saveChoice = SaveChoice::Discard;
        QVERIFY(drop(dropped));
        QCOMPARE(probe(window).sourceEditor().toPlainText(),
                 QStringLiteral("print(\"dropped\");\n"));
        QCOMPARE(window.currentFile(), pathText(dropped));
        // Only a program file is taken.
        writeAll(fixture.file("notes.txt"), "text");
        // The refusal comes at the enter event, so the drop itself is not sent.
        QVERIFY(!drop(fixture.file("notes.txt")));
    }

    void newAndLoadShowTheEditPage() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        QTabWidget& pages = probe(window).pages();
        const std::filesystem::path program = fixture.file("shown.qz");
        writeAll(program, "print(1);\r\n");
        // Page 1 is the edit page. Starting from page 0 here, and from page 2 before the load,
        // means that each command has to switch pages itself for the check to pass.
        pages.setCurrentIndex(0);
        window.newCommand();
        QCOMPARE(pages.currentIndex(), 1);
        pages.setCurrentIndex(2);
        fixture.dialogs.fileToOpen = pathText(program);
        window.loadCommand();
        QCOMPARE(pages.currentIndex(), 1);
    }

    void f1ShowsTheGuideWithItsContentsAndFind() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.menuAction(QStringLiteral("Language guide"))->trigger();
        // The guide is found as a child of the window, so the command must have created it by now.
        auto* guide = window.findChild<GuideView*>();
        QVERIFY(guide != nullptr);
        QVERIFY(guide->isVisible());
        // The guide of the source tree the tests run in.
        QVERIFY(guide->text().toPlainText().contains(QStringLiteral("QZLang for newcomers")));
        QListWidget& contents = guide->contents();
        QVERIFY(contents.count() > 10);
        QListWidgetItem* functions = nullptr;
        // Entries are compared without the blanks around them, so indentation in the contents list
        // does not matter.
        for (int row = 0; row < contents.count(); ++row)
            if (contents.item(row)->text().trimmed() ==
                QStringLiteral("7. Functions and parameters"))
                functions = contents.item(row);
        QVERIFY(functions != nullptr);
        // A list view takes its mouse events on the viewport, and visualItemRect is given in the
        // viewport's coordinates, so the two belong together.
        QTest::mouseClick(contents.viewport(), Qt::LeftButton, {},
                          contents.visualItemRect(functions).center());
        // Going to a section puts the text cursor in its heading, so the block under the cursor
        // tells where the guide is.
        QCOMPARE(guide->text().textCursor().block().text(),
                 QStringLiteral("7. Functions and parameters"));
        // The contents' links inside the text lead to their sections.
        Q_EMIT guide->text().anchorClicked(QUrl(QStringLiteral("#9-strings")));
        // The link is the heading in lower case, without the dot and with a hyphen for the space:
        // "9. Strings" is reached by "#9-strings".
        QCOMPARE(guide->text().textCursor().block().text(), QStringLiteral("9. Strings"));
        // An unknown section or phrase is reported by false, while a phrase that is found becomes
        // the selection.
        QVERIFY(!guide->goToSection(QStringLiteral("no-such-section")));
        QVERIFY(guide->findNext(QStringLiteral("Watch out")));
        QCOMPARE(guide->text().textCursor().selectedText(), QStringLiteral("Watch out"));
        QVERIFY(!guide->findNext(QStringLiteral("no such words here")));
        // A second F1 shows the same guide.
        window.guideCommand();
        // The command used again must reuse the guide; a second one would also show up as a child
        // of the window.
        QCOMPARE(window.findChildren<GuideView*>().size(), 1);
    }

    void thePromptOffersSaveDiscardAndCancel() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const std::filesystem::path path = fixture.file("kept.qz");
        typeText(probe(window).sourceEditor(), QStringLiteral("y = 1;"));
        // The text has no file yet, so choosing Save in the prompt leads on to the save dialog,
        // which gives this name.
        fixture.dialogs.fileToSave = pathText(path);

        fixture.dialogs.saveChoice = SaveChoice::Cancel;
        // Cancel stops the command that raised the prompt, so New must leave the text as it was.
        window.menuAction(QStringLiteral("New"))->trigger();
        QCOMPARE(probe(window).sourceEditor().toPlainText(), QStringLiteral("y = 1;"));

        fixture.dialogs.saveChoice = SaveChoice::Save;
        window.menuAction(QStringLiteral("New"))->trigger();
        // Save writes the old text first, and only then does New empty the editor. The file has no
        // line ending because the typed text had none.
        QCOMPARE(readAll(path), std::string("y = 1;"));
        QCOMPARE(probe(window).sourceEditor().toPlainText(), QString());
        // Saving gave the text the name kept.qz, but the new program must start without one, or
        // the next Save would overwrite that file.
        QVERIFY(window.currentFile().isEmpty());

        typeText(probe(window).sourceEditor(), QStringLiteral("z = 1;"));
        fixture.dialogs.saveChoice = SaveChoice::Discard;
        window.close();
        QVERIFY(!window.isVisible());
        // With Discard the window closes and "z = 1;" is written nowhere.
        QCOMPARE(readAll(path), std::string("y = 1;"));
        // Three commands met unsaved text: New with Cancel, New with Save, and the close with
        // Discard.
        QCOMPARE(fixture.dialogs.questions.size(), 3);
    }

    void aRunShowsTheDebugPageAndSaysHowToStop() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        // A loop that only Stop ends, so the run is still going when the timer looks, however
        // fast the machine.
        probe(window).sourceEditor().setPlainText(
            QStringLiteral("i = 0;\nwhile (i >= 0) { i++; }\n"));
        QTest::mouseClick(&probe(window).compileButton(), Qt::LeftButton);
        // Leaves the edit page in front, so that page 0 during the run can only come from the run
        // itself.
        probe(window).pages().setCurrentIndex(1);
        QString during;
        // Not a page index, so the check below fails if the timer's function has not run.
        int pageDuring = -1;
        // Set up before Run, because trigger() returns only when the program has ended. The timer
        // fires from the events handled during the run, notes what the window shows, and then
        // stops the loop. The locals it refers to are still alive at that point.
        QTimer::singleShot(50, &window, [&] {
            during = probe(window).statusLine().text();
            pageDuring = probe(window).pages().currentIndex();
            window.menuAction(QStringLiteral("Stop"))->trigger();
        });
        window.menuAction(QStringLiteral("Run"))->trigger();
        QCOMPARE(during, QStringLiteral("Running\u2026 (Escape stops)"));
        QCOMPARE(pageDuring, 0);
        QCOMPARE(probe(window).statusLine().text(),
                 QStringLiteral("Run stopped: stopped by the user (line 2)"));
    }

    void theOutputListsCopyAndClear() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        probe(window).sourceEditor().setPlainText(
            QStringLiteral("print(\"one\\n\", \"two\\n\");\n"));
        // The output is already in the list when trigger() returns, so no wait is needed. The
        // program prints two lines, which become separate rows.
        window.menuAction(QStringLiteral("Build and Run"))->trigger();
        QListWidget& debug = probe(window).debugList();
        QAction* selectAll = listAction(debug, QStringLiteral("Select All"));
        QAction* copy = listAction(debug, QStringLiteral("Copy"));
        QAction* clear = listAction(debug, QStringLiteral("Clear"));
        QVERIFY(selectAll != nullptr && copy != nullptr && clear != nullptr);
        // Copy takes the selected rows, so this has to come first.
        selectAll->trigger();
        copy->trigger();
        // Rows are joined with a line break. Only a part of the clipboard is compared, so other
        // rows of the debug list do no harm.
        QVERIFY2(QApplication::clipboard()->text().contains(QStringLiteral("one\ntwo")),
                 qPrintable(QApplication::clipboard()->text()));
        clear->trigger();
        QCOMPARE(debug.count(), 0);
        QVERIFY(listAction(probe(window).outputList(), QStringLiteral("Clear")) != nullptr);
    }

    void recentFilesAndTheWindowsPlaceAreRemembered() {
        WindowFixture fixture;
        const std::filesystem::path program = fixture.file("remembered.qz");
        writeAll(program, "print(1);\r\n");
        fixture.dialogs.fileToOpen = pathText(program);
        fixture.window->menuAction(QStringLiteral("Open..."))->trigger();
        QCOMPARE(fixture.window->recentFiles(), QStringList{pathText(program)});
        fixture.window->resize(820, 600);
        // Read back instead of assuming 820 by 600, since a minimum size or the window system can
        // change what was asked for.
        const QSize size = fixture.window->size();
        // Closed before the second window is made, so that the list and the size are in the
        // settings file when that window reads it.
        fixture.window->close();

        // A new window over the same settings.
        WorkbenchSettings settings;
        settings.demos.examplesFolder = fixture.examples();
        settings.dialogs = &fixture.dialogs;
        // The link between the two windows: the second one knows the file and the size only
        // through these settings.
        settings.settingsFile = pathText(fixture.file("settings.ini"));
        Workbench again(settings);
        QCOMPARE(again.recentFiles(), QStringList{pathText(program)});
        QCOMPARE(again.size(), size);
        QMenu* recent = again.menuAction(QStringLiteral("Open Recent"))->menu();
        QCOMPARE(recent->actions().size(), 1);
        // The remembered entry has to work as well as be shown: triggering it opens the file in
        // the new window.
        recent->actions().front()->trigger();
        QCOMPARE(probe(again).sourceEditor().toPlainText(), QStringLiteral("print(1);\n"));
    }
};

}  // namespace

// Hands the local test class out as a QObject that the caller owns.
std::unique_ptr<QObject> makeDesktopTests() {
    return std::make_unique<DesktopTests>();
}

}  // namespace qz::test

#include "desktop_test.moc"
