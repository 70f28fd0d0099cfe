// The output lists as list widgets.
#include "workbench/window_output.h"

#include <QListWidget>
#include <QString>

namespace qz {

// Adapts a list widget, held by reference, to the output list interface, converting texts between
// the two string types as they pass in and out. Both conversions copy UTF-16 code units with an
// explicit length, so neither looks for a terminator. Indexes outside the list are tolerated:
// adding appends, reading gives an empty text, setting does nothing and makeCurrent clears the
// selection.
QString toQString(TextView text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

Text fromQString(const QString& text) {
    return Text(reinterpret_cast<const char16_t*>(text.utf16()),
                static_cast<std::size_t>(text.size()));
}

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
    // The list allows several selected lines for Copy; the current line replaces them.
    if (index < 0 || index >= widget_.count()) {
        // Row -1 means no current item; Clear also drops lines selected for Copy.
        widget_.setCurrentRow(-1, QItemSelectionModel::Clear);
        return;
    }
    widget_.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    widget_.scrollToItem(widget_.item(index));
}

}  // namespace qz
