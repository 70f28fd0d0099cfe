// The Variables tree, the Call stack and the Watch list, filled from the debugger's views of a
// paused run.
#include "workbench/debug_panel.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "machine/conversions.h"
#include "workbench/window_output.h"

namespace qz {
namespace {

QString frameText(const DebugFrame& frame) {
    return toQString(frame.function) + QStringLiteral("  (line %1)").arg(frame.line);
}

// A view under its heading.
QWidget* headed(const QString& heading, QWidget* view, QWidget* parent) {
    // The views passed in are created without a parent: adding one to the layout makes box its
    // parent, and so its owner. The stretch of 1 gives the view the height the heading leaves.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* label = new QLabel(heading, box);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    layout->addWidget(label);
    layout->addWidget(view, 1);
    return box;
}

// The role that holds what an assignment names for an editable value: "n", "a(2)".
constexpr int kTargetRole = Qt::UserRole + 1;

void setBold(QTreeWidgetItem& item, int columns) {
    QFont bold = item.font(0);
    bold.setBold(true);
    for (int column = 0; column < columns; ++column)
        item.setFont(column, bold);
}

}  // namespace

// Builds the three views and wires their signals. The handlers that read the run first test view_,
// which is set only between showPause and leavePause or clearRun, so a click after the run goes on
// does nothing.
DebugPanel::DebugPanel(QWidget* parent) : QDockWidget(QStringLiteral("Debugger"), parent) {
    setObjectName(QStringLiteral("debugger"));
    splitter_ = new QSplitter(Qt::Vertical, this);
    variables_ = new QTreeWidget;
    variables_->setColumnCount(kColumnCount);
    variables_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value"),
                                 QStringLiteral("Type"), QStringLiteral("Integer"),
                                 QStringLiteral("Float"), QStringLiteral("Text")});
    variables_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    variables_->setToolTip(QStringLiteral("Globals, then the locals of the selected call"));
    callStack_ = new QListWidget;
    callStack_->setToolTip(QStringLiteral("Click a call to see its locals and its line"));
    splitter_->addWidget(headed(QStringLiteral("Variables"), variables_, splitter_));
    splitter_->addWidget(headed(QStringLiteral("Call stack"), callStack_, splitter_));
    // createWatch parents its box to splitter_, so the splitter has to exist by now.
    splitter_->addWidget(createWatch());
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 1);
    // A value is edited by a double click on it while the run is paused.
    variables_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(variables_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int column) {
                // The editable flag belongs to the whole row, not to one column, so the column is
                // tested here. A row without a target, such as a heading or an array, opens no
                // editor.
                if (view_ != nullptr && column == kValue &&
                    !item->data(kValue, kTargetRole).toString().isEmpty())
                    variables_->editItem(item, kValue);
            });
    // itemChanged also fires when code changes an item's font, tooltip or data. fillVariables
    // blocks the tree's signals while it builds rows, which leaves the user's edits to arrive
    // here.
    connect(variables_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column != kValue || view_ == nullptr) return;
        // The typed text goes on as an expression, not as a finished value.
        setValue(*item, item->text(kValue));
    });
    setWidget(splitter_);
    connect(callStack_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current call.
        if (view_ != nullptr && row >= 0) selectFrame(row);
    });
    // Expanded arrays and objects stay expanded from one pause to the next.
    connect(variables_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // The set holds paths, not items, because each refill deletes the items. clearRun leaves
        // it alone, so the expansion also carries over to the next run.
        expanded_.insert(item->data(kName, Qt::UserRole).toString());
    });
    connect(variables_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        expanded_.erase(item->data(kName, Qt::UserRole).toString());
    });
}

QWidget* DebugPanel::createWatch() {
    watch_ = new QTreeWidget;
    watch_->setColumnCount(2);
    watch_->setHeaderLabels({QStringLiteral("Expression"), QStringLiteral("Value")});
    watch_->setRootIsDecorated(false);
    watch_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    watch_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remove = new QAction(QStringLiteral("Remove"), watch_);
    remove->setShortcut(QKeySequence::Delete);
    // With the widget's own context, Delete removes a watch only while the list has the focus; in
    // the field below it still deletes text.
    remove->setShortcutContext(Qt::WidgetShortcut);
    // With no current item the index is -1, which removeWatch ignores.
    connect(remove, &QAction::triggered, this,
            [this] { removeWatch(watch_->indexOfTopLevelItem(watch_->currentItem())); });
    watch_->addAction(remove);
    watchField_ = new QLineEdit;
    watchField_->setPlaceholderText(QStringLiteral("An expression to watch, then Enter"));
    connect(watchField_, &QLineEdit::returnPressed, this, [this] {
        addWatch(watchField_->text());
        watchField_->clear();
    });
    QWidget* box = headed(QStringLiteral("Watch"), watch_, splitter_);
    box->layout()->addWidget(watchField_);
    return box;
}

