// The Test button's runner over a small examples folder of the test's own, with a short timer
// period: the whole list, the countdown captions, skipping ahead, and the failure paths.
#include <QCoreApplication>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTest>

#include "tests/window/window_fixture.h"
#include "workbench/window_editor.h"

namespace qz::test {
namespace {

// Records the Test button's caption each time it is seen changed while events are handled (also
// events sent in the middle of a handler, such as the title change of an announced demo).
class CaptionRecorder : public QObject {
  public:
    // The caption at construction becomes the first entry, so captions.last() in eventFilter has
    // something to read from the first event on. The filter sits on the application object and so
    // sees events for objects other than the button too.
    explicit CaptionRecorder(QPushButton& button) : button_(button) {
        captions << button.text();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CaptionRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Starts with one entry and grows only on a difference, so two neighbouring entries are never
    // equal.
    QStringList captions;

  protected:
    // Qt calls this before the receiver gets the event, so a new caption is noticed at the next
    // event delivered after the change. Two changes with no event between them leave only the
    // second in the list. Returning false lets the event go on to its receiver.
    bool eventFilter(QObject*, QEvent*) override {
        if (button_.text() != captions.last()) captions << button_.text();
        return false;
    }

  private:
    // Not owned. A recorder has to be declared after the fixture that owns the window, so that it
    // is destroyed first and the filter does not read a button that is gone.
    QPushButton& button_;
};

void writeDemo(const WindowFixture& fixture, const std::string& name, std::string_view body) {
    writeAll(fixture.examples() / name, body);
}

// Gives the eight captions from "CONTINUE (8)" down to "CONTINUE (1)". There is no "CONTINUE (0)":
// in the expected list the plain "CONTINUE" or the final "TEST" stands apart from the countdown.
QStringList countdown() {
    QStringList captions;
    for (int second = 8; second >= 1; --second)
        captions << QStringLiteral("CONTINUE (%1)").arg(second);
    return captions;
}

// Milliseconds, for the waits that last until a run of several countdowns is over; the default
// limit of the QTRY macros is five seconds.
constexpr int kTimeout = 20000;

// Qt Test calls each private slot as a test of its own. Every slot builds its own fixture, so no
// window, folder or runner state passes from one test to the next.
class DemoRunnerTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void runsTheWholeList() {
        WindowFixture fixture({"a.qz", "b.qz", "-"});
        Workbench& window = *fixture.window;
        writeDemo(fixture, "a.qz", "print(\"A\");\r\n");
        writeDemo(fixture, "b.qz", "print(\"B\");\r\n");
        // Made before the click, so that the idle caption "Test" is entry 0 and the positions
        // checked below hold.
        CaptionRecorder recorder(probe(window).testButton());
        probe(window).testButton().click();
        // click() runs the connected slots before it returns, so the runner has to be active here
        // without any event having been handled.
        QVERIFY(window.demoRunner().active());
        QTRY_VERIFY_WITH_TIMEOUT(!window.demoRunner().active(), kTimeout);
        // Output is waited for separately, since the runner can be idle before the last printed
        // line has reached the list.
        QTRY_COMPARE(programOutput(window).size(), 3);

        // The first demo runs at the press and again at the end of its countdown.
        QCOMPARE(programOutput(window), (QStringList{"A", "A", "B"}));
        // The press's worker thread and the first timer tick race: on a loaded machine the
        // worker's "CONTINUE" can come after the tick's "CONTINUE (8)", never later.
        QStringList captions = recorder.captions;
        // The list is searched for the exact string, so "CONTINUE (8)" does not match. With "Test"
        // at 0, the worker's caption is at 1 when it beats the tick and at 2 when it comes just
        // after it.
        const qsizetype first = captions.indexOf(QStringLiteral("CONTINUE"));
        QVERIFY2(first == 1 || first == 2, qPrintable(captions.join('|')));
        // Taking the racing entry out makes both orders the same: "Test, CONTINUE, CONTINUE (8),
        // CONTINUE (7)" and "Test, CONTINUE (8), CONTINUE, CONTINUE (7)" both become "Test,
        // CONTINUE (8), CONTINUE (7)".
        captions.removeAt(first);
        QStringList expected{QStringLiteral("Test")};
        // One countdown follows the press and one follows the repeated first demo, which gives 1 +
        // 8 + 1 + 8 + 1 + 1 = 20 entries. The idle caption is "Test" before a run but "TEST" after
        // it.
        expected << countdown() << QStringLiteral("CONTINUE") << countdown()
                 << QStringLiteral("CONTINUE") << QStringLiteral("TEST");
        QCOMPARE(captions.join('|'), expected.join('|'));
        QVERIFY(probe(window).testButton().isEnabled());
        QVERIFY(!window.demoRunner().timerRunning());
        QCOMPARE(window.windowTitle(), QStringLiteral("Compiler - QZ Examples\\b.qz"));
        // The demo's text is shown in the editor, and it is the current file: Save As starts
        // from it, not from another demo.
        QCOMPARE(probe(window).sourceEditor().toPlainText(), QStringLiteral("print(\"B\");\n"));
        // The title shows the short "QZ Examples\b.qz", while currentFile has to hold the real
        // path in the fixture's folder.
        QCOMPARE(pathOf(window.currentFile()), fixture.examples() / "b.qz");
        window.saveAsCommand();
        QCOMPARE(pathOf(fixture.dialogs.lastSaveStart), fixture.examples() / "b.qz");
    }

