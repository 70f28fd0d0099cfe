// The workbench window: a source editor, the Output and Debug lists and the listing page, with
// the commands that hand the editor's text or a file to the compiler and the code to the machine.
// The window is a thin shell: the logic lives in Session, debugging in DebugController and the
// Test button's demos in WindowDemoHost.
#pragma once

#include <QMainWindow>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "machine/debugger.h"
#include "session/session.h"
#include "workbench/demo_runner.h"
#include "workbench/window_dialogs.h"
#include "workbench/window_output.h"
#include "workbench/window_parts.h"
#include "workbench/window_text.h"

class QMenu;
class QSettings;

namespace qz {

class DebugController;
class UnsavedText;
class OutputPace;
class WindowDemoHost;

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
    // Monotonic milliseconds for the output's pace; empty: the steady clock.
    std::function<std::int64_t()> clock;
};

class Workbench : public QMainWindow {
  public:
    // The least the client area may shrink to.
    static constexpr int kMinimumWidth = 300;
    static constexpr int kMinimumHeight = 230;

    explicit Workbench(WorkbenchSettings settings = {});
    ~Workbench() override;

    // The first window's size on a screen with this much room: most of it, and at least
    // 1000 by 650 where the screen has that.
    static QSize startSize(QSize available);

    // Sets the options and loads file, or the start-up example when file is empty; call once
    // the window is shown, since a file that cannot be read is reported in a message box.
    void startUp(const QString& file = {});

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
    // Debugging: Debug builds if needed and runs to the first breakpoint; a step while nothing
    // runs starts the run paused at its first line; while paused the steps and Continue resume
    // it and Stop ends it.
    void debugCommand();
    void continueCommand();
    void stepOverCommand();
    void stepIntoCommand();
    void stepOutCommand();
    // Back to the line run before, or to the last breakpoint passed; only while paused.
    void stepBackCommand();
    void reverseContinueCommand();
    void toggleBreakpointCommand();
    void goToLineCommand();
    void zoomCommand(int steps);
    void zoomResetCommand();
    void guideCommand();
    // Window settings, remembered: whether builds show their warnings, and how much memory a
    // run may hold (MiB, 0 for no limit).
    void setShowWarnings(bool show);
    void setMemoryBudget(int mebibytes);
    void memoryBudgetCommand();
    // The find bar under the editor; with replace, its second row too.
    void showFindBar(bool replace);
    void findNextCommand();

    Session& session() { return *session_; }
    DemoRunner& demoRunner() { return *runner_; }
    const QString& currentFile() const { return currentFile_; }
    FileEncoding fileEncoding() const { return fileEncoding_; }
    bool running() const { return running_; }
    bool debugging() const;
    bool paused() const;
    // Pauses so far in this window, for watching a run from outside.
    int pauseCount() const;
    // A menu command by its text without the "&" marks (for example "Save As..."), or nullptr.
    QAction* menuAction(const QString& text) const;
    QStringList recentFiles() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    friend class WindowDemoHost;
    friend class WindowProbe;

    void createWidgets();
    QWidget* createLeftColumn();
    QWidget* createEditPage();
    void connectWidgets();
    void createMenus();
    void createDebugMenu(QMenu& menu);
    void createFindBar();
    void addOutputMenu(QListWidget& list);
    void rememberRecent(const QString& path);
    void fillRecentMenu();
    void restorePlaces();
    void savePlaces();
    // Saves the editor's text to path; false when there is nothing to save or it failed.
    bool saveTo(const QString& path);
    void setCurrentFile(const QString& path, const QString& titlePrefix);

    void setBusy(bool busy);
    void setRunning(bool running);
    RunResult runMachine(Debugger* debugger = nullptr);
    // Builds the editor's text when the last build is not of it; false when there is no
    // program to debug.
    bool buildForDebugging();
    void startDebugging(DebugAction start);
    // A stop after the program's output: its reason and line, then one line per caller, in
    // both lists; each line leads to its place and the editor marks them.
    void showStop(const RunResult& result);
    void showCursorPlace();
    void setZoom(int points);

    // Reads a file into the source editor (encoding by its mark); false when it cannot be read.
    bool readIntoEditor(const QString& path);
    QString chooseSourceFile();
    bool mayDiscardChanges();
    void pauseAfterDialog();
    void showListing();
    void showBuildResult(int result);
    // The last build's warnings at their places: in the editor and on their Output lines.
    void showWarnings();
    // Notes that the editor's text is what the last build compiled.
    void rememberBuiltText();
    // Tags a list's last line with a source place: a click on it goes there.
    static void tagLastLine(QListWidget& list, int line, int column);
    // Shows the Edit page with the cursor at a place.
    void goToSource(int line, int column);
    // The listing page and the editor follow each other: a code line selects its source
    // line, the cursor's source line highlights its instructions.
    void listingCursorMoved();
    void sourceCursorMoved();

    WorkbenchSettings settings_;
    PlatformDialogs platformDialogs_;
    WindowDialogs& dialogs_;
    WindowParts parts_;
    QMenu* recentMenu_ = nullptr;
    std::unique_ptr<QSettings> settingsStore_;

    std::unique_ptr<ListWidgetOutput> output_;
    std::unique_ptr<ListWidgetOutput> debug_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<OutputPace> pace_;
    std::unique_ptr<DebugController> debugger_;
    std::unique_ptr<WindowDemoHost> demoHost_;
    std::unique_ptr<DemoRunner> runner_;
    std::unique_ptr<UnsavedText> unsaved_;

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
    bool columnsPlaced_ = false;
};

}  // namespace qz
