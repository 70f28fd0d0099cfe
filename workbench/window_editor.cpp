// The source editor with line numbers.
#include "workbench/window_editor.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

namespace qz {
namespace {

// Blank pixels on either side of the numbers.
constexpr int kNumberPadding = 4;
// The marker column left of the numbers: a breakpoint's place, then a mark's.
constexpr int kMarkerSlot = 12;
// Two slots of 12 pixels: paintMarkers draws breakpoints and the arrow in the first, marks in the
// second.
constexpr int kMarkerWidth = 2 * kMarkerSlot;
// One level of indent.
const QString kIndent = QStringLiteral("    ");

// Completion starts after this many letters of a word, or at once with Ctrl+Space.
constexpr int kCompletionPrefix = 3;
// Brace matching looks this far at most, so a huge text stays quick to move through.
constexpr int kBraceReach = 100000;

// The one rule for what a word is, shared by completion and the warning underlines, so both agree
// on where a word ends.
bool isWordCharacter(QChar character) {
    return character.isLetterOrNumber() || character == QLatin1Char('_');
}

const QColor kBreakpointColor(0xE0, 0x30, 0x30);
const QColor kExecutionColor(0xF0, 0xC0, 0x20);

// None gives an invalid colour, so callers test the mark first. The colours are opaque; showMark
// lowers the alpha on its own copy for backgrounds.
QColor markColor(LineMark mark) {
    switch (mark) {
        case LineMark::Error: return QColor(0x90, 0x10, 0x40);
        case LineMark::Warning: return QColor(0xE0, 0xC0, 0x00);
        case LineMark::Stop: return QColor(0xE0, 0x80, 0x10);
        case LineMark::None: break;
    }
    return QColor();
}

// The run of spaces and tabs a line starts with, kept as written, so a new line repeats the same
// mix. A blank line comes back whole.
QString leadingBlanks(const QString& line) {
    int count = 0;
    while (count < line.size() &&
           (line[count] == QLatin1Char(' ') || line[count] == QLatin1Char('\t')))
        ++count;
    return line.left(count);
}

// The strip left of the text. It keeps no state of its own and hands painting, clicks and menus to
// the editor, which owns the breakpoints and marks. As a child of the editor it is deleted with
// it.
class LineNumberArea : public QWidget {
  public:
    // Runs while the editor is still being built, so it may store the reference but must not call
    // the editor.
    explicit LineNumberArea(SourceEditor& editor) : QWidget(&editor), editor_(editor) {}
    QSize sizeHint() const override { return QSize(editor_.lineNumberWidth(), 0); }

  protected:
    void paintEvent(QPaintEvent* event) override { editor_.paintLineNumbers(event); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) editor_.marginPressed(event->pos());
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        editor_.marginMenu(event->pos(), event->globalPos());
    }
    // Tool tips are answered here because they depend on the line under the mouse; other events go
    // on to QWidget, which calls the handlers above.
    bool event(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QWidget::event(event);
        const QPoint position = static_cast<QHelpEvent*>(event)->pos();
        // The strip and the text view share the same top, so the strip's y finds the line; x is 0
        // because its own x means nothing in the text. Block numbers start at 0, lines at 1.
        const int line = editor_.cursorForPosition(QPoint(0, position.y())).blockNumber() + 1;
        const QString tip = editor_.markerTip(line);
        // Hiding takes away a tip still shown for another line.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }

  private:
    SourceEditor& editor_;
};

}  // namespace

QFont editorFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The hint and the fixed pitch steer Qt to another monospaced font if the system's one lacks
    // something; lineNumberWidth counts on digits of equal width.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

SourceEditor::SourceEditor(QWidget* parent)
    : QPlainTextEdit(parent), lineNumbers_(new LineNumberArea(*this)) {
    setFont(editorFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // More lines may need one more digit, and so a wider margin.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateMargin(); });
    connect(this, &QPlainTextEdit::updateRequest, this,
            [this](const QRect& rect, int dy) { scrollLineNumbers(rect, dy); });
    // The braces come first, because showMark draws what matchBraces leaves in braces_.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        matchBraces();
        showMark();
    });
    // A mark belongs to the text it was made for. The signal may come from inside an edit (a
    // clear of the document), where replacing the selections frees cursors the document is
    // still walking: they are redrawn once the edit is done.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                // dropMark clears the data at once, so a redraw during the edit finds no old
                // marks. It returns false when there was nothing to clear, so further typing
                // queues no more redraws.
                if ((removed != 0 || added != 0) && dropMark())
                    QMetaObject::invokeMethod(
                        this, [this] { showMark(); }, Qt::QueuedConnection);
                moveBreakpoints(position);
            });
    // Needs the font set above, since the width is measured with it.
    updateMargin();
}

