// Copies of the editor's unsaved text in the user's state folder, so that a crash or a kill of
// the window loses at most a few seconds of typing; the next start offers the copy back.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QWidget;

namespace qz {

class WindowDialogs;

// A copy another window left behind when it did not end cleanly.
struct LeftText {
    QString path;    // the copy itself
    QString file;    // the file the text belonged to; empty for an unnamed text
    QDateTime time;  // when the copy was made
    QString text;    // the editor's text, as it was
};

class UnsavedText : public QObject {
  public:
    // While the text changes, a copy is written at most this often.
    static constexpr int kCopyPeriodMilliseconds = 3000;

    // folder: where the copies go; empty: the user's state folder. fileName: the file the
    // editor's text belongs to now.
    UnsavedText(QPlainTextEdit& editor, QString folder, std::function<QString()> fileName);
    // A window that ends cleanly leaves no copy.
    ~UnsavedText() override;
    UnsavedText(const UnsavedText&) = delete;
    UnsavedText& operator=(const UnsavedText&) = delete;

    // Writes the copy now when the text changed since the last one (before Compile, Run and
    // Debug, which may take the window down); an unmodified text needs none.
    void keepNow();
    // The text is saved or given up: its copy goes.
    void discard();

    // The newest copy whose window no longer runs, if any.
    std::optional<LeftText> leftText() const;
    // Asks "Recover the unsaved text of FILE from TIME?" for the newest left copy and hands
    // its text to take on yes; the copy goes either way.
    void offerLeftText(WindowDialogs& dialogs, QWidget* parent,
                       const std::function<void(const LeftText&)>& take);

    QString folder() const { return folder_; }
    // This window's copy.
    QString copyPath() const;

  private:
    void changed();

    QPlainTextEdit& editor_;
    QString folder_;
    std::function<QString()> fileName_;
    QTimer timer_;
    bool pending_ = false;  // changed since the last copy
};

// The question the offer asks.
QString recoveryQuestion(const LeftText& left);

}  // namespace qz
