// The demo test runner behind the Test button: compiles and runs the example list one demo after
// another, with a countdown between them, through a one-second timer, a short-lived worker and a
// run-demo event handled on the window's thread.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QPushButton;
class QWidget;

namespace qz {

struct DemoSettings {
    std::filesystem::path examplesFolder;
    std::vector<std::string> demoList;  // file names; the end marker "-" is added when missing
    std::chrono::milliseconds period{1000};
    std::chrono::milliseconds workerPause{128};
};

// The list the workbench runs: the fixed demo list in the examples folder.
DemoSettings defaultDemoSettings();

// What the runner asks of the window.
class DemoHost {
  public:
    virtual ~DemoHost() = default;
    // Loads and builds the demo and, when both succeed, runs it; false when it failed to load or
    // to build. Called on the window's thread, never while the host is busy.
    virtual bool runDemo(const std::filesystem::path& file) = 0;
    // How a test run ended.
    enum class RunEnd { Finished, Failed, Cancelled };
    // A test run starts from the first demo, or has ended.
    virtual void testRunStarted() = 0;
    virtual void testRunEnded(RunEnd end) = 0;
};

class DemoRunner : public QObject {
  public:
    // Seconds shown between two demos.
    static constexpr int kCountdownStart = 9;
    // The run-demo event; the historic number 65537 lies outside the range of user event types,
    // so the last type of that range stands for it.
    static constexpr QEvent::Type kRunDemoEvent = QEvent::MaxUser;

    DemoRunner(DemoSettings settings, QPushButton& testButton, QWidget& window, DemoHost& host);
    ~DemoRunner() override;
    DemoRunner(const DemoRunner&) = delete;
    DemoRunner& operator=(const DemoRunner&) = delete;

    // The Test button was pressed.
    void press();
    // While the host builds or runs, the Test button is off and run-demo events wait.
    void setHostBusy(bool busy);
    // Ends a test run between two demos (Escape); nothing when none is on.
    void cancel();

    bool active() const { return active_; }
    int countdown() const { return countdown_; }
    const QString& demoPath() const { return demoPath_; }
    bool timerRunning() const { return timer_.isActive(); }

  protected:
    bool event(QEvent* event) override;

  private:
    const std::string& currentName() const;
    void tick();
    void advance();
    // What the worker and the last tick of a countdown show before a demo runs.
    void announce(const std::string& name);
    void handleRunDemo();
    void fail();
    // Back to idle: the countdown and the worker stop, the button reads TEST again.
    void finish(DemoHost::RunEnd end);
    void setButton(const QString& text);
    void setButtonEnabled(bool enabled);

    void startWorker(const std::string& name);
    void workerBody(std::string name);
    void stopWorker();

    DemoSettings settings_;
    QPushButton& testButton_;
    QWidget& window_;
    DemoHost& host_;
    QTimer timer_;

    std::size_t cursor_ = 0;
    bool active_ = false;
    int countdown_ = kCountdownStart;
    QString demoPath_;
    std::filesystem::path demoFile_;
    bool buttonEnabled_ = true;
    bool hostBusy_ = false;
    bool runPending_ = false;
    bool demoPending_ = false;  // a demo was announced and has not run yet
    bool endPending_ = false;   // the run ends once that demo has run
    bool cancelled_ = false;    // the run was cancelled: announced demos do not run

    // Taken once more by every press on the window's thread and given back once by a failed demo;
    // the worker only tests it. heldLevels_ counts the window thread's levels.
    std::recursive_mutex testRunLock_;
    int heldLevels_ = 0;

    std::thread worker_;
    std::mutex workerMutex_;
    std::condition_variable workerWake_;
    bool workerCancelled_ = false;
};

}  // namespace qz
