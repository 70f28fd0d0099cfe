// The workbench window: a source editor, the Output and Debug lists and the listing page, with
// the commands that hand the editor's text or a file to the compiler and the code to the machine.
// The window is a thin shell: the logic lives in Session.
#pragma once

#include <QMainWindow>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "machine/debugger.h"
#include "session/session.h"
#include "workbench/demo_runner.h"
#include "workbench/window_dialogs.h"
#include "workbench/window_output.h"
#include "workbench/window_text.h"

class QAction;
class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QSettings;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace qz {

class DebugPanel;
class SourceEditor;
class UnsavedText;

struct WorkbenchSettings {
    DemoSettings demos = defaultDemoSettings();
    // Load waits this long after its dialog, so the window repaints before the file is read.
    std::chrono::milliseconds loadPause{500};
    // Null: the platform's dialogs and message boxes.
    WindowDialogs* dialogs = nullptr;
    // Where the window keeps its size, its last folder and its recent files; empty: the
    // platform's place for this program's settings.
    QString settingsFile;
    // Where copies of unsaved editor text go; empty: the user's state folder.
    QString stateFolder;
};

class Workbench : public QMainWindow, private DemoHost, private Debugger {
  public:
    // The client area at creation, and the least it may shrink to.
    static constexpr int kStartWidth = 700;
    static constexpr int kStartHeight = 440;
    static constexpr int kMinimumWidth = 300;
    static constexpr int kMinimumHeight = 230;

    explicit Workbench(WorkbenchSettings settings = {});
    ~Workbench() override;

    // Sets the options and loads the start-up example; call once the window is shown, since a
    // missing example is reported in a message box.
    void startUp();

    // The commands behind the buttons, the menus and the shortcuts.
    void newCommand();
    void saveAsCommand();
    void buildAndRunCommand();
    // Opens a file into the editor as Load does once a file is chosen.
    void openFile(const QString& path);
    void exitCommand();
    void runCommand();
    void stopCommand();
    void compileCommand();
    void fileCompileCommand();
    void saveCommand();
    void loadCommand();
    void testCommand();
    // Debugging: Debug builds if needed and runs to the first breakpoint; while the run is
    // paused the step commands and Continue resume it and Stop ends it.
    void debugCommand();
    void continueCommand();
    void stepOverCommand();
    void stepIntoCommand();
    void stepOutCommand();
    void toggleBreakpointCommand();

    Session& session() { return *session_; }
    DemoRunner& demoRunner() { return *runner_; }
    const QString& currentFile() const { return currentFile_; }
    FileEncoding fileEncoding() const { return fileEncoding_; }
    bool running() const { return running_; }
    bool debugging() const { return debugging_; }
    bool paused() const { return pauseLoop_ != nullptr; }
    // Pauses so far in this window, for watching a run from outside.
    int pauseCount() const { return pauseCount_; }
    // The debugger's dock; there is none before the first Debug.
    DebugPanel* debugPanel() { return debugPanel_; }

    QWidget& client() { return *client_; }
    QPushButton& exitButton() { return *exitButton_; }
    QPushButton& runButton() { return *runButton_; }
    QPushButton& stopButton() { return *stopButton_; }
    QPushButton& fileCompileButton() { return *fileCompileButton_; }
    QPushButton& testButton() { return *testButton_; }
    QListWidget& outputList() { return *outputList_; }
    QTabWidget& pages() { return *pages_; }
    QListWidget& debugList() { return *debugList_; }
    QPushButton& saveButton() { return *saveButton_; }
    QPushButton& loadButton() { return *loadButton_; }
    QPushButton& compileButton() { return *compileButton_; }
    SourceEditor& sourceEditor() { return *sourceEditor_; }
    SourceEditor& listingEditor() { return *listingEditor_; }
    QWidget& findBar() { return *findBar_; }
    QLineEdit& findField() { return *findField_; }
    QLineEdit& replaceField() { return *replaceField_; }
    // The find bar under the editor; with replace, its second row too.
    void showFindBar(bool replace);
    void findNextCommand();
    QLabel& statusLine() { return *statusLine_; }
    UnsavedText& unsavedText() { return *unsaved_; }
    // A menu command by its text without the "&" marks (for example "Save As..."), or nullptr.
    QAction* menuAction(const QString& text) const;
    QStringList recentFiles() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createWidgets();
    void createMenus();
    void createFindBar();
    void addOutputMenu(QListWidget& list);
    void rememberRecent(const QString& path);
    void fillRecentMenu();
    // Saves the editor's text to path; false when there is nothing to save or it failed.
    bool saveTo(const QString& path);
    void layoutClient();
    void layoutPage(QWidget& page);

