// The debugger's dock beside the editor: the Variables tree and the Call stack of a paused run.
#pragma once

#include <QDockWidget>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "machine/debugger.h"

class QListWidget;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace qz {

class DebugPanel : public QDockWidget {
  public:
    // The Variables tree's columns.
    enum Column { kName, kValue, kType, kInteger, kFloat, kText, kColumnCount };

    explicit DebugPanel(QWidget* parent);

    QTreeWidget& variables() { return *variables_; }
    QListWidget& callStack() { return *callStack_; }
    // The views one above the other (the dock beside the editor) or side by side (below it).
    void setOrientation(Qt::Orientation orientation);

    // Fills both views from a paused run, its innermost frame selected; a value whose text
    // changed since the previous pause of the run is bold. The view must outlive the pause.
    void showPause(const DebugView& view);
    // The run goes on: the views stay as they are but no longer read it.
    void leavePause() { view_ = nullptr; }
    // The run ended: both views empty and nothing to compare the next run with.
    void clearRun();
    // Shows the locals of a frame (0 the innermost); frameSelected is told its line.
    void selectFrame(int frame);
    std::function<void(int frame, std::uint32_t line)> frameSelected;

  private:
    void fillVariables(int frame);
    void addValue(QTreeWidgetItem& parent, const DebugValue& value, const QString& key);

    QSplitter* splitter_;
    QTreeWidget* variables_;
    QListWidget* callStack_;
    const DebugView* view_ = nullptr;
    std::vector<DebugFrame> frames_;
    // Each shown value's text by its path ("globals/a/[1]"), at this pause and the last one.
    std::map<QString, QString> shown_;
    std::map<QString, QString> previous_;
    std::set<QString> expanded_;
};

}  // namespace qz
