// The pace of a run's output: the window handles its events about 60 times a second of its
// clock, not after every piece of output, and a run's Runtime leaves out the time it spent
// paused. Clocks here are the tests' own, so nothing depends on the machine's speed.
#include <QListWidget>
#include <QObject>
#include <QTest>
#include <QTimer>

#include "tests/window/window_fixture.h"
#include "workbench/output_pace.h"
#include "workbench/window_editor.h"

namespace qz::test {
namespace {

class PaceTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void eventsAreHandledOncePerPeriod_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("until");
        QTest::addColumn<int>("handled");
        QTest::newRow("a tick every millisecond") << 1 << 100 << 6;
        QTest::newRow("a tick every 5 ms") << 5 << 100 << 5;  // at 20, 40, 60, 80, 100
        QTest::newRow("ticks slower than the period") << 40 << 200 << 5;
        QTest::newRow("less than one period") << 1 << 15 << 0;
    }
    void eventsAreHandledOncePerPeriod() {
        QFETCH(int, step);
        QFETCH(int, until);
        QFETCH(int, handled);
        std::int64_t now = 0;
        int calls = 0;
        OutputPace pace([&] { return now; }, [&] { ++calls; });
        pace.startRun();
        for (now = step; now <= until; now += step)
            pace.tick();
        QCOMPARE(pace.handled(), handled);
        QCOMPARE(calls, handled);
    }

    void theRunClockLeavesOutPauses() {
        std::int64_t now = 1000;
        OutputPace pace([&] { return now; }, {});
        pace.startRun();
        const std::int64_t start = pace.runClock();
        now += 100;
        pace.pauseBegins();
        now += 5000;
        QCOMPARE(pace.runClock() - start, std::int64_t{100});  // stands still while paused
        pace.pauseEnds();
        now += 50;
        QCOMPARE(pace.runClock() - start, std::int64_t{150});
        // A second pause adds to the first.
        pace.pauseBegins();
        now += 700;
        pace.pauseEnds();
        QCOMPARE(pace.runClock() - start, std::int64_t{150});
    }

    void twentyThousandLinesHandTheWindowItsEventsAtThePace() {
        // Each reading of the clock is one millisecond later. Each line is three pieces of
        // output ("line ", the number, the line end), each followed by the event wait: a run
        // that handled the events at every wait would do so 60,000 times, at the pace about
        // once per 17 readings.
        std::int64_t now = 0;
        WindowFixture fixture({}, std::chrono::milliseconds(5), [&] { return ++now; });
        Workbench& window = *fixture.window;
        window.session().options().set(Options::kWait, 4);
        probe(window).sourceEditor().setPlainText(QStringLiteral(
            "i = 0;\nwhile (i < 20000) {\n  print(\"line \", i);\n  i = i + 1;\n}\n"));
        window.buildAndRunCommand();
        QCOMPARE(programOutput(window).size(), 20000);
        QCOMPARE(programOutput(window).last(), QStringLiteral("line 19999"));
        const int handled = probe(window).pace().handled();
        QVERIFY2(handled >= 60000 / 20 && handled <= 60000 / 15,
                 qPrintable(QString::number(handled)));
    }

    void runtimeLeavesOutTimeSpentPaused() {
        std::int64_t now = 0;
        WindowFixture fixture({}, std::chrono::milliseconds(5), [&] { return now; });
        Workbench& window = *fixture.window;
        probe(window).sourceEditor().setPlainText(QStringLiteral("x = 1;\nx = 2;\nprint(x);\n"));
        probe(window).sourceEditor().toggleBreakpoint(2);
        QTimer::singleShot(0, &window, [&] {
            QTRY_VERIFY(window.paused());
            now += 60000;  // a minute looking at the variables
            window.continueCommand();
        });
        window.debugCommand();
        QCOMPARE(window.pauseCount(), 1);
        QCOMPARE(linesOf(probe(window).debugList()).last(),
                 QStringLiteral("Runtime: 0.00 seconds. SP = 0"));
    }
};

}  // namespace

std::unique_ptr<QObject> makePaceTests() {
    return std::make_unique<PaceTests>();
}

}  // namespace qz::test

#include "pace_test.moc"