int SourceEditor::lineNumberWidth() const {
    int digits = 1;
    // Each division by 10 counts one more digit: 250 becomes 25, then 2, which gives 3 digits.
    for (int count = std::max(1, blockCount()); count >= 10; count /= 10)
        ++digits;
    return kMarkerWidth + 2 * kNumberPadding +
           fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

// Lines count from 1. Zero or less goes to the first line, a number past the end to the last one.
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
    // A block's length counts its separator, so length - 1 is the place after the last character.
    // In "abc" the length is 4, and column 9 ends at offset 3; column 0 goes to the line's start.
    const int offset = std::clamp(column - 1, 0, std::max(0, block.length() - 1));
    cursor.setPosition(block.position() + offset);
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Unlike goToLine, a line past the end changes nothing. The selection stops before the line
// separator, and the cursor is left at the line's end.
void SourceEditor::selectLine(int line) {
    const QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

// The mark stays until an edit drops it or clearMark is called. A line of 0 matches no block and
// so draws nothing; a column of 0 leaves out the wavy underline.
void SourceEditor::markLine(LineMark mark, int line, int column, const QString& message) {
    mark_ = mark;
    markedLine_ = line;
    markedColumn_ = column;
    markMessage_ = message;
    showMark();
}

// Replaces the whole list, so an empty one takes the warnings away.
void SourceEditor::setWarnings(const QList<LineNote>& warnings) {
    warnings_ = warnings;
    showMark();
}

void SourceEditor::setCallerLines(const QList<int>& lines) {
    callerLines_ = lines;
    showMark();
}

// Collects everything known about the line, one entry per row, since several marks can share a
// line while the margin shows just some of them. An empty result tells the margin to hide its tip.
QString SourceEditor::markerTip(int line) const {
    QStringList tips;
    if (mark_ != LineMark::None && line == markedLine_) tips << markMessage_;
    for (const LineNote& warning : warnings_)
        if (warning.line == line) tips << QStringLiteral("Warning: ") + warning.message;
    if (callerLines_.contains(line)) tips << QStringLiteral("A call on the way to the stop");
    if (breakpoints_.count(line) != 0) {
        const BreakpointOptions options = breakpointOptions(line);
        QString tip = QStringLiteral("Breakpoint");
        if (!options.condition.isEmpty()) tip += QStringLiteral(" when ") + options.condition;
        if (options.hitCount > 1) tip += QStringLiteral(", at hit %1").arg(options.hitCount);
        tips << tip + QStringLiteral(" (F9 clears it, a right-click sets when it pauses)");
    }
    if (line == executionLine_) tips << QStringLiteral("The paused run's next line");
    return tips.join(QLatin1Char('\n'));
}

void SourceEditor::toggleBreakpoint(int line) {
    if (line < 1 || line > blockCount()) return;
    // insert reports whether the line was new; if it was there already, this is the second toggle
    // and the breakpoint goes, along with its options, so that a later one on the same line starts
    // plain.
    const bool set = breakpoints_.insert(line).second;
    if (!set) {
        breakpoints_.erase(line);
        breakpointOptions_.erase(line);
    }
    lineNumbers_->update();
    // Called last, so the listener already sees the new state.
    if (breakpointToggled) breakpointToggled(line, set);
}

// Options exist for lines with a breakpoint only. Plain ones are removed instead of stored,
// because paintMarkers takes any entry in the map as a reason for the white centre.
void SourceEditor::setBreakpointOptions(int line, const BreakpointOptions& options) {
    if (breakpoints_.count(line) == 0) return;
    if (options.plain())
        breakpointOptions_.erase(line);
    else
        breakpointOptions_[line] = options;
    lineNumbers_->update();
}

// A line without an entry gets the defaults: no condition, first hit.
BreakpointOptions SourceEditor::breakpointOptions(int line) const {
    const auto found = breakpointOptions_.find(line);
    return found != breakpointOptions_.end() ? found->second : BreakpointOptions{};
}

// Turns the margin position into a line and leaves the menu itself to the callback, which may be
// unset.
void SourceEditor::marginMenu(QPoint position, QPoint globalPosition) {
    const QTextBlock block = cursorForPosition(QPoint(0, position.y())).block();
    if (block.isValid() && marginMenuRequested)
        marginMenuRequested(block.blockNumber() + 1, globalPosition);
}

// breakpointToggled is not called here, so whoever clears them must update its own list.
void SourceEditor::clearBreakpoints() {
    breakpoints_.clear();
    breakpointOptions_.clear();
    lineNumbers_->update();
}

// Lines added or removed by an edit move the breakpoints below it with their lines; one whose
// line was removed goes with it.
void SourceEditor::moveBreakpoints(int position) {
    const int count = blockCount();
    const int added = count - knownBlockCount_;
    // Stored before the early return, so that the next edit is compared with this count even when
    // there are no breakpoints.
    knownBlockCount_ = count;
    if (added == 0 || breakpoints_.empty()) return;
    // The line where the edit starts. It and the lines above keep their numbers.
    const int edited = document()->findBlock(position).blockNumber() + 1;
    // Built anew, because moved numbers can meet ones not yet visited: with two lines added above
    // breakpoints 3 and 5, the 3 becomes 5 while the old 5 is still to move.
    std::set<int> moved;
    std::map<int, BreakpointOptions> movedOptions;
    for (const int line : breakpoints_) {
        const int to = line <= edited ? line : line + added;
        if (line > edited && line + added <= edited) continue;
        moved.insert(to);
        const auto options = breakpointOptions_.find(line);
        if (options != breakpointOptions_.end()) movedOptions[to] = options->second;
    }
    breakpoints_ = std::move(moved);
    breakpointOptions_ = std::move(movedOptions);
    lineNumbers_->update();
}

// A new pause starts without a chosen frame, so the old frame line goes. 0 means no paused run:
// the colour goes and the cursor stays.
void SourceEditor::setExecutionLine(int line) {
    executionLine_ = line;
    frameLine_ = 0;
    if (line > 0) showLine(line);
    // Needed even after showLine, which redraws through the cursor's signal and so not when the
    // cursor was there already.
    showMark();
}

// The execution line keeps its own colour, so both can show at once while the user looks at a
// caller.
void SourceEditor::setFrameLine(int line) {
    frameLine_ = line;
    if (line > 0) showLine(line);
    showMark();
}

// The cursor to a line, with the line in the middle of the view when it has to scroll.
void SourceEditor::showLine(int line) {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (!block.isValid()) return;
    // Measured before the cursor moves, since moving it can scroll the view by itself. Visible
    // means the block's bottom is inside the view and the block is not above the first one shown.
    const bool visible =
        blockBoundingGeometry(block).translated(contentOffset()).bottom() <= viewport()->height() &&
        block.blockNumber() >= firstVisibleBlock().blockNumber();
    setTextCursor(QTextCursor(block));
    if (!visible) centerCursor();
}

// A press below the text takes the last line, as cursorForPosition gives the nearest place.
void SourceEditor::marginPressed(QPoint position) {
    const QTextBlock block = cursorForPosition(QPoint(0, position.y())).block();
    if (block.isValid()) toggleBreakpoint(block.blockNumber() + 1);
}

// Clears what belongs to the text as it was: the mark, the callers and the warnings. Breakpoints
// and the execution and frame lines stay. It doesn't redraw, so that it can run inside an edit;
// the caller does that when the result is true.
bool SourceEditor::dropMark() {
    if (mark_ == LineMark::None && callerLines_.isEmpty() && warnings_.isEmpty()) return false;
    mark_ = LineMark::None;
    markedLine_ = markedColumn_ = 0;
    markMessage_.clear();
    callerLines_.clear();
    warnings_.clear();
    return true;
}

// The warnings stay: they belong to the build, not to a run.
void SourceEditor::clearMark() {
    // A copy, because dropMark empties the warnings too.
    const QList<LineNote> kept = warnings_;
    if (!dropMark()) return;
    warnings_ = kept;
    showMark();
}

// The marked line's background with a wavy underline at its column, the matched braces, the
// highlighted lines and the current line.
void SourceEditor::showMark() {
    // setExtraSelections replaces the whole list, so each call builds all of it from the fields. A
    // setter therefore changes its field first and then calls this.
    QList<QTextEdit::ExtraSelection> selections;
    // With no mark the line is 0, and block -1 is invalid.
    const QTextBlock block = document()->findBlockByNumber(markedLine_ - 1);
    if (mark_ != LineMark::None && block.isValid()) {
        QColor background = markColor(mark_);
        background.setAlpha(40);
        QTextEdit::ExtraSelection line;
        line.format.setBackground(background);
        // Colours the line to the edge of the view; without it a cursor with no selection would
        // show nothing.
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = QTextCursor(block);
        selections.append(line);
        // A length of 1 is the separator alone, so an empty line has no character to underline.
        if (markedColumn_ > 0 && block.length() > 1) {
            QTextEdit::ExtraSelection place;
            place.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            place.format.setUnderlineColor(markColor(mark_));
            // length - 2 is the last character. In "ab", of length 3, column 9 becomes offset 1
            // and the "b" is underlined.
            const int offset = std::clamp(markedColumn_ - 1, 0, block.length() - 2);
            place.cursor = QTextCursor(block);
            place.cursor.setPosition(block.position() + offset);
            place.cursor.setPosition(block.position() + offset + 1, QTextCursor::KeepAnchor);
            selections.append(place);
        }
    }
    for (const LineNote& warning : warnings_) {
        const QTextBlock line = document()->findBlockByNumber(warning.line - 1);
        // Skipping empty lines also keeps the clamp below in order, as its upper bound would be
        // -1.
        if (!line.isValid() || line.length() <= 1) continue;
        // The whole word the column falls in, or its one character.
        const QString text = line.text();
        int start = std::clamp(warning.column - 1, 0, static_cast<int>(text.size()) - 1);
        int end = start + 1;
        // In "int count = 0" column 6 starts at offset 5, the "o"; the loops widen it to 4 and 9,
        // which is "count".
        if (isWordCharacter(text[start])) {
            while (start > 0 && isWordCharacter(text[start - 1]))
                --start;
            while (end < text.size() && isWordCharacter(text[end]))
                ++end;
        }
        QTextEdit::ExtraSelection underline;
        underline.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        underline.format.setUnderlineColor(markColor(LineMark::Warning).darker(115));
        underline.cursor = QTextCursor(line);
        underline.cursor.setPosition(line.position() + start);
        underline.cursor.setPosition(line.position() + end, QTextCursor::KeepAnchor);
        selections.append(underline);
    }
    QColor callerBackground = markColor(LineMark::Stop);
    // Fainter than the stop's own line, which uses alpha 40.
    callerBackground.setAlpha(18);
    for (const int caller : callerLines_) {
        const QTextBlock callerBlock = document()->findBlockByNumber(caller - 1);
        if (!callerBlock.isValid()) continue;
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(callerBackground);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(callerBlock);
        selections.append(selection);
    }
    // Document positions left by matchBraces, either a pair or none, each one character wide.
    for (const int position : braces_) {
        QTextEdit::ExtraSelection brace;
        brace.format.setBackground(QColor(0xB0, 0xE0, 0xB0));
        brace.format.setFontWeight(QFont::Bold);
        brace.cursor = QTextCursor(document());
        brace.cursor.setPosition(position);
        brace.cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        selections.append(brace);
    }
    // The paused run's next line is the stronger of the two, a chosen frame's line the paler. 0
    // means not set.
    for (const auto& [line, alpha] : {std::pair{executionLine_, 110}, std::pair{frameLine_, 50}}) {
        const QTextBlock block = document()->findBlockByNumber(line - 1);
        if (line <= 0 || !block.isValid()) continue;
        QColor background = kExecutionColor;
        background.setAlpha(alpha);
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(background);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(block);
        selections.append(selection);
    }
    QColor highlight = palette().color(QPalette::Highlight);
    highlight.setAlpha(50);
    // These are block numbers counted from 0, unlike the lines above, so nothing is subtracted.
    for (const int number : highlightedBlocks_) {
        const QTextBlock line = document()->findBlockByNumber(number);
        if (!line.isValid()) continue;
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(highlight);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(line);
        selections.append(selection);
    }
    if (highlightCurrentLine_) {
        QTextEdit::ExtraSelection current;
        current.format.setBackground(palette().color(QPalette::AlternateBase));
        current.format.setProperty(QTextFormat::FullWidthSelection, true);
        current.cursor = textCursor();
        // Without this the colour would follow a selection over several lines instead of the
        // cursor's line alone.
        current.cursor.clearSelection();
        selections.append(current);
    }
    setExtraSelections(selections);
    // The margin draws the same marks, so it is repainted with them.
    lineNumbers_->update();
}

void SourceEditor::setLineHighlights(const QList<int>& blockNumbers) {
    highlightedBlocks_ = blockNumbers;
    showMark();
}

void SourceEditor::setHighlightCurrentLine(bool on) {
    highlightCurrentLine_ = on;
    showMark();
}

// The brace next to the cursor (after it first, then before it) and its partner.
void SourceEditor::matchBraces() {
    // Emptied first, so each early way out leaves no pair.
    braces_.clear();
    static const QString kOpen = QStringLiteral("({["), kClose = QStringLiteral(")}]");
    // Each block separator becomes one newline, so an index in this text is also a document
    // position.
    const QString text = document()->toPlainText();
    const int cursor = textCursor().position();
    for (const int at : {cursor, cursor - 1}) {
        if (at < 0 || at >= text.size()) continue;
        const QChar brace = text[at];
        const int opening = kOpen.indexOf(brace), closing = kClose.indexOf(brace);
        if (opening < 0 && closing < 0) continue;
        // The same index in both strings pairs an opening brace with its closing one.
        const QChar partner = opening >= 0 ? kClose[opening] : kOpen[closing];
        const int step = opening >= 0 ? 1 : -1;
        int depth = 0;
        // Walks forward from an opening brace, backward from a closing one, counting that kind of
        // brace only. In "f(a(b))" from position 1 the depth goes 1, 2 at 3, 1 at 5 and 0 at 6, so
        // the pair is 1 and 6.
        for (int position = at, reach = 0;
             position >= 0 && position < text.size() && reach < kBraceReach;
             position += step, ++reach) {
            if (text[position] == brace) ++depth;
            if (text[position] == partner && --depth == 0) {
                braces_ = {at, position};
                return;
            }
        }
        // The first brace found decides: if it has no partner, the one before the cursor is not
        // tried.
        return;
    }
}

// The keys are the words offered, the values their argument lists, empty for a word that takes
// none.
void SourceEditor::setCompletions(const QHash<QString, QString>& wordsAndTips) {
    tips_ = wordsAndTips;
    QStringList words = wordsAndTips.keys();
    words.sort();
    // Made once, so that the signal is connected once; later calls just replace the words.
    if (completer_ == nullptr) {
        completer_ = new QCompleter(this);
        completer_->setWidget(this);
        completer_->setCompletionMode(QCompleter::PopupCompletion);
        completer_->setCaseSensitivity(Qt::CaseInsensitive);
        connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
                [this](const QString& word) { insertCompletion(word); });
    }
    // The completer is the model's parent, and so deletes the old model when it gets a new one.
    completer_->setModel(new QStringListModel(words, completer_));
}

// Stays within the cursor's line, and is empty when no word character stands right before the
// cursor.
QString SourceEditor::wordBeforeCursor() const {
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text().left(cursor.positionInBlock());
    int start = static_cast<int>(line.size());
    while (start > 0 && isWordCharacter(line[start - 1]))
        --start;
    return line.mid(start);
}

void SourceEditor::insertCompletion(const QString& word) {
    QTextCursor cursor = textCursor();
    const int typed = static_cast<int>(wordBeforeCursor().size());
    // Selects the typed part so that the whole word replaces it, and the list's spelling wins:
    // "PRI" becomes "print" if that is the word chosen.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, typed);
    cursor.insertText(word);
    setTextCursor(cursor);
    if (!tips_.value(word).isEmpty()) {
        // showCallTip expects the cursor right after a "(", so the bracket goes in first.
        textCursor().insertText(QStringLiteral("("));
        showCallTip();
    }
}

// The argument list of the built-in whose "(" stands before the cursor.
void SourceEditor::showCallTip() {
    // wordBeforeCursor reads the editor's own cursor, so that one is stepped back over the bracket
    // and then forward again. The lookup is in lower case, so only words stored that way have a
    // call tip.
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::Left);  // before the "("
    setTextCursor(cursor);
    const QString word = wordBeforeCursor().toLower();
    cursor.movePosition(QTextCursor::Right);
    setTextCursor(cursor);
    const QString parameters = tips_.value(word);
    if (parameters.isEmpty()) return;
    callTip_ = word + parameters;
    QToolTip::showText(viewport()->mapToGlobal(cursorRect().bottomLeft()), callTip_, this);
}