    bool runDemo(const std::filesystem::path& file) override;
    void testRunStarted() override;
    void testRunEnded(RunEnd end) override;
    // Compares what the demo just printed with its .out file and says so in the Output list.
    void checkDemo(const std::filesystem::path& file, int firstDebugLine, bool startedBefore,
                   const RunResult& result);

    void setBusy(bool busy);
    void setRunning(bool running);
    RunResult runMachine(Debugger* debugger = nullptr);

    void createDebugMenu();
    void createDebugPanel();
    // The run waits here, in an event loop of its own, until a command resumes it.
    DebugAction pause(const DebugView& view) override;
    void showPause(const DebugView& view);
    void resume(DebugAction action);
    // The debugger's breakpoints become the editor's, each on the first line with code.
    void takeBreakpoints();
    void pauseAfterDialog();

    // Reads a file into the source editor (encoding by its mark); false when it cannot be read.
    bool readIntoEditor(const QString& path);
    QString chooseSourceFile();
    bool mayDiscardChanges();
    void showListing();
    void showBuildResult(int result);
    // Notes that the editor's text is what the last build compiled.
    void rememberBuiltText();
    // Tags the Output list's last line with a source place: a click on it goes there.
    void tagLastOutputLine(int line, int column);
    // Shows the Edit page with the cursor at a place.
    void goToSource(int line, int column);
    // The listing page and the editor follow each other: a code line selects its source
    // line, the cursor's source line highlights its instructions.
    void listingCursorMoved();
    void sourceCursorMoved();

    WorkbenchSettings settings_;
    PlatformDialogs platformDialogs_;
    WindowDialogs& dialogs_;

    QWidget* client_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QPushButton* runButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* fileCompileButton_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QListWidget* outputList_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QWidget* debugPage_ = nullptr;
    QWidget* editPage_ = nullptr;
    QWidget* listingPage_ = nullptr;
    QListWidget* debugList_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QPushButton* compileButton_ = nullptr;
    SourceEditor* sourceEditor_ = nullptr;
    SourceEditor* listingEditor_ = nullptr;
    QWidget* findBar_ = nullptr;
    QLineEdit* findField_ = nullptr;
    QLineEdit* replaceField_ = nullptr;
    QWidget* replaceRow_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    std::unique_ptr<QSettings> settingsStore_;

    std::unique_ptr<ListWidgetOutput> output_;
    std::unique_ptr<ListWidgetOutput> debug_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<DemoRunner> runner_;
    std::unique_ptr<UnsavedText> unsaved_;
    DebugPanel* debugPanel_ = nullptr;
    QList<QAction*> pausedActions_;  // enabled only while a run is paused
    QEventLoop* pauseLoop_ = nullptr;
    DebugAction resumeAction_ = DebugAction::Continue;
    bool debugging_ = false;
    int pauseCount_ = 0;

    // Per block of the listing page: the instruction it shows, or -1.
    std::vector<int> listingInstructions_;
    // The editor shows the text of the last build, so places of that build point into it.
    bool editorHoldsBuild_ = false;
    // The editor's text as Compile would hand it over, when the last build was made; empty
    // before any build.
    Text builtEditorText_;

    QString currentFile_;
    FileEncoding fileEncoding_ = FileEncoding::Ansi;
    bool busy_ = false;
    bool running_ = false;
    bool stopRequested_ = false;
    bool closePending_ = false;
    // Whether each demo of the current test run matched its .out file; the first demo runs
    // twice and counts once, with its last result.
    std::map<std::filesystem::path, bool> demoResults_;
};

}  // namespace qz
