// The window's widgets by their role. The window makes and lays them out; its debugging
// controller and its demo host use them, and the tests look at them through WindowProbe.
#pragma once

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QWidget;

namespace qz {

class DebugPanel;
class SourceEditor;

struct WindowParts {
    QWidget* client = nullptr;
    // The left column (the buttons above the Output list) beside the page panel.
    QSplitter* columns = nullptr;
    QPushButton* exitButton = nullptr;
    QPushButton* runButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* fileCompileButton = nullptr;
    QPushButton* testButton = nullptr;
    QListWidget* outputList = nullptr;
    QTabWidget* pages = nullptr;
    QWidget* debugPage = nullptr;
    QWidget* editPage = nullptr;
    QWidget* listingPage = nullptr;
    QListWidget* debugList = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* compileButton = nullptr;
    // The editor above the program's output, which joins it there while a run is debugged.
    QSplitter* editSplitter = nullptr;
    QWidget* outputBesideCode = nullptr;
    // Says where the output went while it is under the code.
    QLabel* outputAwayNote = nullptr;
    SourceEditor* sourceEditor = nullptr;
    SourceEditor* listingEditor = nullptr;
    QWidget* findBar = nullptr;
    QLineEdit* findField = nullptr;
    QLineEdit* replaceField = nullptr;
    QWidget* replaceRow = nullptr;
    QToolButton* matchCase = nullptr;
    QToolButton* wholeWord = nullptr;
    QLabel* statusLine = nullptr;
    QLabel* cursorPlace = nullptr;
    DebugPanel* debugPanel = nullptr;
};

}  // namespace qz