namespace {

QTextDocument::FindFlags findFlags(FindOptions options, bool backward = false) {
    QTextDocument::FindFlags flags;
    if (backward) flags |= QTextDocument::FindBackward;
    if (options.matchCase) flags |= QTextDocument::FindCaseSensitively;
    if (options.wholeWord) flags |= QTextDocument::FindWholeWords;
    return flags;
}

}  // namespace

// A match becomes the editor's selection, which replaceNext relies on.
bool SourceEditor::findText(const QString& text, FindOptions options, bool backward) {
    if (text.isEmpty()) return false;
    const QTextDocument::FindFlags flags = findFlags(options, backward);
    if (find(text, flags)) return true;
    // Around the end (or the start) once.
    QTextCursor restart(document());
    if (backward) restart.movePosition(QTextCursor::End);
    // Kept so that a failed search leaves the cursor and selection where they were. A sole match
    // that is already selected is found again on the way round.
    const QTextCursor kept = textCursor();
    setTextCursor(restart);
    if (find(text, flags)) return true;
    setTextCursor(kept);
    return false;
}

bool SourceEditor::replaceNext(const QString& text, const QString& replacement,
                               FindOptions options) {
    QTextCursor cursor = textCursor();
    const Qt::CaseSensitivity sensitivity =
        options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Replaces only when the selection is the searched text, normally the last match. A first call
    // with nothing selected therefore just finds, and the next one replaces.
    if (!text.isEmpty() && cursor.selectedText().compare(text, sensitivity) == 0)
        cursor.insertText(replacement);
    return findText(text, options);
}

