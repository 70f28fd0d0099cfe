// What the tests and the screenshot tool look at in a window: its widgets by role and the pace
// of its runs. The window's own code never goes through here.
#pragma once

#include "workbench/window.h"

namespace qz {

// Reaches into a Workbench and hands out its widgets, run pace and unsaved text as references. It
// owns nothing and keeps no copies: it binds to the window and its WindowParts, and follows the
// stored pointer at each call. The window must therefore outlive the probe.
class WindowProbe {
  public:
    explicit WindowProbe(Workbench& window) : window_(window), parts_(window.parts_) {}

    // The widget accessors dereference without a check, and WindowParts starts with null pointers,
    // so the window must have made its widgets first. Being const, they work on a const probe yet
    // still give widgets the caller can change.
    QWidget& client() const { return *parts_.client; }
    QSplitter& columns() const { return *parts_.columns; }
    QPushButton& exitButton() const { return *parts_.exitButton; }
    QPushButton& runButton() const { return *parts_.runButton; }
    QPushButton& stopButton() const { return *parts_.stopButton; }
    QPushButton& fileCompileButton() const { return *parts_.fileCompileButton; }
    QPushButton& testButton() const { return *parts_.testButton; }
    QListWidget& outputList() const { return *parts_.outputList; }
    QTabWidget& pages() const { return *parts_.pages; }
    QListWidget& debugList() const { return *parts_.debugList; }
    QPushButton& saveButton() const { return *parts_.saveButton; }
    QPushButton& loadButton() const { return *parts_.loadButton; }
    QPushButton& compileButton() const { return *parts_.compileButton; }
    QSplitter& editSplitter() const { return *parts_.editSplitter; }
    SourceEditor& sourceEditor() const { return *parts_.sourceEditor; }
    SourceEditor& listingEditor() const { return *parts_.listingEditor; }
    QWidget& findBar() const { return *parts_.findBar; }
    QLineEdit& findField() const { return *parts_.findField; }
    QLineEdit& replaceField() const { return *parts_.replaceField; }
    QToolButton& matchCase() const { return *parts_.matchCase; }
    QToolButton& wholeWord() const { return *parts_.wholeWord; }
    QLabel& statusLine() const { return *parts_.statusLine; }
    QLabel& cursorPlace() const { return *parts_.cursorPlace; }
    DebugPanel& debugPanel() const { return *parts_.debugPanel; }
    // Const, so callers can read the pace but not alter it through the probe.
    const OutputPace& pace() const { return *window_.pace_; }
    UnsavedText& unsavedText() const { return *window_.unsaved_; }

  private:
    Workbench& window_;
    WindowParts& parts_;
};

// Returning by value is cheap, and a reference taken from the temporary, as in
// probe(window).outputList(), stays good after it because it names the window's own widget.
inline WindowProbe probe(Workbench& window) {
    return WindowProbe(window);
}

}  // namespace qz
