// The source editor: a monospace plain-text editor with line numbers and a marker margin.
#pragma once

#include <QHash>
#include <QPlainTextEdit>

#include <functional>
#include <map>
#include <set>

#include "workbench/window_dialogs.h"

class QCompleter;
class QPainter;

namespace qz {

// What a marker in the margin says about its line.
enum class LineMark { None, Error, Warning, Stop };

// A message about a place of the text: a warning of the last build.
struct LineNote {
    int line = 0;
    int column = 0;
    QString message;
};

// How find and replace match: case as typed, and whole words only.
struct FindOptions {
    bool matchCase = false;
    bool wholeWord = false;
};

class SourceEditor : public QPlainTextEdit {
  public:
    explicit SourceEditor(QWidget* parent);

    // Moves the cursor to the start of a line (1-based, as the compiler counts) and shows it.
    void goToLine(int line);
    // Moves the cursor to a column of a line (both 1-based; clamped to the line) and shows it.
    void goTo(int line, int column);
    // Selects a whole line and shows it.
    void selectLine(int line);
    // Marks a line in the margin, with its background and an underline at the column; the
    // marker's tooltip is the message. The mark stays until the text changes or another mark
    // replaces it.
    void markLine(LineMark mark, int line, int column, const QString& message = {});
    void clearMark();
    LineMark mark() const { return mark_; }
    int markedLine() const { return markedLine_; }
    // The warnings of the last build: a yellow marker and an underline at each place; they go
    // with the mark when the text changes.
    void setWarnings(const QList<LineNote>& warnings);
    const QList<LineNote>& warnings() const { return warnings_; }
    // The lines of the calls that led to a stop, marked lighter than the stop.
    void setCallerLines(const QList<int>& lines);
    const QList<int>& callerLines() const { return callerLines_; }
    // What the marker column says about a line, as its tooltip shows it; empty when nothing.
    QString markerTip(int line) const;
    // Ctrl with the wheel asks for a zoom, by steps up (positive) or down.
    std::function<void(int steps)> zoomRequested;

    // Breakpoints by line (1-based). A click in the margin or toggleBreakpoint sets or clears
    // one; breakpointToggled is told each change.
    void toggleBreakpoint(int line);
    const std::set<int>& breakpoints() const { return breakpoints_; }
    // A text loaded from a file starts without breakpoints.
    void clearBreakpoints();
    // A breakpoint's condition and hit count; they move with their line and go with it.
    void setBreakpointOptions(int line, const BreakpointOptions& options);
    BreakpointOptions breakpointOptions(int line) const;
    // A right-click in the margin beside a line, with the place for a menu.
    std::function<void(int line, QPoint globalPosition)> marginMenuRequested;
    void marginMenu(QPoint position, QPoint globalPosition);
    std::function<void(int line, bool set)> breakpointToggled;
    // The line a paused run stands before (0: none): an arrow in the margin and a highlight.
    void setExecutionLine(int line);
    int executionLine() const { return executionLine_; }
    // The line a caller's frame stands on, when one is selected (0: none): a lighter highlight.
    void setFrameLine(int line);
    int frameLine() const { return frameLine_; }
    // The line numbers and the marker column left of the text.
    QWidget& margin() { return *lineNumbers_; }
    // A press in the margin at a position in the margin's coordinates.
    void marginPressed(QPoint position);

    // Words offered for completion, each with the call tip shown after its "(" (empty: none).
    void setCompletions(const QHash<QString, QString>& wordsAndTips);
    QCompleter* completer() const { return completer_; }
    // The call tip shown last, for the word before the "(" just typed; empty when none.
    const QString& callTip() const { return callTip_; }
    // Background highlights of whole lines (the listing's instructions of a source line).
    void setLineHighlights(const QList<int>& blockNumbers);
    const QList<int>& lineHighlights() const { return highlightedBlocks_; }
    // The line with the cursor gets a background of its own (the listing page).
    void setHighlightCurrentLine(bool on);
    // The braces matched at the cursor (positions in the document), or none.
    QList<int> matchedBraces() const { return braces_; }
    // Finds text after the cursor (before it when backward), wrapping at the end; false when
    // the text occurs nowhere.
    bool findText(const QString& text, FindOptions options = {}, bool backward = false);
    // Replaces the selection when it is the found text, then finds the next one.
    bool replaceNext(const QString& text, const QString& replacement, FindOptions options = {});
    // Replaces every occurrence as one edit; returns how many.
    int replaceAll(const QString& text, const QString& replacement, FindOptions options = {});

    int lineNumberWidth() const;
    void paintLineNumbers(QPaintEvent* event);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    // Forgets the mark without redrawing; false when there was none.
    bool dropMark();
    void updateMargin();
    void showLine(int line);
    void moveBreakpoints(int position);
    void paintMarkers(QPainter& painter, int line, int top) const;
    // Sets the extra selections from the mark, the matched braces, the line highlights and
    // the current line.
    void showMark();
    void matchBraces();
    void insertCompletion(const QString& word);
    void showCallTip();
    QString wordBeforeCursor() const;
    void scrollLineNumbers(const QRect& rect, int dy);
    // A new line keeps the indent of the line before, one level more after "{".
    void insertIndentedLine();
    // A "}" typed first on a line takes one level of its indent away.
    void outdentForClosingBrace();

    QWidget* lineNumbers_;
    LineMark mark_ = LineMark::None;
    int markedLine_ = 0;
    int markedColumn_ = 0;
    QString markMessage_;
    QList<int> callerLines_;
    QList<LineNote> warnings_;
    QCompleter* completer_ = nullptr;
    QHash<QString, QString> tips_;
    QString callTip_;
    QList<int> highlightedBlocks_;
    QList<int> braces_;
    bool highlightCurrentLine_ = false;
    std::set<int> breakpoints_;
    std::map<int, BreakpointOptions> breakpointOptions_;
    int knownBlockCount_ = 1;  // the block count before the last edit
    int executionLine_ = 0;
    int frameLine_ = 0;
};

// The fixed-pitch font of both editors.
QFont editorFont();

}  // namespace qz
