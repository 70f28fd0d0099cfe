// The output lists, the options and line output.
#include "language/output.h"

namespace qz {

// Lines are added to and read from a list, option values sit in one table, and writeLine joins the
// two: it adds the line, moves the selection, then waits as option kWait asks. Positions outside
// the list do no harm: adding appends, reading gives an empty text and setting changes nothing.
void MemoryOutputList::addLine(TextView text, int position) {
    if (position < 0 || position >= count())
        lines_.emplace_back(text);
    else
        lines_.insert(lines_.begin() + position, Text(text));
}

Text MemoryOutputList::line(int index) const {
    return index >= 0 && index < count() ? lines_[index] : Text{};
}

void MemoryOutputList::setLine(int index, TextView text) {
    if (index >= 0 && index < count()) lines_[index] = text;
}

Options::Options() {
    values_[kWait] = 4;
    values_[kTrace] = 0;
    values_[kTokenListing] = 0;
    values_[kSyntaxListing] = 0;
    values_[kLineBuffered] = 1;
    values_[kCodeListing] = 1;
}

int Options::access(int index, int value) {
    if (index < 0 || index >= kUsed) return -1;
    // A negative value is the request to read, so access cannot store one; set() can.
    if (value < 0) return values_[index];
    values_[index] = value;
    return 0;
}

void waitForEvent(OutputTarget* target) {
    if (target == nullptr) return;
    const int milliseconds = target->options[Options::kWait];
    if (milliseconds != 0 && target->eventWait) target->eventWait(milliseconds);
}

void writeLine(OutputTarget* target, OutputList& list, TextView text, int position) {
    if (target == nullptr) return;
    list.addLine(text, position);
    // Made current for a moment so that a list which scrolls to its current line shows the new
    // text.
    if (position == -1) list.makeCurrent(list.count() - 1);
    list.makeCurrent(-1);
    waitForEvent(target);
}

}  // namespace qz
