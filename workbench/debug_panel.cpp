// The Variables tree and the Call stack, filled from the debugger's views of a paused run.
#include "workbench/debug_panel.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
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

}  // namespace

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
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);
    setWidget(splitter_);
    connect(callStack_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (view_ != nullptr && row >= 0) selectFrame(row);
    });
    // Expanded arrays and objects stay expanded from one pause to the next.
    connect(variables_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        expanded_.insert(item->data(kName, Qt::UserRole).toString());
    });
    connect(variables_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        expanded_.erase(item->data(kName, Qt::UserRole).toString());
    });
}

void DebugPanel::setOrientation(Qt::Orientation orientation) {
    splitter_->setOrientation(orientation);
}

void DebugPanel::showPause(const DebugView& view) {
    view_ = &view;
    previous_ = std::move(shown_);
    shown_.clear();
    frames_ = view.frames();
    const QSignalBlocker blocker(callStack_);
    callStack_->clear();
    for (const DebugFrame& frame : frames_)
        callStack_->addItem(frameText(frame));
    callStack_->setCurrentRow(0);
    fillVariables(0);
}

void DebugPanel::clearRun() {
    view_ = nullptr;
    frames_.clear();
    shown_.clear();
    previous_.clear();
    variables_->clear();
    const QSignalBlocker blocker(callStack_);
    callStack_->clear();
}

void DebugPanel::selectFrame(int frame) {
    if (view_ == nullptr || frame < 0 || frame >= static_cast<int>(frames_.size())) return;
    if (callStack_->currentRow() != frame) {
        const QSignalBlocker blocker(callStack_);
        callStack_->setCurrentRow(frame);
    }
    fillVariables(frame);
    if (frameSelected) frameSelected(frame, frames_[static_cast<std::size_t>(frame)].line);
}

void DebugPanel::fillVariables(int frame) {
    variables_->clear();
    auto* globals = new QTreeWidgetItem(variables_, {QStringLiteral("Globals")});
    globals->setData(kName, Qt::UserRole, QStringLiteral("globals"));
    for (const DebugValue& value : view_->globals())
        addValue(*globals, value, QStringLiteral("globals"));
    globals->setExpanded(true);
    // The global code has no locals of its own.
    if (static_cast<std::size_t>(frame) + 1 >= frames_.size()) return;
    const QString function = toQString(frames_[static_cast<std::size_t>(frame)].function);
    auto* locals = new QTreeWidgetItem(variables_, {QStringLiteral("Locals of ") + function});
    const QString key = QStringLiteral("locals:") + function;
    locals->setData(kName, Qt::UserRole, key);
    for (const DebugValue& value : view_->locals(static_cast<std::size_t>(frame)))
        addValue(*locals, value, key);
    locals->setExpanded(true);
}

void DebugPanel::addValue(QTreeWidgetItem& parent, const DebugValue& value, const QString& key) {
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
    }
    const QString shown = item->text(kValue) + QLatin1Char('|') + item->text(kInteger) +
                          QLatin1Char('|') + item->text(kFloat) + QLatin1Char('|') +
                          item->text(kText);
    shown_[path] = shown;
    const auto before = previous_.find(path);
    if (before != previous_.end() && before->second != shown) {
        QFont bold = item->font(kName);
        bold.setBold(true);
        for (int column = 0; column < kColumnCount; ++column)
            item->setFont(column, bold);
    }
    for (const DebugValue& child : value.children)
        addValue(*item, child, path);
    if (expanded_.count(path) != 0) item->setExpanded(true);
}

}  // namespace qz
