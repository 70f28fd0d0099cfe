// The source editor: a monospace plain-text editor with line numbers and a marker margin.
#pragma once

#include <QPlainTextEdit>

namespace qz {

// What a marker in the margin says about its line.
enum class LineMark { None, Error, Stop };

class SourceEditor : public QPlainTextEdit {
  public:
    explicit SourceEditor(QWidget* parent);

    // Moves the cursor to the start of a line (1-based, as the compiler counts) and shows it.
    void goToLine(int line);
    // Moves the cursor to a column of a line (both 1-based; clamped to the line) and shows it.
    void goTo(int line, int column);
    // Selects a whole line and shows it.
    void selectLine(int line);
    // Marks a line in the margin, with its background and an underline at the column; the mark
    // stays until the text changes or another mark replaces it.
    void markLine(LineMark mark, int line, int column);
    void clearMark();
    LineMark mark() const { return mark_; }
    int markedLine() const { return markedLine_; }

    int lineNumberWidth() const;
    void paintLineNumbers(QPaintEvent* event);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void updateMargin();
    void showMark();
    void scrollLineNumbers(const QRect& rect, int dy);

    QWidget* lineNumbers_;
    LineMark mark_ = LineMark::None;
    int markedLine_ = 0;
    int markedColumn_ = 0;
};

// The fixed-pitch font of both editors.
QFont editorFont();

}  // namespace qz