// Blank text and an expression already in the list are ignored. The comparison is made after
// trimming, so " n " counts as a duplicate of "n".
void DebugPanel::addWatch(const QString& expression) {
    const QString trimmed = expression.trimmed();
    if (trimmed.isEmpty() || watchExpressions_.contains(trimmed)) return;
    watchExpressions_ << trimmed;
    fillWatch();
}

// A row of the tree is also an index into watchExpressions_, because fillWatch adds one item for
// each expression in list order. Keep the two in step, or the wrong watch is removed.
void DebugPanel::removeWatch(int row) {
    if (row < 0 || row >= watchExpressions_.size()) return;
    watchExpressions_.removeAt(row);
    fillWatch();
}

// Each expression over the selected frame; without a paused run the values wait for one.
void DebugPanel::fillWatch() {
    watch_->clear();
    for (const QString& expression : watchExpressions_) {
        auto* item = new QTreeWidgetItem(watch_, {expression});
        if (view_ == nullptr) continue;
        const Evaluation result =
            view_->evaluate(fromQString(expression), static_cast<std::size_t>(frame_));
        // A failed evaluation shows its error text in place of a value. That text is recorded and
        // compared like a value, so going from an error to a result turns the row bold.
        const QString value =
            result.value ? toQString(result.value->summary()) : toQString(result.error);
        item->setText(kWatchValue, value);
        if (!result.value) item->setForeground(kWatchValue, Qt::darkRed);
        watchShown_[expression] = value;
        // An expression with no entry from the previous pause, such as at the first pause of a
        // run, is not bold. One that showed 3 then and shows 4 now is.
        const auto before = watchPrevious_.find(expression);
        if (before != watchPrevious_.end() && before->second != value) setBold(*item, 2);
    }
}

// Assigns in the selected frame, through the target that addValue stored on the item. An item
// without a target, or a call outside a pause, returns false without a message; a refused
// assignment returns false after telling message, if that is set.
bool DebugPanel::setValue(QTreeWidgetItem& item, const QString& expression) {
    const QString target = item.data(kValue, kTargetRole).toString();
    if (view_ == nullptr || target.isEmpty()) return false;
    const Text refused = view_->assign(fromQString(target), fromQString(expression),
                                       static_cast<std::size_t>(frame_));
    if (!refused.empty() && message)
        message(QStringLiteral("Cannot set ") + target + QStringLiteral(": ") + toQString(refused));
    // The views show the run as it now is; the item being edited goes with the old ones.
    QTimer::singleShot(0, this, [this] {
        // This runs from the event loop, after the edit's own signal has returned, since refilling
        // deletes the item that signal is about. The pause may have ended by then.
        if (view_ == nullptr) return;
        // The refill also follows a refused assignment, putting the real value back over the typed
        // text. previous_ is not touched, so a newly set value is still compared with the last
        // pause.
        fillVariables(frame_);
        fillWatch();
    });
    return refused.empty();
}

void DebugPanel::setOrientation(Qt::Orientation orientation) {
    splitter_->setOrientation(orientation);
}

// Moves what was shown to the previous maps before anything is filled, because the fill compares
// against those and records into the emptied ones. Only a new pause does this; choosing another
// frame or setting a value keeps the same basis for bold.
void DebugPanel::showPause(const DebugView& view) {
    view_ = &view;
    previous_ = std::move(shown_);
    shown_.clear();
    watchPrevious_ = std::move(watchShown_);
    watchShown_.clear();
    frames_ = view.frames();
    frame_ = 0;
    // Clearing the list and setting its row would otherwise emit currentRowChanged, and
    // selectFrame would fill the views a second time and report a frame nobody chose.
    const QSignalBlocker blocker(callStack_);
    callStack_->clear();
    for (const DebugFrame& frame : frames_)
        callStack_->addItem(frameText(frame));
    callStack_->setCurrentRow(0);
    fillVariables(0);
    fillWatch();
}

// view_ is dropped first, so that fillWatch lists the expressions without evaluating them.
void DebugPanel::clearRun() {
    view_ = nullptr;
    frames_.clear();
    shown_.clear();
    previous_.clear();
    watchShown_.clear();
    watchPrevious_.clear();
    variables_->clear();
    fillWatch();
    const QSignalBlocker blocker(callStack_);
    callStack_->clear();
}

