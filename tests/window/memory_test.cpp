// Nothing lost when memory runs out: runaway programs stop inside the window, a save that fails
// keeps the old file, and text a killed window had not saved is offered back at the next start.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>

#include "tests/window/window_fixture.h"
#include "workbench/unsaved_text.h"
#include "workbench/window_editor.h"

namespace qz::test {

// The child a test kills: a window holding unsaved text of a named file, copied by a Compile.
int unsavedTextChild(const QString& stateFolder, const QString& file, const QString& text) {
    WorkbenchSettings settings;
    settings.loadPause = std::chrono::milliseconds(0);
    settings.stateFolder = stateFolder;
    settings.settingsFile = stateFolder + QStringLiteral("/child-settings.ini");
    ScriptedDialogs dialogs;
    settings.dialogs = &dialogs;
    Workbench window(settings);
    window.show();
    window.openFile(file);
    typeText(probe(window).sourceEditor(), text);
    window.compileCommand();
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();  // until killed
}

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Writes within the window fail past this many bytes of any one file, as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
};

QStringList filesIn(const std::filesystem::path& folder) {
    return QDir(QString::fromStdU16String(folder.u16string())).entryList(QDir::Files);
}

class MemoryTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Each program grows its data without end; the window stops it, keeps the text, and runs
    // the next program as ever.
    void runawayProgramsStopAndKeepTheText() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        window.session().setMemoryBudget(64 * kMiB);
        const struct {
            const char* name;
            QString program;
            int line;
        } cases[] = {
            {"list",
             QStringLiteral("l.o new list;\nj = 0;\nwhile (j >= 0) {\n"
                            "  l.add(\"abcdefghij\");\n  j = j + 1;\n}\n"),
             4},
            {"record table",
             QStringLiteral("r.o new record;\nj = 0;\nwhile (j >= 0) {\n"
                            "  r.newrec(j);\n  r.add(\"abcdefghij\", j);\n"
                            "  j = j + 1;\n}\n"),
             4},
            {"array of long texts",
             QStringLiteral("dim t$(32000);\nj = 0;\nwhile (j < 32000) {\n"
                            "  t$(j) = strrep(\"x\", 60000000);\n"
                            "  j = j + 1;\n}\n"),
             4},
        };
        for (const auto& item : cases) {
            typeText(probe(window).sourceEditor(), item.program);
            window.buildAndRunCommand();
            const QString stop =
                QStringLiteral("Run stopped: out of memory (line %1)").arg(item.line);
            QVERIFY2(probe(window).outputList().count() > 0, item.name);
            QCOMPARE(
                probe(window).outputList().item(probe(window).outputList().count() - 1)->text(),
                stop);
            QCOMPARE(probe(window).statusLine().text(), stop);
            QCOMPARE(probe(window).sourceEditor().toPlainText(), item.program);
            QVERIFY(probe(window).sourceEditor().document()->isModified());
        }
        typeText(probe(window).sourceEditor(), QStringLiteral("print(\"still here\");\n"));
        window.buildAndRunCommand();
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Run ended."));
        QVERIFY(programOutput(window).contains(QStringLiteral("still here")));
    }

    // A write that fails half-way (here past the process's file-size limit) leaves the old file
    // whole, no temporary file beside it, says so, and keeps the editor's text unsaved.
    void aFailedSaveKeepsTheOldFile() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        const std::filesystem::path folder = fixture.file("saves");
        std::filesystem::create_directories(folder);
        const std::filesystem::path target = folder / "kept.qz";
        const std::string old = "print(\"old\");\r\n";
        writeAll(target, old);
        const QString longer =
            QStringLiteral("print(\"%1\");\n").arg(QString(5000, QLatin1Char('n')));
        typeText(probe(window).sourceEditor(), longer);
        fixture.dialogs.fileToSave = QString::fromStdU16String(target.u16string());
        {
            const FileSizeLimit limit(1024);
            window.saveAsCommand();
        }
        QCOMPARE(fixture.dialogs.messages.size(), 1);
        QVERIFY2(fixture.dialogs.messages.front().contains(QStringLiteral("Could not write file")),
                 qPrintable(fixture.dialogs.messages.front()));
        QCOMPARE(readAll(target), old);
        QCOMPARE(filesIn(folder), QStringList{QStringLiteral("kept.qz")});
        QVERIFY(probe(window).sourceEditor().document()->isModified());

        // Without the limit the same save replaces the file.
        window.saveAsCommand();
        QCOMPARE(fixture.dialogs.messages.size(), 1);
        QCOMPARE(readAll(target).size(), static_cast<std::size_t>(longer.size() + 1));  // CR LF
        QCOMPARE(filesIn(folder), QStringList{QStringLiteral("kept.qz")});
        QVERIFY(!probe(window).sourceEditor().document()->isModified());
    }

    // The copy follows the text: written a few seconds after a change and at once before a
    // Compile, gone after a save and after a clean close.
    void theCopyFollowsTheText() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        UnsavedText& unsaved = probe(window).unsavedText();
        const QString copy = unsaved.copyPath();
        QVERIFY(!QFile::exists(copy));
        typeText(probe(window).sourceEditor(), QStringLiteral("x = 1;\n"));
        QVERIFY(!QFile::exists(copy));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), 4 * UnsavedText::kCopyPeriodMilliseconds);
        QVERIFY(unsaved.leftText() == std::nullopt);  // this window's own copy is not offered

        fixture.dialogs.fileToSave =
            QString::fromStdU16String(fixture.file("saved.qz").u16string());
        window.saveAsCommand();
        QVERIFY(!QFile::exists(copy));

        typeText(probe(window).sourceEditor(), QStringLiteral("x = 2;\n"));
        window.compileCommand();
        QVERIFY(QFile::exists(copy));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("x = 2;"));
        file.close();

        fixture.dialogs.saveChoice = SaveChoice::Discard;
        window.close();
        QVERIFY(!QFile::exists(copy));
    }

    // A window killed with unsaved text: the next start asks, and a yes brings the text back
    // as unsaved text of its file; a no drops it. Either way it is asked once.
    void aKilledWindowsTextIsOfferedBack() {
        for (const bool recover : {true, false}) {
            WindowFixture fixture;
            const QString state = QString::fromStdU16String(fixture.file("state").u16string());
            const std::filesystem::path file = fixture.file("kept.qz");
            writeAll(file, "print(\"saved\");\r\n");
            const QString text = QStringLiteral("print(\"typed, never saved\");\n");

            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QStringLiteral("--unsaved-text-child"), state,
                                QString::fromStdU16String(file.u16string()), text});
            child.start();
            QVERIFY(child.waitForStarted());
            QByteArray said;
            while (!said.contains("ready") && child.waitForReadyRead(30000))
                said += child.readAllStandardOutput();
            QVERIFY2(said.contains("ready"), child.readAllStandardError().constData());
            child.kill();
            QVERIFY(child.waitForFinished());
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            Workbench& window = *fixture.window;
            fixture.dialogs.yes = recover;
            fixture.startUp();
            QCOMPARE(fixture.dialogs.questions.size(), 1);
            const QString question = fixture.dialogs.questions.front();
            QVERIFY2(
                question.startsWith(QStringLiteral("Recover the unsaved text of kept.qz from ")) &&
                    question.endsWith(QLatin1Char('?')),
                qPrintable(question));
            if (recover) {
                QCOMPARE(probe(window).sourceEditor().toPlainText(), text);
                QVERIFY(probe(window).sourceEditor().document()->isModified());
                QCOMPARE(window.currentFile(), QString::fromStdU16String(file.u16string()));
            } else {
                QVERIFY(probe(window).sourceEditor().toPlainText() != text);
            }
            QVERIFY(probe(window).unsavedText().leftText() == std::nullopt);
            fixture.dialogs.saveChoice = SaveChoice::Discard;
        }
    }
};

}  // namespace

std::unique_ptr<QObject> makeMemoryTests() {
    return std::make_unique<MemoryTests>();
}

}  // namespace qz::test

#include "memory_test.moc"
