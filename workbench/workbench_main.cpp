// The workbench: the window over one compiler and machine, until the user quits.
//   qz-workbench                    the window, with the start-up example
//   qz-workbench FILE               the window with FILE in the editor
//   qz-workbench --screenshot FILE  compiles and runs the start-up example, saves a picture
//                                   of the window to FILE and quits (for the documentation)
//   ... --source PROGRAM            the same with PROGRAM (UTF-8) in the editor; an error or
//                                   a stop is shown at its place, as a click on it would
//   ... --show completion|menu      types the start of a built-in's name into the editor, or
//                                   opens the Build menu, and takes the whole screen (a display
//                                   server is needed for the popup: run under Xvfb)
//   ... --debug LINES [--steps N] [--expand NAMES]
//                                   debugs PROGRAM with breakpoints on LINES (comma-separated)
//                                   and takes the picture at the first pause, after N steps
//                                   over, with the variables NAMES expanded
//   ... --watch EXPRESSIONS         with --debug: watches EXPRESSIONS (separated by ";")
//   ... --to-end                    with --debug: continues at every pause and takes the
//                                   picture once the run is over (a stop with its calls)
//   ... --breakpoints LINES         without --debug: breakpoints on LINES before the build
//   ... --size WIDTHxHEIGHT         the window's size for the picture
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "language/files.h"
#include "workbench/debug_panel.h"
#include "workbench/window.h"
#include "workbench/window_editor.h"
#include "workbench/window_probe.h"

namespace {

// Types text into a widget as key presses would.
void type(QWidget& widget, const QString& text) {
    for (const QChar character : text) {
        const int key = character == QLatin1Char('\n') ? int{Qt::Key_Return}
                                                       : int{character.toUpper().unicode()};
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(&widget, &release);
    }
}

void pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The value of an option, or an empty text.
QString option(const QStringList& arguments, const QString& name) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

// Debugs the editor's program and saves a picture of the window paused as the options ask.
int debugPicture(qz::Workbench& workbench, const QStringList& arguments, const QString& file) {
    const qz::WindowProbe probe(workbench);
    for (const QString& line : option(arguments, QStringLiteral("--debug")).split(','))
        probe.sourceEditor().toggleBreakpoint(line.toInt());
    int steps = option(arguments, QStringLiteral("--steps")).toInt();
    const QStringList expand = option(arguments, QStringLiteral("--expand")).split(',');
    const bool toEnd = arguments.contains(QStringLiteral("--to-end"));
    for (const QString& expression :
         option(arguments, QStringLiteral("--watch")).split(';', Qt::SkipEmptyParts))
        probe.debugPanel().addWatch(expression);
    bool saved = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!workbench.paused()) return;
        if (toEnd) return workbench.continueCommand();
        if (steps-- > 0) return workbench.stepOverCommand();
        QTreeWidget& tree = probe.debugPanel().variables();
        for (QTreeWidgetItem* item :
             tree.findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
            if (expand.contains(item->text(0))) item->setExpanded(true);
        pause(200);
        saved = workbench.grab().save(file);
        workbench.stopCommand();
    });
    watch.start(20);
    workbench.debugCommand();
    if (toEnd) {
        pause(200);
        saved = workbench.grab().save(file);
    }
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qz::Workbench workbench;
    const qz::WindowProbe probe(workbench);
    const QStringList arguments = QApplication::arguments();
    const QStringList size = option(arguments, QStringLiteral("--size")).split('x');
    if (size.size() == 2) workbench.resize(size[0].toInt(), size[1].toInt());
    workbench.show();
    // A file named on the command line (the desktop entry passes one) replaces the example.
    const bool fileGiven = arguments.size() == 2 && !arguments[1].startsWith(QStringLiteral("--"));
    workbench.startUp(fileGiven ? arguments[1] : QString());
    const qsizetype at = arguments.indexOf("--screenshot");
    if (at >= 0 && at + 1 < arguments.size()) {
        const qsizetype source = arguments.indexOf("--source");
        if (source >= 0 && source + 1 < arguments.size()) {
            const auto bytes = qz::readFile(arguments[source + 1].toStdString());
            probe.sourceEditor().setPlainText(QString::fromUtf8(bytes.value_or("")));
        }
        if (arguments.contains(QStringLiteral("--debug")))
            return debugPicture(workbench, arguments, arguments[at + 1]);
        const QString breakpoints = option(arguments, QStringLiteral("--breakpoints"));
        for (const QString& line : breakpoints.split(',', Qt::SkipEmptyParts))
            probe.sourceEditor().toggleBreakpoint(line.toInt());
        workbench.compileCommand();
        if (workbench.session().hasProgram()) {
            workbench.runCommand();
            probe.pages().setCurrentIndex(0);
        }
        const qsizetype show = arguments.indexOf("--show");
        if (show >= 0 && show + 1 < arguments.size()) {
            if (arguments[show + 1] == QStringLiteral("completion")) {
                probe.pages().setCurrentIndex(1);
                probe.sourceEditor().moveCursor(QTextCursor::End);
                workbench.activateWindow();
                probe.sourceEditor().setFocus();
                type(probe.sourceEditor(), QStringLiteral("\ns$ = capi"));
            } else {
                QMenu* build = workbench.menuAction(QStringLiteral("Compile"))->menu() != nullptr
                                   ? nullptr
                                   : qobject_cast<QMenu*>(
                                         workbench.menuAction(QStringLiteral("Compile"))->parent());
                if (build != nullptr) workbench.menuBar()->setActiveAction(build->menuAction());
            }
            pause(500);
            const QRect frame = workbench.frameGeometry();
            const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
            return screen.copy(frame).save(arguments[at + 1]) ? 0 : 1;
        }
        QListWidget& output = probe.outputList();
        QListWidgetItem* last = output.item(output.count() - 1);
        if (source >= 0 && last != nullptr && last->data(Qt::UserRole).isValid())
            Q_EMIT output.itemClicked(last);
        QApplication::processEvents();
        return workbench.grab().save(arguments[at + 1]) ? 0 : 1;
    }
    return QApplication::exec();
}
