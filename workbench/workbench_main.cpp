// The workbench: the window over one compiler and machine, until the user quits.
//   qz-workbench                    the window
//   qz-workbench --screenshot FILE  compiles and runs the start-up example, saves a picture
//                                   of the window to FILE and quits (for the documentation)
#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTabWidget>

#include "workbench/window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qz::Workbench workbench;
    workbench.show();
    workbench.startUp();
    const QStringList arguments = QApplication::arguments();
    const qsizetype at = arguments.indexOf("--screenshot");
    if (at >= 0 && at + 1 < arguments.size()) {
        workbench.compileCommand();
        workbench.runCommand();
        workbench.pages().setCurrentIndex(0);
        QApplication::processEvents();
        return workbench.grab().save(arguments[at + 1]) ? 0 : 1;
    }
    return QApplication::exec();
}
