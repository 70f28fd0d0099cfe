// The source editor: a monospace plain-text editor with line numbers in its left margin.
#pragma once

#include <QPlainTextEdit>

namespace qz {

class SourceEditor : public QPlainTextEdit {
  public:
    explicit SourceEditor(QWidget* parent);

    // Moves the cursor to the start of a line (1-based, as the compiler counts) and shows it.
    void goToLine(int line);
    int lineNumberWidth() const;
    void paintLineNumbers(QPaintEvent* event);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void updateMargin();
    void scrollLineNumbers(const QRect& rect, int dy);

    QWidget* lineNumbers_;
};

// The fixed-pitch font of both editors.
QFont editorFont();

}  // namespace qz
