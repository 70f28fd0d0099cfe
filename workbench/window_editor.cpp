// The source editor with line numbers.
#include "workbench/window_editor.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace qz {
namespace {

// Blank pixels on either side of the numbers.
constexpr int kNumberPadding = 4;
// The marker column left of the numbers.
constexpr int kMarkerWidth = 12;

QColor markColor(LineMark mark) {
    return mark == LineMark::Error ? QColor(0xD0, 0x30, 0x30) : QColor(0xE0, 0x90, 0x20);
}

class LineNumberArea : public QWidget {
  public:
    explicit LineNumberArea(SourceEditor& editor) : QWidget(&editor), editor_(editor) {}
    QSize sizeHint() const override { return QSize(editor_.lineNumberWidth(), 0); }

  protected:
    void paintEvent(QPaintEvent* event) override { editor_.paintLineNumbers(event); }

  private:
    SourceEditor& editor_;
};

}  // namespace

QFont editorFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

SourceEditor::SourceEditor(QWidget* parent)
    : QPlainTextEdit(parent), lineNumbers_(new LineNumberArea(*this)) {
    setFont(editorFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateMargin(); });
    connect(this, &QPlainTextEdit::updateRequest, this,
            [this](const QRect& rect, int dy) { scrollLineNumbers(rect, dy); });
    // A mark belongs to the text it was made for.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed != 0 || added != 0) clearMark();
    });
    updateMargin();
}

int SourceEditor::lineNumberWidth() const {
    int digits = 1;
    for (int count = std::max(1, blockCount()); count >= 10; count /= 10)
        ++digits;
    return kMarkerWidth + 2 * kNumberPadding +
           fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void SourceEditor::goToLine(int line) {
    QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid()) block = document()->lastBlock();
    QTextCursor cursor(block);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void SourceEditor::goTo(int line, int column) {
    QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid()) block = document()->lastBlock();
    QTextCursor cursor(block);
    const int offset = std::clamp(column - 1, 0, std::max(0, block.length() - 1));
    cursor.setPosition(block.position() + offset);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void SourceEditor::selectLine(int line) {
    const QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void SourceEditor::markLine(LineMark mark, int line, int column) {
    mark_ = mark;
    markedLine_ = line;
    markedColumn_ = column;
    showMark();
}

void SourceEditor::clearMark() {
    if (mark_ == LineMark::None) return;
    mark_ = LineMark::None;
    markedLine_ = markedColumn_ = 0;
    showMark();
}

// The marked line's background and, at its column, a wavy underline.
void SourceEditor::showMark() {
    QList<QTextEdit::ExtraSelection> selections;
    const QTextBlock block = document()->findBlockByNumber(markedLine_ - 1);
    if (mark_ != LineMark::None && block.isValid()) {
        QColor background = markColor(mark_);
        background.setAlpha(40);
        QTextEdit::ExtraSelection line;
        line.format.setBackground(background);
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = QTextCursor(block);
        selections.append(line);
        if (markedColumn_ > 0 && block.length() > 1) {
            QTextEdit::ExtraSelection place;
            place.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            place.format.setUnderlineColor(markColor(mark_));
            const int offset = std::clamp(markedColumn_ - 1, 0, block.length() - 2);
            place.cursor = QTextCursor(block);
            place.cursor.setPosition(block.position() + offset);
            place.cursor.setPosition(block.position() + offset + 1, QTextCursor::KeepAnchor);
            selections.append(place);
        }
    }
    setExtraSelections(selections);
    lineNumbers_->update();
}

void SourceEditor::paintLineNumbers(QPaintEvent* event) {
    QPainter painter(lineNumbers_);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            painter.drawText(0, top, lineNumbers_->width() - kNumberPadding, fontMetrics().height(),
                             Qt::AlignRight, QString::number(block.blockNumber() + 1));
            if (mark_ != LineMark::None && block.blockNumber() + 1 == markedLine_) {
                const int size = std::min(kMarkerWidth, fontMetrics().height()) - 4;
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setBrush(markColor(mark_));
                painter.setPen(Qt::NoPen);
                painter.drawEllipse(2, top + (fontMetrics().height() - size) / 2, size, size);
                painter.restore();
            }
        }
        top += height;
        block = block.next();
    }
}

void SourceEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    lineNumbers_->setGeometry(QRect(area.left(), area.top(), lineNumberWidth(), area.height()));
}

// Shift+Enter would put a line separator inside a line; the compiler would count a line the
// editor does not show, so every Enter starts a new line.
void SourceEditor::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        textCursor().insertBlock();
        ensureCursorVisible();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SourceEditor::updateMargin() {
    setViewportMargins(lineNumberWidth(), 0, 0, 0);
}

void SourceEditor::scrollLineNumbers(const QRect& rect, int dy) {
    if (dy != 0)
        lineNumbers_->scroll(0, dy);
    else
        lineNumbers_->update(0, rect.y(), lineNumbers_->width(), rect.height());
    if (rect.contains(viewport()->rect())) updateMargin();
}

}  // namespace qz