    void aMissingFolderReturnsToTest() {
        WindowFixture fixture({"a.qz", "-"});
        Workbench& window = *fixture.window;
        // Removed once the window exists, so the runner still has a.qz in its list but finds no
        // file when it comes to open it.
        std::filesystem::remove_all(fixture.examples());
        // The second press shows that a failed run leaves the runner ready to start again, with
        // the same outcome.
        for (int press = 0; press < 2; ++press) {
            probe(window).testButton().click();
            // The press alone makes the runner active; the missing file ends the run only later,
            // while events are handled.
            QVERIFY(window.demoRunner().active());
            QTRY_VERIFY_WITH_TIMEOUT(!window.demoRunner().active(), kTimeout);
            QCOMPARE(probe(window).testButton().text(), QStringLiteral("TEST"));
            QVERIFY(!window.demoRunner().timerRunning());
            QTRY_VERIFY(probe(window).testButton().isEnabled());
            QVERIFY2(probe(window).statusLine().text().startsWith(QStringLiteral("Invalid file")),
                     qPrintable(probe(window).statusLine().text()));
        }
        // After two failed presses the path is still that of the first entry: a failure does not
        // move the runner on to "-".
        QCOMPARE(window.demoRunner().demoPath(), QStringLiteral("QZ Examples\\a.qz"));
        QVERIFY(programOutput(window).isEmpty());
    }

    void aCompileErrorEndsTheRun() {
        WindowFixture fixture({"a.qz", "bad.qz", "c.qz", "-"});
        Workbench& window = *fixture.window;
        writeDemo(fixture, "a.qz", "print(\"A\");\r\n");
        // The string is not closed before the line ends, so this demo fails to compile. c.qz
        // stands after it only to show, by the absence of "C", that the run went no further.
        writeDemo(fixture, "bad.qz", "s = \"never closed\r\n");
        writeDemo(fixture, "c.qz", "print(\"C\");\r\n");
        probe(window).testButton().click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.demoRunner().active(), kTimeout);
        QCOMPARE(probe(window).testButton().text(), QStringLiteral("TEST"));
        QCOMPARE(window.demoRunner().demoPath(), QStringLiteral("QZ Examples\\bad.qz"));
        QVERIFY(probe(window).statusLine().text().startsWith(QStringLiteral("Error 7: ")));
        // Both lines come from a.qz, which runs at the press and again when its countdown ends.
        QCOMPARE(programOutput(window), (QStringList{"A", "A"}));
    }

    void aRunTimeStopDoesNotEndTheRun() {
        WindowFixture fixture({"zero.qz", "b.qz", "-"});
        Workbench& window = *fixture.window;
        writeDemo(fixture, "zero.qz", "x = 0;\r\nprint(1 / x);\r\n");
        writeDemo(fixture, "b.qz", "print(\"B\");\r\n");
        probe(window).testButton().click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.demoRunner().active(), kTimeout);
        QTRY_COMPARE(programOutput(window), (QStringList{"B"}));
        QVERIFY(linesOf(probe(window).outputList())
                    .contains(QStringLiteral("Run stopped: division by zero (line 2)")));
    }

    void aSecondPressSkipsToTheNextDemo() {
        // With a period of a minute no tick falls within the test, so a move to another demo can
        // come only from a press.
        WindowFixture fixture({"a.qz", "b.qz", "c.qz", "-"}, std::chrono::milliseconds(60000));
        Workbench& window = *fixture.window;
        writeDemo(fixture, "a.qz", "print(\"A\");\r\n");
        writeDemo(fixture, "b.qz", "print(\"B\");\r\n");
        writeDemo(fixture, "c.qz", "print(\"C\");\r\n");
        probe(window).testButton().click();
        QTRY_COMPARE(programOutput(window), (QStringList{"A"}));
        // click() does nothing on a disabled button, so the second press has to wait until the
        // first demo has given the button back.
        QTRY_VERIFY(probe(window).testButton().isEnabled());
        probe(window).testButton().click();
        QTRY_COMPARE(programOutput(window), (QStringList{"A", "B"}));
        QVERIFY(window.demoRunner().active());
        // No tick has counted down for b.qz yet, so the count is at its start and the caption
        // carries no number.
        QCOMPARE(window.demoRunner().countdown(), DemoRunner::kCountdownStart);
        QCOMPARE(probe(window).testButton().text(), QStringLiteral("CONTINUE"));
    }

