// The language guide inside the window (F1): the Markdown text rendered by Qt, its headings as
// a contents list that leads to each, its links to sections followed, and a find field.
#pragma once

#include <QDialog>

#include <filesystem>

class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace qz {

class GuideView : public QDialog {
  public:
    // Shows the window's guide, made on first use.
    static GuideView& show(QWidget& window);
    // Where the guide is: beside the installed program (its share folder), else in the source
    // tree of the working folder or of the program's build folder; empty when nowhere.
    static QString findGuide();

    explicit GuideView(QWidget* parent);

    QTextBrowser& text() { return *text_; }
    QListWidget& contents() { return *contents_; }
    QLineEdit& findField() { return *findField_; }
    // Scrolls to the heading a "#name" link names (GitHub's heading names); false when none.
    bool goToSection(const QString& name);
    // Finds the text after the selection, wrapping at the end; false when it occurs nowhere.
    bool findNext(const QString& text);

  private:
    void load(const QString& path);
    void goToHeading(int block);

    QTextBrowser* text_;
    QListWidget* contents_;
    QLineEdit* findField_;
};

}  // namespace qz
