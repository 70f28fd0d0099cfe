// The demo runner behind the Test button: one example after another on a timer.
#include "workbench/demo_runner.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>

#include "session/demo_list.h"

namespace qz {
namespace {

const std::string kEndMarker(kDemoListEnd);

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace

DemoSettings defaultDemoSettings() {
    DemoSettings settings;
    const QString programFolder = QCoreApplication::applicationDirPath();
    settings.examplesFolder =
        findExamplesFolder(std::filesystem::path(programFolder.toStdU16String()));
    for (std::string_view name : kDemoList)
        settings.demoList.emplace_back(name);
    return settings;
}

DemoRunner::DemoRunner(DemoSettings settings, QPushButton& testButton, QWidget& window,
                       DemoHost& host)
    : settings_(std::move(settings)), testButton_(testButton), window_(window), host_(host) {
    if (settings_.demoList.empty() || settings_.demoList.back() != kEndMarker)
        settings_.demoList.push_back(kEndMarker);
    timer_.setInterval(settings_.period);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

DemoRunner::~DemoRunner() {
    stopWorker();
    for (; heldLevels_ > 0; --heldLevels_)
        testRunLock_.unlock();
}

const std::string& DemoRunner::currentName() const {
    return cursor_ < settings_.demoList.size() ? settings_.demoList[cursor_] : kEndMarker;
}

void DemoRunner::press() {
    if (hostBusy_) return;
    // Busy only while a worker holds the lock between its test and its release.
    if (!testRunLock_.try_lock()) return;
    ++heldLevels_;
    timer_.start();
    if (active_) {
        advance();
        // A press on the last demo ends the run: the end marker names no file.
        if (!active_) return;
    } else {
        cursor_ = 0;
        active_ = true;
        cancelled_ = endPending_ = false;
        countdown_ = kCountdownStart;
        host_.testRunStarted();
        if (currentName() == kEndMarker) return finish(DemoHost::RunEnd::Finished);
    }
    startWorker(currentName());
}

void DemoRunner::cancel() {
    if (active_) finish(DemoHost::RunEnd::Cancelled);
}

void DemoRunner::setHostBusy(bool busy) {
    hostBusy_ = busy;
    setButtonEnabled(buttonEnabled_);
    if (!busy && runPending_) {
        runPending_ = false;
        QCoreApplication::postEvent(this, new QEvent(kRunDemoEvent));
    }
}

bool DemoRunner::event(QEvent* event) {
    if (event->type() != kRunDemoEvent) return QObject::event(event);
    handleRunDemo();
    return true;
}

void DemoRunner::tick() {
    --countdown_;
    setButton(QStringLiteral("CONTINUE (%1)").arg(countdown_));
    if (countdown_ > 0) return;
    announce(currentName());
    QCoreApplication::postEvent(this, new QEvent(kRunDemoEvent));
    advance();
}

void DemoRunner::advance() {
    ++cursor_;
    countdown_ = kCountdownStart;
    if (currentName() == kEndMarker) finish(DemoHost::RunEnd::Finished);
}

void DemoRunner::finish(DemoHost::RunEnd end) {
    setButton(QStringLiteral("TEST"));
    setButtonEnabled(true);
    timer_.stop();
    const bool wasActive = active_;
    active_ = false;
    if (!wasActive) return;
    if (end == DemoHost::RunEnd::Cancelled) {
        cancelled_ = true;
        runPending_ = false;
    }
    // The last demo may still wait for its turn; the run ends once it has run.
    if (demoPending_ && end == DemoHost::RunEnd::Finished)
        endPending_ = true;
    else
        host_.testRunEnded(end);
}

void DemoRunner::announce(const std::string& name) {
    setButton(QStringLiteral("CONTINUE"));
    const QString folder = fromPath(settings_.examplesFolder.filename());
    demoPath_ = folder + QLatin1Char('\\') + QString::fromStdString(name);
    demoFile_ = settings_.examplesFolder / name;
    demoPending_ = true;
    setButtonEnabled(false);
    window_.setWindowTitle(QStringLiteral("Compiler - ") + demoPath_);
}

void DemoRunner::handleRunDemo() {
    // A demo posted while the window builds or runs something else runs once that is over.
    if (hostBusy_) {
        runPending_ = true;
        return;
    }
    // The countdown to the next demo starts again once this one is over.
    const bool timerWasRunning = timer_.isActive();
    timer_.stop();
    demoPending_ = false;
    // A run cancelled meanwhile runs nothing more.
    if (cancelled_) return;
    const bool succeeded = host_.runDemo(demoFile_);
    if (!succeeded) fail();
    if (endPending_) {
        endPending_ = false;
        host_.testRunEnded(succeeded ? DemoHost::RunEnd::Finished : DemoHost::RunEnd::Failed);
    }
    if (!succeeded) return;
    setButtonEnabled(true);
    if (timerWasRunning && active_) timer_.start();
}

void DemoRunner::fail() {
    if (heldLevels_ > 0) {
        testRunLock_.unlock();
        --heldLevels_;
    }
    stopWorker();
    finish(DemoHost::RunEnd::Failed);
}

void DemoRunner::setButton(const QString& text) {
    testButton_.setText(text);
}

void DemoRunner::setButtonEnabled(bool enabled) {
    buttonEnabled_ = enabled;
    testButton_.setEnabled(enabled && !hostBusy_);
}

void DemoRunner::startWorker(const std::string& name) {
    stopWorker();
    workerCancelled_ = false;
    worker_ = std::thread([this, name] { workerBody(name); });
}

// The worker touches no widget: what it would set is posted to the window's thread, in order,
// ahead of the run-demo event.
void DemoRunner::workerBody(std::string name) {
    QMetaObject::invokeMethod(
        this, [this, name] { announce(name); }, Qt::QueuedConnection);
    QCoreApplication::postEvent(this, new QEvent(kRunDemoEvent));
    {
        std::unique_lock<std::mutex> guard(workerMutex_);
        if (workerWake_.wait_for(guard, settings_.workerPause, [this] { return workerCancelled_; }))
            return;
    }
    if (testRunLock_.try_lock()) testRunLock_.unlock();
}

void DemoRunner::stopWorker() {
    {
        std::lock_guard<std::mutex> guard(workerMutex_);
        workerCancelled_ = true;
    }
    workerWake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

}  // namespace qz