int SourceEditor::replaceAll(const QString& text, const QString& replacement, FindOptions options) {
    // An empty text has no matches to step through.
    if (text.isEmpty()) return 0;
    int count = 0;
    const QTextDocument::FindFlags flags = findFlags(options);
    QTextCursor edit(document());
    // One edit block around the loop makes all the replacements a single undo step.
    edit.beginEditBlock();
    QTextCursor found = document()->find(text, 0, flags);
    while (!found.isNull()) {
        found.insertText(replacement);
        ++count;
        // Goes on after the inserted text, so replacing "a" with "aa" doesn't find its own result
        // and loop for ever.
        found = document()->find(text, found.position(), flags);
    }
    edit.endEditBlock();
    return count;
}

// Draws on the margin widget, so it must be called from that widget's paint event, as
// LineNumberArea does.
void SourceEditor::paintLineNumbers(QPaintEvent* event) {
    QPainter painter(lineNumbers_);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    // Moves from document to view coordinates, so the numbers follow the scrolled text.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        // A block above the area to repaint is not drawn, but its height still counts for those
        // below. A wrapped line has one number, at its first row.
        if (block.isVisible() && top + height >= event->rect().top()) {
            painter.drawText(0, top, lineNumbers_->width() - kNumberPadding, fontMetrics().height(),
                             Qt::AlignRight, QString::number(block.blockNumber() + 1));
            paintMarkers(painter, block.blockNumber() + 1, top);
        }
        top += height;
        block = block.next();
    }
}

