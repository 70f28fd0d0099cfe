// An output list shown by a list widget of the window.
#pragma once

#include <QString>

#include "language/output.h"

class QListWidget;

namespace qz {

// The current line and the scroll follow once the window next handles its events: a list
// that scrolled to each new line would lay out all its lines again for every one.
class ListWidgetOutput : public OutputList {
  public:
    explicit ListWidgetOutput(QListWidget& widget) : widget_(widget) {}

    void addLine(TextView text, int position) override;
    int count() const override;
    Text line(int index) const override;
    void setLine(int index, TextView text) override;
    void makeCurrent(int index) override;
    // Makes the last line asked for current and scrolls to the last line made current.
    void showCurrent();

  private:
    QListWidget& widget_;
    int current_ = -1;
    int scrollTarget_ = -1;
    bool showPending_ = false;
};

// Conversions between the logic's texts and Qt's; both are UTF-16 code units.
QString toQString(TextView text);
Text fromQString(const QString& text);

}  // namespace qz
