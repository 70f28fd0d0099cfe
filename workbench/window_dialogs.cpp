// The file and message dialogs, behind a seam the tests replace.
#include "workbench/window_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace qz {

QString PlatformDialogs::chooseFileToOpen(QWidget* parent, const QString& title,
                                          const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString PlatformDialogs::chooseFileToSave(QWidget* parent, const QString& title,
                                          const QString& startName, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, startName, filter);
}

void PlatformDialogs::showMessage(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

SaveChoice PlatformDialogs::askToSave(QWidget* parent, const QString& caption,
                                      const QString& text) {
    const auto answer = QMessageBox::question(
        parent, caption, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        QMessageBox::Save);
    if (answer == QMessageBox::Save) return SaveChoice::Save;
    return answer == QMessageBox::Discard ? SaveChoice::Discard : SaveChoice::Cancel;
}

int PlatformDialogs::askForLine(QWidget* parent, int lastLine, int current) {
    bool chosen = false;
    const int line = QInputDialog::getInt(parent, QStringLiteral("Go to Line"),
                                          QStringLiteral("Line (1 to %1):").arg(lastLine), current,
                                          1, lastLine, 1, &chosen);
    return chosen ? line : 0;
}

int PlatformDialogs::askForMemoryBudget(QWidget* parent, int current) {
    bool chosen = false;
    const int budget =
        QInputDialog::getInt(parent, QStringLiteral("Memory Budget"),
                             QStringLiteral("MiB a run may hold for the program (0: no limit):"),
                             current, 0, 1024 * 1024, 64, &chosen);
    return chosen ? budget : -1;
}

}  // namespace qz
