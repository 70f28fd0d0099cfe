// The workbench: the window over one compiler and machine, until the user quits.
//   qz-workbench                    the window
//   qz-workbench --screenshot FILE  compiles and runs the start-up example, saves a picture
//                                   of the window to FILE and quits (for the documentation)
//   ... --source PROGRAM            the same with PROGRAM (UTF-8) in the editor; an error or
//                                   a stop is shown at its place, as a click on it would
#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <QStringList>
#include <QTabWidget>

#include "language/files.h"
#include "workbench/window.h"
#include "workbench/window_editor.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qz::Workbench workbench;
    workbench.show();
    workbench.startUp();
    const QStringList arguments = QApplication::arguments();
    const qsizetype at = arguments.indexOf("--screenshot");
    if (at >= 0 && at + 1 < arguments.size()) {
        const qsizetype source = arguments.indexOf("--source");
        if (source >= 0 && source + 1 < arguments.size()) {
            const auto bytes = qz::readFile(arguments[source + 1].toStdString());
            workbench.sourceEditor().setPlainText(QString::fromUtf8(bytes.value_or("")));
        }
        workbench.compileCommand();
        if (workbench.session().hasProgram()) {
            workbench.runCommand();
            workbench.pages().setCurrentIndex(0);
        }
        QListWidget& output = workbench.outputList();
        QListWidgetItem* last = output.item(output.count() - 1);
        if (source >= 0 && last != nullptr && last->data(Qt::UserRole).isValid())
            Q_EMIT output.itemClicked(last);
        QApplication::processEvents();
        return workbench.grab().save(arguments[at + 1]) ? 0 : 1;
    }
    return QApplication::exec();
}
