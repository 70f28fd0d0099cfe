// The debugger's dock beside the editor: the Variables tree (whose values can be edited while
// paused), the Call stack and the Watch list of a paused run.
#pragma once

#include <QDockWidget>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "machine/debugger.h"

class QLineEdit;
class QListWidget;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace qz {

class DebugPanel : public QDockWidget {
  public:
    // The Variables tree's columns.
    enum Column { kName, kValue, kType, kInteger, kFloat, kText, kColumnCount };
    // The Watch list's columns.
    enum WatchColumn { kExpression, kWatchValue };

    explicit DebugPanel(QWidget* parent);

    QTreeWidget& variables() { return *variables_; }
    QListWidget& callStack() { return *callStack_; }
    QTreeWidget& watch() { return *watch_; }
    // Where an expression to watch is typed; Enter adds it.
    QLineEdit& watchField() { return *watchField_; }
    // The views one above the other (the dock beside the editor) or side by side (below it).
    void setOrientation(Qt::Orientation orientation);

    // Fills the views from a paused run, its innermost frame selected; a value whose text
    // changed since the previous pause of the run is bold. The view must outlive the pause.
    void showPause(const DebugView& view);
    // The run goes on: the views stay as they are but no longer read it.
    void leavePause() { view_ = nullptr; }
    // The run ended: the views empty and nothing to compare the next run with; the watched
    // expressions stay for the next run.
    void clearRun();
    // Shows the locals of a frame (0 the innermost); frameSelected is told its line.
    void selectFrame(int frame);
    std::function<void(int frame, std::uint32_t line)> frameSelected;

    // Watched expressions, evaluated over the selected frame at every pause.
    void addWatch(const QString& expression);
    void removeWatch(int row);
    const QStringList& watchExpressions() const { return watchExpressions_; }
    // Sets a variable or an element shown in the Variables tree to the value of expression,
    // as an assignment in the program would; false, with message told why, when it cannot.
    bool setValue(QTreeWidgetItem& item, const QString& expression);
    // What an edit could not do.
    std::function<void(const QString& text)> message;

  private:
    void fillVariables(int frame);
    void fillWatch();
    void addValue(QTreeWidgetItem& parent, const DebugValue& value, const QString& key,
                  const QString& target);
    QWidget* createWatch();

    QSplitter* splitter_;
    QTreeWidget* variables_;
    QListWidget* callStack_;
    QTreeWidget* watch_;
    QLineEdit* watchField_;
    const DebugView* view_ = nullptr;
    std::vector<DebugFrame> frames_;
    int frame_ = 0;
    // Each shown value's text by its path ("globals/a/[1]"), at this pause and the last one.
    std::map<QString, QString> shown_;
    std::map<QString, QString> previous_;
    std::set<QString> expanded_;
    QStringList watchExpressions_;
    std::map<QString, QString> watchShown_;
    std::map<QString, QString> watchPrevious_;
};

}  // namespace qz