// The marker column of one line: a breakpoint's round dot in the first place; in the second an
// error's square with a cross, a warning's triangle, a stop's diamond, hollow on a caller's
// line; the paused run's arrow over the first.
void SourceEditor::paintMarkers(QPainter& painter, int line, int top) const {
    // At most 9 pixels, less with a small font, so a marker fits its slot. It is centred on the
    // first row, also when the line wraps.
    const int size = std::min(kMarkerSlot, fontMetrics().height()) - 3;
    const int middle = top + fontMetrics().height() / 2;
    const int half = size / 2;
    // The painter is shared with the line numbers; without save and restore the next number would
    // lose its pen.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (breakpoints_.count(line) != 0) {
        painter.setBrush(kBreakpointColor);
        painter.drawEllipse(2, middle - half, size, size);
        // A breakpoint with a condition or a hit count has a white centre.
        if (breakpointOptions_.count(line) != 0) {
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(2 + size / 2.0, middle), size / 4.0, size / 4.0);
        }
    }
    const int x = kMarkerSlot + 1;
    const bool marked = mark_ != LineMark::None && line == markedLine_;
    if (marked && mark_ == LineMark::Error) {
        painter.setBrush(markColor(mark_));
        painter.drawRect(x, middle - half, size, size);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawLine(x + 2, middle - half + 2, x + size - 2, middle + half - 2);
        painter.drawLine(x + 2, middle + half - 2, x + size - 2, middle - half + 2);
        painter.setPen(Qt::NoPen);
    }
    const bool warned =
        std::any_of(warnings_.begin(), warnings_.end(),
                    [line](const LineNote& warning) { return warning.line == line; });
    // An error or a stop on the line takes the slot, so the triangle gives way to it; markerTip
    // still lists the warning.
    if ((marked && mark_ == LineMark::Warning) || (!marked && warned)) {
        painter.setBrush(markColor(LineMark::Warning));
        painter.setPen(QPen(markColor(LineMark::Warning).darker(150), 1));
        painter.drawPolygon(QPolygon({QPoint(x + half, middle - half),
                                      QPoint(x + size, middle + half), QPoint(x, middle + half)}));
        painter.setPen(Qt::NoPen);
    }
    const QPolygon diamond({QPoint(x + half, middle - half), QPoint(x + size, middle),
                            QPoint(x + half, middle + half), QPoint(x, middle)});
    // A line can be both the stop and a caller, as in a recursive call; the filled diamond then
    // wins.
    if (marked && mark_ == LineMark::Stop) {
        painter.setBrush(markColor(mark_));
        painter.drawPolygon(diamond);
    } else if (callerLines_.contains(line)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(markColor(LineMark::Stop), 1.5));
        painter.drawPolygon(diamond);
        painter.setPen(Qt::NoPen);
    }
    // Drawn last, so that the arrow stays on top of a breakpoint's dot.
    if (line == executionLine_) {
        painter.setBrush(kExecutionColor);
        painter.setPen(QPen(kExecutionColor.darker(160), 1));
        painter.drawPolygon(QPolygon(
            {QPoint(1, middle - half), QPoint(1 + size, middle), QPoint(1, middle + half)}));
    }
    painter.restore();
}