    void pressingPastTheLastDemoEndsTheRun() {
        WindowFixture fixture({"a.qz", "-"}, std::chrono::milliseconds(60000));
        Workbench& window = *fixture.window;
        writeDemo(fixture, "a.qz", "print(\"A\");\r\n");
        probe(window).testButton().click();
        QTRY_COMPARE(programOutput(window), (QStringList{"A"}));
        QTRY_VERIFY(probe(window).testButton().isEnabled());
        // The next entry after a.qz is "-", so this press ends the run at once instead of starting
        // a demo.
        probe(window).testButton().click();
        QVERIFY(!window.demoRunner().active());
        QTRY_VERIFY(probe(window).testButton().isEnabled());
        QCOMPARE(probe(window).testButton().text(), QStringLiteral("TEST"));
        QCOMPARE(programOutput(window), (QStringList{"A"}));
        // The end marker is no file: the runner goes back to idle without trying it.
        QTest::qWait(300);
        QCOMPARE(window.demoRunner().demoPath(), QStringLiteral("QZ Examples\\a.qz"));
        QVERIFY2(!probe(window).statusLine().text().contains(QStringLiteral("Invalid file")),
                 qPrintable(probe(window).statusLine().text()));
    }

    void eachDemoIsComparedWithItsOutFile() {
        WindowFixture fixture({"a.qz", "b.qz", "-"});
        Workbench& window = *fixture.window;
        writeDemo(fixture, "a.qz", "print(\"A\");\r\n");
        writeDemo(fixture, "a.out", "A\r\n");
        writeDemo(fixture, "b.qz", "print(\"B\");\r\nprint(\"b\");\r\n");
        writeDemo(fixture, "b.out", "B\r\nc\r\n");
        probe(window).testButton().click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.demoRunner().active(), kTimeout);
        // The first demo runs twice but counts once.
        QTRY_COMPARE(probe(window).statusLine().text(), QStringLiteral("1 passed, 1 failed"));
        // The list holds other lines as well; ".qz: " picks out the verdicts, which begin with the
        // demo's name.
        const QStringList verdicts =
            linesOf(probe(window).outputList()).filter(QStringLiteral(".qz: "));
        QCOMPARE(verdicts, (QStringList{"a.qz: ok", "a.qz: ok", "b.qz: differs at line 2"}));
    }

    void escapeCancelsATestRun() {
        WindowFixture fixture({"a.qz", "b.qz", "-"}, std::chrono::milliseconds(60000));
        Workbench& window = *fixture.window;
        writeDemo(fixture, "a.qz", "print(\"A\");\r\n");
        writeDemo(fixture, "a.out", "A\r\n");
        writeDemo(fixture, "b.qz", "print(\"B\");\r\n");
        window.activateWindow();
        // The Escape shortcut is answered only in an active window, so the key must not be sent
        // earlier.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        probe(window).testButton().click();
        QTRY_COMPARE(programOutput(window), (QStringList{"A"}));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.demoRunner().active());
        QVERIFY(!window.demoRunner().timerRunning());
        QCOMPARE(probe(window).testButton().text(), QStringLiteral("TEST"));
        // a.qz was already judged against a.out when Escape came, so the cancelled run still
        // reports one pass.
        QCOMPARE(probe(window).statusLine().text(),
                 QStringLiteral("Test run cancelled: 1 passed, 0 failed"));
        // Leaves time for a demo started by mistake after the cancel to print; the output must
        // still be the single "A".
        QTest::qWait(300);
        QCOMPARE(programOutput(window), (QStringList{"A"}));
    }

    void unsavedEditorTextIsNotReplaced() {
        WindowFixture fixture({"a.qz", "-"}, std::chrono::milliseconds(60000));
        Workbench& window = *fixture.window;
        writeDemo(fixture, "a.qz", "print(\"A\");\r\n");
        // Typed in, so that it counts as unsaved work. The demo then runs from its file and prints
        // "A" while the editor keeps this text.
        typeText(probe(window).sourceEditor(), QStringLiteral("my own work"));
        probe(window).testButton().click();
        QTRY_COMPARE(programOutput(window), (QStringList{"A"}));
        QCOMPARE(probe(window).sourceEditor().toPlainText(), QStringLiteral("my own work"));
    }
};

}  // namespace

// The test class is local to this file, so the caller gets it as a plain QObject, which is enough
// for Qt Test to run its slots.
std::unique_ptr<QObject> makeDemoRunnerTests() {
    return std::make_unique<DemoRunnerTests>();
}

}  // namespace qz::test

#include "demo_runner_test.moc"
