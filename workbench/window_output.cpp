// The output lists as list widgets.
#include "workbench/window_output.h"

#include <QListWidget>
#include <QString>
#include <QTimer>

namespace qz {

// Carries the output list's calls to a list widget and converts its texts. Text changes reach the
// widget at once, while makeCurrent only records indexes and queues a single showCurrent, so a
// burst of calls costs one selection and one scroll.
QString toQString(TextView text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

Text fromQString(const QString& text) {
    return Text(reinterpret_cast<const char16_t*>(text.utf16()),
                static_cast<std::size_t>(text.size()));
}

// With three lines, position 2 inserts before the last; 3 or -1 appends.
void ListWidgetOutput::addLine(TextView text, int position) {
    if (position < 0 || position >= widget_.count())
        widget_.addItem(toQString(text));
    else
        widget_.insertItem(position, toQString(text));
}

int ListWidgetOutput::count() const {
    return widget_.count();
}

Text ListWidgetOutput::line(int index) const {
    const QListWidgetItem* item = index >= 0 ? widget_.item(index) : nullptr;
    return item != nullptr ? fromQString(item->text()) : Text{};
}

void ListWidgetOutput::setLine(int index, TextView text) {
    if (QListWidgetItem* item = index >= 0 ? widget_.item(index) : nullptr)
        item->setText(toQString(text));
}

void ListWidgetOutput::makeCurrent(int index) {
    current_ = index >= 0 && index < widget_.count() ? index : -1;
    if (current_ >= 0) scrollTarget_ = current_;
    if (showPending_) return;
    showPending_ = true;
    QTimer::singleShot(0, &widget_, [this] { showCurrent(); });
}

void ListWidgetOutput::showCurrent() {
    showPending_ = false;
    // The list allows several selected lines for Copy; the current line replaces them.
    if (current_ < 0 || current_ >= widget_.count())
        widget_.setCurrentRow(-1, QItemSelectionModel::Clear);
    else
        widget_.setCurrentRow(current_, QItemSelectionModel::ClearAndSelect);
    // Checked again because the list may have shrunk since makeCurrent.
    if (scrollTarget_ >= 0 && scrollTarget_ < widget_.count())
        widget_.scrollToItem(widget_.item(scrollTarget_));
    scrollTarget_ = -1;
}

}  // namespace qz