// Places the strip in the room updateMargin keeps free. A changed margin resizes the viewport, and
// Qt reports that here too, so the strip follows.
void SourceEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    lineNumbers_->setGeometry(QRect(area.left(), area.top(), lineNumberWidth(), area.height()));
}

// Shift+Enter would put a line separator inside a line; the compiler would count a line the
// editor does not show, so every Enter starts a new line.
void SourceEditor::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool popupShown = completer_ != nullptr && completer_->popup()->isVisible();
    // The popup's own keys choose or dismiss a completion.
    if (popupShown && (enter || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Escape ||
                       event->key() == Qt::Key_Backtab)) {
        // An ignored key goes back to the completer, which then picks or closes; accepted here, it
        // would never get there.
        event->ignore();
        return;
    }
    if (enter && !isReadOnly()) {
        insertIndentedLine();
        return;
    }
    // Before the base class types the brace, while the line still holds nothing but blanks before
    // the cursor.
    if (event->text() == QStringLiteral("}") && !isReadOnly()) outdentForClosingBrace();
    const bool forced = event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier);
    // Ctrl+Space asks for completions and is not passed on, so it types nothing.
    if (!forced) QPlainTextEdit::keyPressEvent(event);
    if (completer_ == nullptr || isReadOnly()) return;
    // After the base class has typed the bracket, because the tip looks up the word in front of
    // it.
    if (event->text() == QStringLiteral("(")) showCallTip();
    const QString prefix = wordBeforeCursor();
    const bool typedWord = !event->text().isEmpty() && isWordCharacter(event->text().back());
    // "pr" hides the list and "pri" opens it; a key that types no word character closes it as
    // well. Ctrl+Space works with any prefix, even an empty one.
    if (!forced && (!typedWord || prefix.size() < kCompletionPrefix)) {
        completer_->popup()->hide();
        return;
    }
    completer_->setCompletionPrefix(prefix);
    if (completer_->completionCount() == 0) {
        completer_->popup()->hide();
        return;
    }
    // The first word is chosen in advance, so Enter takes it at once.
    completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
    QRect place = cursorRect();
    // complete() makes the popup as wide as this rectangle, so it needs room for the longest word
    // and the scroll bar.
    place.setWidth(completer_->popup()->sizeHintForColumn(0) +
                   completer_->popup()->verticalScrollBar()->sizeHint().width());
    completer_->complete(place);
}

