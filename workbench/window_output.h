// An output list shown by a list widget of the window.
#pragma once

#include <QString>

#include "language/output.h"

class QListWidget;

namespace qz {

class ListWidgetOutput : public OutputList {
  public:
    explicit ListWidgetOutput(QListWidget& widget) : widget_(widget) {}

    void addLine(TextView text, int position) override;
    int count() const override;
    Text line(int index) const override;
    void setLine(int index, TextView text) override;
    void makeCurrent(int index) override;

  private:
    QListWidget& widget_;
};

// Conversions between the logic's texts and Qt's; both are UTF-16 code units.
QString toQString(TextView text);
Text fromQString(const QString& text);

}  // namespace qz
