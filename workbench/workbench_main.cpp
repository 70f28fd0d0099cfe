// The workbench: the window over one compiler and machine, until the user quits.
#include <QApplication>

#include "workbench/window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qz::Workbench workbench;
    workbench.show();
    workbench.startUp();
    return QApplication::exec();
}
