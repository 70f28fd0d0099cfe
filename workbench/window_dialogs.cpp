// The file and message dialogs, behind a seam the tests replace.
#include "workbench/window_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>

namespace qz {

QString PlatformDialogs::chooseFileToOpen(QWidget* parent, const QString& title,
                                          const QString& folder, const QString& filter) {
    // Blocks until the dialog closes; on cancel Qt returns a null string, which the caller sees as
    // empty.
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

// startName goes in as Qt's starting path, so it may carry a folder, a suggested file name or
// both. Qt itself asks before an existing file is chosen.
QString PlatformDialogs::chooseFileToSave(QWidget* parent, const QString& title,
                                          const QString& startName, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, startName, filter);
}

void PlatformDialogs::showMessage(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

SaveChoice PlatformDialogs::askToSave(QWidget* parent, const QString& caption,
                                      const QString& text) {
    // Save is the default button, so Enter keeps the changes.
    const auto answer = QMessageBox::question(
        parent, caption, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        QMessageBox::Save);
    if (answer == QMessageBox::Save) return SaveChoice::Save;
    // Whatever is neither Save nor Discard ends as Cancel, also Escape or closing the box, so
    // changes are lost on an explicit Discard alone.
    return answer == QMessageBox::Discard ? SaveChoice::Discard : SaveChoice::Cancel;
}

// Enter answers yes; Escape counts as No, the one button with a rejecting role.
bool PlatformDialogs::askYesNo(QWidget* parent, const QString& caption, const QString& text) {
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

int PlatformDialogs::askForLine(QWidget* parent, int lastLine, int current) {
    bool chosen = false;
    // On cancel getInt hands back the starting value, so only the flag tells a cancel from an
    // accepted line. Lines start at 1, which leaves 0 free to mean cancel.
    const int line = QInputDialog::getInt(parent, QStringLiteral("Go to Line"),
                                          QStringLiteral("Line (1 to %1):").arg(lastLine), current,
                                          1, lastLine, 1, &chosen);
    return chosen ? line : 0;
}

// Here 0 is a real answer, so cancel needs -1. The field goes up to 1048576 MiB in steps of 64.
int PlatformDialogs::askForMemoryBudget(QWidget* parent, int current) {
    bool chosen = false;
    const int budget =
        QInputDialog::getInt(parent, QStringLiteral("Memory Budget"),
                             QStringLiteral("MiB a run may hold for the program (0: no limit):"),
                             current, 0, 1024 * 1024, 64, &chosen);
    return chosen ? budget : -1;
}

// options is both input and output: it fills the fields and is written back after OK, so a cancel
// leaves it untouched.
bool PlatformDialogs::askForBreakpointOptions(QWidget* parent, int line,
                                              BreakpointOptions& options) {
    // The dialog lives on the stack and owns its widgets and layout, so they all go when the
    // function returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Breakpoint on line %1").arg(line));
    auto* form = new QFormLayout(&dialog);
    auto* condition = new QLineEdit(options.condition, &dialog);
    condition->setPlaceholderText(QStringLiteral("always; or an expression such as n == 3"));
    auto* hits = new QSpinBox(&dialog);
    // The range must come before the value: setValue then lifts a count of 0 to 1.
    hits->setRange(1, 1000000);
    hits->setValue(options.hitCount);
    form->addRow(QStringLiteral("Pause when"), condition);
    form->addRow(QStringLiteral("at hit number"), hits);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    // A condition of blanks alone becomes empty, which plain() takes as no condition.
    options.condition = condition->text().trimmed();
    options.hitCount = hits->value();
    return true;
}

}  // namespace qz