void DebugPanel::selectFrame(int frame) {
    if (view_ == nullptr || frame < 0 || frame >= static_cast<int>(frames_.size())) return;
    // The row already matches when the call comes from a click in the list. For a call from code
    // it is moved with signals blocked, so that selectFrame does not run again from within itself.
    if (callStack_->currentRow() != frame) {
        const QSignalBlocker blocker(callStack_);
        callStack_->setCurrentRow(frame);
    }
    frame_ = frame;
    fillVariables(frame);
    fillWatch();
    if (frameSelected) frameSelected(frame, frames_[static_cast<std::size_t>(frame)].line);
}

// Rebuilds the whole tree for one frame, so item pointers held from before are invalid afterwards.
void DebugPanel::fillVariables(int frame) {
    // Keeps the changes made to the new rows from being taken for edits by setValue, and keeps the
    // expansions set here from altering expanded_.
    const QSignalBlocker blocker(variables_);
    variables_->clear();
    auto* globals = new QTreeWidgetItem(variables_, {QStringLiteral("Globals")});
    globals->setData(kName, Qt::UserRole, QStringLiteral("globals"));
    for (const DebugValue& value : view_->globals())
        addValue(*globals, value, QStringLiteral("globals"), toQString(value.name));
    globals->setExpanded(true);
    // The global code has no locals of its own.
    if (static_cast<std::size_t>(frame) + 1 >= frames_.size()) return;
    // Frames run from the innermost to the global code, which is last: of three frames, 0 and 1
    // get here and 2 does not.
    const QString function = toQString(frames_[static_cast<std::size_t>(frame)].function);
    auto* locals = new QTreeWidgetItem(variables_, {QStringLiteral("Locals of ") + function});
    // The key holds the function's name, not the frame's number, so a local keeps its path, such
    // as "locals:f/n", when the call depth differs at the next pause.
    const QString key = QStringLiteral("locals:") + function;
    locals->setData(kName, Qt::UserRole, key);
    for (const DebugValue& value : view_->locals(static_cast<std::size_t>(frame)))
        addValue(*locals, value, key, toQString(value.name));
    locals->setExpanded(true);
}

// target names the value for an assignment (empty: it cannot be set), an element by its index.
void DebugPanel::addValue(QTreeWidgetItem& parent, const DebugValue& value, const QString& key,
                          const QString& target) {
    const QString path = key + QLatin1Char('/') + toQString(value.name);
    QString type = toQString(value.type);
    if (value.parameter)
        type += value.byReference ? QStringLiteral(", parameter by reference")
                                  : QStringLiteral(", parameter");
    auto* item =
        new QTreeWidgetItem(&parent, {toQString(value.name), toQString(value.summary()), type});
    item->setData(kName, Qt::UserRole, path);
    const bool scalar = (value.flags & (kFlagArray | kFlagObject)) == 0;
    if (scalar && value.hasRepresentations) {
        item->setText(kInteger, QString::number(value.integer));
        item->setText(kFloat, toQString(floatToText(value.real)));
        item->setText(kText, toQString(value.text));
        if (!target.isEmpty()) {
            item->setData(kValue, kTargetRole, target);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setToolTip(kValue, QStringLiteral("Double-click to set it while paused"));
        }
    }
    // Four columns are joined so that a change in any of them counts. A row without
    // representations has only its summary to compare.
    const QString shown = item->text(kValue) + QLatin1Char('|') + item->text(kInteger) +
                          QLatin1Char('|') + item->text(kFloat) + QLatin1Char('|') +
                          item->text(kText);
    shown_[path] = shown;
    const auto before = previous_.find(path);
    // A path absent at the last pause, such as a local of a function just entered, is not bold.
    if (before != previous_.end() && before->second != shown) setBold(*item, kColumnCount);
    // An array's elements are set as name(index); an object's items are not.
    const bool array = (value.flags & kFlagArray) != 0 && !target.isEmpty();
    for (const DebugValue& child : value.children) {
        // An element named "[2]" of target a becomes "a(2)". Children of an object get an empty
        // target, which passes down, so nothing below an object can be edited.
        const QString index =
            toQString(child.name).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        addValue(*item, child, path,
                 array ? target + QLatin1Char('(') + index + QLatin1Char(')') : QString());
    }
    if (expanded_.count(path) != 0) item->setExpanded(true);
}

}  // namespace qz