void SourceEditor::insertIndentedLine() {
    QTextCursor cursor = textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    QString indent = leadingBlanks(cursor.block().text());
    // With the cursor inside the blanks, the rest of them moves down too. With 8 blanks and the
    // cursor after 2, an indent of 2 and the remaining 6 make 8 again, not 14.
    if (indent.size() > before.size()) indent = before;
    // After "    if (x) {" the new line starts with 8 blanks.
    if (before.trimmed().endsWith(QLatin1Char('{'))) indent += kIndent;
    // The new line and its indent are undone together.
    cursor.beginEditBlock();
    cursor.insertBlock();
    cursor.insertText(indent);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void SourceEditor::outdentForClosingBrace() {
    QTextCursor cursor = textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    // A "}" after other text keeps its place; there must be blanks, and nothing else, before the
    // cursor.
    if (before.isEmpty() || !before.trimmed().isEmpty()) return;
    // A tab, or the blanks back to the previous level.
    const auto partial = static_cast<int>(before.size() % kIndent.size());
    // 8 blanks lose 4 and 6 lose 2, so both end at 4. It never removes more than there is: a
    // remainder of 0 means at least 4 characters.
    const int remove =
        before.endsWith(QLatin1Char('\t')) ? 1 : (partial == 0 ? int(kIndent.size()) : partial);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, remove);
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void SourceEditor::wheelEvent(QWheelEvent* event) {
    if ((event->modifiers() & Qt::ControlModifier) && zoomRequested) {
        // One notch of a usual wheel is 120, so 240 gives 2 steps and -120 gives -1.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0) zoomRequested(steps);
        // Accepted even without a full step, so that the text doesn't scroll while Ctrl is held.
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

void SourceEditor::updateMargin() {
    setViewportMargins(lineNumberWidth(), 0, 0, 0);
}

// Keeps the strip in step with the text: a scroll moves its pixels by the same distance, any other
// update repaints the same rows.
void SourceEditor::scrollLineNumbers(const QRect& rect, int dy) {
    if (dy != 0)
        lineNumbers_->scroll(0, dy);
    else
        lineNumbers_->update(0, rect.y(), lineNumbers_->width(), rect.height());
    // A repaint of the whole view may follow a change of font, and then the digits need a new
    // width.
    if (rect.contains(viewport()->rect())) updateMargin();
}

}  // namespace qz
