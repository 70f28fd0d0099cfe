// The questions the window asks the user: file dialogs and message boxes behind one interface,
// so that tests answer them without a modal dialog.
#pragma once

#include <QString>

class QWidget;

namespace qz {

// When a breakpoint pauses: its condition (a QZLang expression; empty: always) holds, at the
// hitCount-th time it is reached so.
struct BreakpointOptions {
    QString condition;
    int hitCount = 1;

    bool plain() const { return condition.isEmpty() && hitCount <= 1; }
    bool operator==(const BreakpointOptions&) const = default;
};

// The answer to "save the changes first?".
enum class SaveChoice { Save, Discard, Cancel };

class WindowDialogs {
  public:
    virtual ~WindowDialogs() = default;
    // A chosen path, or an empty text on cancel.
    virtual QString chooseFileToOpen(QWidget* parent, const QString& title, const QString& folder,
                                     const QString& filter) = 0;
    virtual QString chooseFileToSave(QWidget* parent, const QString& title,
                                     const QString& startName, const QString& filter) = 0;
    // A message with an OK button only.
    virtual void showMessage(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Whether to save the editor's unsaved changes first, lose them, or not go on.
    virtual SaveChoice askToSave(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A question answered yes or no.
    virtual bool askYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A line number from 1 to lastLine, starting at current; 0 on cancel.
    virtual int askForLine(QWidget* parent, int lastLine, int current) = 0;
    // A run's memory budget in MiB, starting at current (0: no limit); -1 on cancel.
    virtual int askForMemoryBudget(QWidget* parent, int current) = 0;
    // A breakpoint's condition and hit count, starting from current; false on cancel.
    virtual bool askForBreakpointOptions(QWidget* parent, int line, BreakpointOptions& options) = 0;
};

// The platform's dialogs and message boxes.
class PlatformDialogs : public WindowDialogs {
  public:
    QString chooseFileToOpen(QWidget* parent, const QString& title, const QString& folder,
                             const QString& filter) override;
    QString chooseFileToSave(QWidget* parent, const QString& title, const QString& startName,
                             const QString& filter) override;
    void showMessage(QWidget* parent, const QString& caption, const QString& text) override;
    SaveChoice askToSave(QWidget* parent, const QString& caption, const QString& text) override;
    bool askYesNo(QWidget* parent, const QString& caption, const QString& text) override;
    int askForLine(QWidget* parent, int lastLine, int current) override;
    int askForMemoryBudget(QWidget* parent, int current) override;
    bool askForBreakpointOptions(QWidget* parent, int line, BreakpointOptions& options) override;
};

}  // namespace qz
