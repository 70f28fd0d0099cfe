// Runs every window test class; the process fails when any of them does.
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTest>

#include <memory>
#include <vector>

namespace qz::test {
// Builds the window test suites through their factories and runs them one after another under a
// single QApplication, adding up the failures for the exit code; started with the child arguments,
// it becomes a window instead and runs no suite.
std::unique_ptr<QObject> makeTextTests();
std::unique_ptr<QObject> makeCommandTests();
std::unique_ptr<QObject> makeDemoRunnerTests();
std::unique_ptr<QObject> makePlaceTests();
std::unique_ptr<QObject> makeDesktopTests();
std::unique_ptr<QObject> makeEditorTests();
std::unique_ptr<QObject> makeDebuggerTests();
std::unique_ptr<QObject> makeMemoryTests();
int unsavedTextChild(const QString& stateFolder, const QString& file, const QString& text);
std::unique_ptr<QObject> makePaceTests();
}  // namespace qz::test

int main(int argc, char** argv) {
    // Comes before the child check because the child opens a window too, and widgets need an
    // application object.
    QApplication application(argc, argv);
    // The memory tests start this program again as a window they kill.
    if (argc == 5 && QByteArray(argv[1]) == "--unsaved-text-child")
        return qz::test::unsavedTextChild(QString::fromLocal8Bit(argv[2]),
                                          QString::fromLocal8Bit(argv[3]),
                                          QString::fromLocal8Bit(argv[4]));
    std::vector<std::unique_ptr<QObject>> suites;
    suites.push_back(qz::test::makeTextTests());
    suites.push_back(qz::test::makeCommandTests());
    suites.push_back(qz::test::makeDemoRunnerTests());
    suites.push_back(qz::test::makePlaceTests());
    suites.push_back(qz::test::makeDesktopTests());
    suites.push_back(qz::test::makeEditorTests());
    suites.push_back(qz::test::makeDebuggerTests());
    suites.push_back(qz::test::makeMemoryTests());
    suites.push_back(qz::test::makePaceTests());
    int failures = 0;
    // A suite with failures does not stop the ones after it.
    for (const auto& suite : suites)
        failures += QTest::qExec(suite.get(), argc, argv);
    // Reduced to 0 or 1 because a Unix exit status keeps only eight bits: a raw count of 256 would
    // read as success.
    return failures == 0 ? 0 : 1;
}
