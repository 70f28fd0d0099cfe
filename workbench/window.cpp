// The workbench window: pages, buttons, commands and the run loop's event wait.
#include "workbench/window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "language/files.h"
#include "language/vocabulary.h"
#include "session/demo_check.h"
#include "session/demo_list.h"
#include "workbench/debug_panel.h"
#include "workbench/highlighter.h"
#include "workbench/saved_file.h"
#include "workbench/unsaved_text.h"
#include "workbench/window_editor.h"

namespace qz {
namespace {

const QString kMessageCaption = QStringLiteral("QZLAng");
const QString kReadFailure = QStringLiteral("Could not read file");
const QString kWriteFailure =
    QStringLiteral("Could not write file\nThe file keeps what it held before the save.");
const QString kFilter = QStringLiteral("QZ Files (*.qz)");
const QString kOpenTitle = QStringLiteral("Please choose file to load");
const QString kSaveTitle = QStringLiteral("Please choose a filename to save as");
// Recent files the File menu offers.
constexpr int kRecentFiles = 8;
const QString kRecentKey = QStringLiteral("recentFiles");
const QString kFolderKey = QStringLiteral("lastFolder");
const QString kGeometryKey = QStringLiteral("windowGeometry");
// MiB a run's data may take before it stops with "out of memory"; 0: no limit.
const QString kMemoryBudgetKey = QStringLiteral("maxMemoryMB");
const QString kDiscardQuestion = QStringLiteral(
    "The program text has changed since it was last loaded or saved. Discard the "
    "changes?");

// Left column: the buttons above the Output list.
constexpr int kColumnWidth = 190;
constexpr int kOutputTop = 155;
// Page contents leave this much of the page's width and height free.
constexpr int kPageMarginWidth = 5;
constexpr int kPageMarginHeight = 25;

std::filesystem::path toPath(const QString& name) {
    return std::filesystem::path(name.toStdU16String());
}

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

QString trimmedOfBlanks(const QString& text) {
    return toQString(trimBlanks(fromQString(text)));
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
    return writeFileWhole(fromPath(path), bytes);
}

QPushButton* makeButton(QWidget* parent, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    return button;
}

}  // namespace

Workbench::Workbench(WorkbenchSettings settings)
    : settings_(std::move(settings)),
      dialogs_(settings_.dialogs != nullptr ? *settings_.dialogs : platformDialogs_) {
    setWindowTitle(QStringLiteral("Compiler"));
    settingsStore_ =
        settings_.settingsFile.isEmpty()
            ? std::make_unique<QSettings>(QStringLiteral("QZ Workbench"),
                                          QStringLiteral("qz-workbench"))
            : std::make_unique<QSettings>(settings_.settingsFile, QSettings::IniFormat);
    createWidgets();
    output_ = std::make_unique<ListWidgetOutput>(*outputList_);
    debug_ = std::make_unique<ListWidgetOutput>(*debugList_);
    session_ = std::make_unique<Session>(*output_, *debug_);
    session_->setMemoryBudget(settingsStore_->value(kMemoryBudgetKey, 1024).toULongLong() << 20);
    unsaved_ = std::make_unique<UnsavedText>(*sourceEditor_, settings_.stateFolder,
                                             [this] { return currentFile_; });
    // Processes what is pending, for at most the given time: repaints and the Stop control.
    session_->target().eventWait = [](int milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, milliseconds);
    };
    DemoHost& host = *this;
    runner_ = std::make_unique<DemoRunner>(settings_.demos, *testButton_, *this, host);
    createMenus();
    // The client area starts at its historic size; the menu bar sits above it.
    resize(kStartWidth,
           kStartHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    const QByteArray geometry = settingsStore_->value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
}

Workbench::~Workbench() {
    // The runner's worker posts to the runner only; it is stopped before the widgets go.
    runner_.reset();
}

void Workbench::createWidgets() {
    client_ = new QWidget(this);
    client_->setMinimumSize(kMinimumWidth, kMinimumHeight);
    setCentralWidget(client_);

    exitButton_ = makeButton(client_, QStringLiteral("EXIT"), {35, 5, 110, 40});
    runButton_ = makeButton(client_, QStringLiteral("Run"), {35, 50, 110, 30});
    // Stands in for Run while a program runs.
    stopButton_ = makeButton(client_, QStringLiteral("Stop"), {35, 50, 110, 30});
    stopButton_->hide();
    fileCompileButton_ = makeButton(client_, QStringLiteral("File+Compile"), {35, 85, 110, 30});
    testButton_ = makeButton(client_, QStringLiteral("Test"), {35, 120, 110, 30});
    outputList_ = new QListWidget(client_);
    outputList_->setUniformItemSizes(true);
    outputList_->setFont(editorFont());  // listings and traces line up in columns

    pages_ = new QTabWidget(client_);
    debugPage_ = new QWidget;
    editPage_ = new QWidget;
    listingPage_ = new QWidget;
    pages_->addTab(debugPage_, QStringLiteral("Debug"));
    pages_->addTab(editPage_, QStringLiteral("Edit"));
    pages_->addTab(listingPage_, QStringLiteral("ASM"));

    debugList_ = new QListWidget(debugPage_);
    debugList_->setUniformItemSizes(true);
    debugList_->setFont(editorFont());  // programs align their output with lset and rset
    saveButton_ = makeButton(editPage_, QStringLiteral("SAVE"), {10, 2, 110, 25});
    loadButton_ = makeButton(editPage_, QStringLiteral("LOAD"), {150, 2, 110, 25});
    compileButton_ = makeButton(editPage_, QStringLiteral("Compile"), {290, 2, 110, 25});
    sourceEditor_ = new SourceEditor(editPage_);
    new QZHighlighter(sourceEditor_->document());
    // Completion offers the keywords and the built-ins, the built-ins with their argument lists
    // from the table the parser's vocabulary keeps.
    QHash<QString, QString> completions;
    for (const KeywordEntry& keyword : kKeywords)
        completions.insert(toQString(keyword.text), QString());
    for (const BuiltinEntry& builtin : kBuiltins)
        completions.insert(toQString(builtin.name), toQString(builtin.parameters));
    sourceEditor_->setCompletions(completions);
    listingEditor_ = new SourceEditor(listingPage_);
    listingEditor_->setReadOnly(true);
    listingEditor_->setHighlightCurrentLine(true);
    createFindBar();

    sourceEditor_->breakpointToggled = [this](int, bool) {
        if (debugging_) takeBreakpoints();
    };

    statusLine_ = new QLabel(this);
    statusBar()->addWidget(statusLine_, 1);

    exitButton_->setToolTip(QStringLiteral("Exit the workbench (Ctrl+Q)"));
    runButton_->setToolTip(QStringLiteral("Run the last build (F5)"));
    stopButton_->setToolTip(QStringLiteral("Stop the running program (Escape)"));
    fileCompileButton_->setToolTip(QStringLiteral("Open a file and compile it"));
    testButton_->setToolTip(
        QStringLiteral("Compile and run the examples one after another; Escape ends the run"));
    saveButton_->setToolTip(QStringLiteral("Save the program (Ctrl+S)"));
    loadButton_->setToolTip(QStringLiteral("Open a program (Ctrl+O)"));
    compileButton_->setToolTip(QStringLiteral("Compile the program in the editor (F7)"));
    addOutputMenu(*outputList_);
    addOutputMenu(*debugList_);

    // Sizes follow the client area and the pages once every child exists.
    for (QWidget* area : {client_, debugPage_, editPage_, listingPage_})
        area->installEventFilter(this);

    connect(exitButton_, &QPushButton::clicked, this, [this] { exitCommand(); });
    connect(runButton_, &QPushButton::clicked, this, [this] { runCommand(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stopCommand(); });
    connect(fileCompileButton_, &QPushButton::clicked, this, [this] { fileCompileCommand(); });
    connect(testButton_, &QPushButton::clicked, this, [this] { testCommand(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveCommand(); });
    connect(loadButton_, &QPushButton::clicked, this, [this] { loadCommand(); });
    connect(compileButton_, &QPushButton::clicked, this, [this] { compileCommand(); });
    connect(outputList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QPoint place = item->data(Qt::UserRole).toPoint();
        if (place.x() > 0) goToSource(place.x(), place.y());
    });
    connect(listingEditor_, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { listingCursorMoved(); });
    connect(sourceEditor_, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { sourceCursorMoved(); });
    // Typing makes the places of the last build meaningless for the editor's text.
    connect(sourceEditor_->document(), &QTextDocument::contentsChange, this,
            [this](int, int removed, int added) {
                if (removed != 0 || added != 0) editorHoldsBuild_ = false;
            });
}

void Workbench::createMenus() {
    auto add = [this](QMenu* menu, const QString& text, const QKeySequence& keys,
                      void (Workbench::*command)()) {
        QAction* action = menu->addAction(text);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N), &Workbench::newCommand);
    add(file, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O),
        &Workbench::loadCommand);
    recentMenu_ = file->addMenu(QStringLiteral("Open &Recent"));
    fillRecentMenu();
    add(file, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), &Workbench::saveCommand);
    add(file, QStringLiteral("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        &Workbench::saveAsCommand);
    file->addSeparator();
    add(file, QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &Workbench::exitCommand);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* findAction = edit->addAction(QStringLiteral("&Find..."));
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(findAction, &QAction::triggered, this, [this] { showFindBar(false); });
    QAction* replaceAction = edit->addAction(QStringLiteral("&Replace..."));
    replaceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(replaceAction, &QAction::triggered, this, [this] { showFindBar(true); });
    add(edit, QStringLiteral("Find &Next"), QKeySequence(Qt::Key_F3), &Workbench::findNextCommand);

    QMenu* build = menuBar()->addMenu(QStringLiteral("&Build"));
    add(build, QStringLiteral("&Compile"), QKeySequence(Qt::Key_F7), &Workbench::compileCommand);
    add(build, QStringLiteral("&Run"), QKeySequence(Qt::Key_F5), &Workbench::runCommand);
    add(build, QStringLiteral("&Build and Run"), QKeySequence(Qt::CTRL | Qt::Key_F5),
        &Workbench::buildAndRunCommand);
    add(build, QStringLiteral("&Stop"), QKeySequence(Qt::Key_Escape), &Workbench::stopCommand);
    add(build, QStringLiteral("&Test"), QKeySequence(), &Workbench::testCommand);

    createDebugMenu();

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* guide = help->addAction(QStringLiteral("&Language guide"));
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    connect(guide, &QAction::triggered, this, [] {
        // The guide beside the sources, or where an installed copy keeps it.
        QString path = QStringLiteral("docs/language.md");
        if (!QFile::exists(path))
            path = QCoreApplication::applicationDirPath() +
                   QStringLiteral("/../share/doc/qz-workbench/language.md");
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    });
    QAction* examples = help->addAction(QStringLiteral("&Examples folder"));
    connect(examples, &QAction::triggered, this, [this] {
        const QString folder = QDir(fromPath(settings_.demos.examplesFolder)).absolutePath();
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    QAction* about = help->addAction(QStringLiteral("&About"));
    connect(about, &QAction::triggered, this, [this] {
        dialogs_.showMessage(this, QStringLiteral("About QZ Workbench"),
                             QStringLiteral("QZ Workbench %1\nA compiler, a virtual machine and a "
                                            "workbench for QZLang.\nMIT licence.")
                                 .arg(QStringLiteral("0.1.0")));
    });
}

QAction* Workbench::menuAction(const QString& text) const {
    for (QAction* menu : menuBar()->actions()) {
        if (menu->menu() == nullptr) continue;
        for (QAction* action : menu->menu()->actions())
            if (action->text().remove(QLatin1Char('&')) == text) return action;
    }
    return nullptr;
}

// Copy, Select All and Clear on a list's context menu.
void Workbench::addOutputMenu(QListWidget& list) {
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copy"), &list);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [&list] {
        QStringList lines;
        for (int row = 0; row < list.count(); ++row)
            if (list.item(row)->isSelected()) lines << list.item(row)->text();
        if (lines.isEmpty() && list.currentItem() != nullptr) lines << list.currentItem()->text();
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    });
    auto* selectAll = new QAction(QStringLiteral("Select All"), &list);
    connect(selectAll, &QAction::triggered, &list, &QListWidget::selectAll);
    auto* clear = new QAction(QStringLiteral("Clear"), &list);
    // The lists are the run's output: they are not cleared under a running program.
    connect(clear, &QAction::triggered, this, [this, &list] {
        if (!running_) list.clear();
    });
    list.addActions({copy, selectAll, clear});
}

QStringList Workbench::recentFiles() const {
    return settingsStore_->value(kRecentKey).toStringList();
}

void Workbench::rememberRecent(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList recent = recentFiles();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > kRecentFiles)
        recent.removeLast();
    settingsStore_->setValue(kRecentKey, recent);
    settingsStore_->setValue(kFolderKey, QFileInfo(absolute).absolutePath());
    fillRecentMenu();
}

void Workbench::fillRecentMenu() {
    recentMenu_->clear();
    for (const QString& path : recentFiles()) {
        QAction* action = recentMenu_->addAction(path);
        connect(action, &QAction::triggered, this, [this, path] {
            if (busy_ || !mayDiscardChanges()) return;
            openFile(path);
        });
    }
    recentMenu_->setEnabled(!recentMenu_->isEmpty());
}

bool Workbench::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == client_)
            layoutClient();
        else if (auto* page = qobject_cast<QWidget*>(watched))
            layoutPage(*page);
    }
    return QMainWindow::eventFilter(watched, event);
}

// The client area is at least kMinimumWidth x kMinimumHeight; the Output list fills the left
// column below the buttons, the page panel the rest.
void Workbench::layoutClient() {
    const int width = std::max(client_->width(), kMinimumWidth);
    const int height = std::max(client_->height(), kMinimumHeight);
    if (width != client_->width() || height != client_->height())
        resize(this->width() + width - client_->width(),
               this->height() + height - client_->height());
    outputList_->setGeometry(0, kOutputTop, kColumnWidth, height - kOutputTop);
    pages_->setGeometry(kColumnWidth, 0, width - kColumnWidth, height);
}

void Workbench::layoutPage(QWidget& page) {
    const int width = page.width() - kPageMarginWidth;
    const int height = page.height() - kPageMarginHeight;
    if (&page == debugPage_) debugList_->setGeometry(0, 0, width, height);
    if (&page == editPage_) {
        const int bar = findBar_->isVisible() ? findBar_->sizeHint().height() : 0;
        sourceEditor_->setGeometry(0, 30, width, height - bar);
        findBar_->setGeometry(0, 30 + height - bar, width, bar);
    }
    if (&page == listingPage_) listingEditor_->setGeometry(0, 0, width, height);
}

void Workbench::startUp() {
    // Whatever the start-up example does, text a killed window left is offered over it.
    const auto offer = qScopeGuard([this] {
        unsaved_->offerLeftText(dialogs_, this, [this](const LeftText& left) {
            sourceEditor_->setPlainText(left.text);
            sourceEditor_->document()->setModified(true);
            currentFile_ = left.file;
        });
    });
    Options& options = session_->options();
    options.access(Options::kCodeListing, 1);
    options.access(Options::kTokenListing, 0);
    options.access(Options::kSyntaxListing, 0);
    options.access(Options::kWait, 4);
    options.access(Options::kTrace, 0);
    options.access(Options::kLineBuffered, 1);

    const std::filesystem::path& folder = settings_.demos.examplesFolder;
    const std::string startup(kStartupExample);
    currentFile_ = fromPath(folder / startup);
    if (!readIntoEditor(currentFile_)) {
        // The box names the file it tried, so a user started elsewhere sees where it looked.
        dialogs_.showMessage(this, kMessageCaption,
                             kReadFailure + QLatin1Char('\n') + currentFile_);
        currentFile_.clear();
        return;
    }
    // Titles show the examples folder as the historic relative name.
    setWindowTitle(QStringLiteral("Compiler - ") + fromPath(folder.filename()) + QLatin1Char('\\') +
                   QString::fromStdString(startup));
}

void Workbench::exitCommand() {
    close();
}

void Workbench::closeEvent(QCloseEvent* event) {
    // A run or build in progress is ended first; the window closes once it is over.
    if (busy_) {
        stopRequested_ = running_;
        closePending_ = true;
        if (paused()) resume(DebugAction::Stop);
        event->ignore();
        return;
    }
    if (!mayDiscardChanges()) {
        event->ignore();
        return;
    }
    settingsStore_->setValue(kGeometryKey, saveGeometry());
    unsaved_->discard();
    event->accept();
}

bool Workbench::mayDiscardChanges() {
    if (!sourceEditor_->document()->isModified()) return true;
    switch (dialogs_.askToSave(this, kMessageCaption, kDiscardQuestion)) {
        case SaveChoice::Save: saveCommand(); return !sourceEditor_->document()->isModified();
        case SaveChoice::Discard: return true;
        case SaveChoice::Cancel: return false;
    }
    return false;
}

void Workbench::setBusy(bool busy) {
    // Compile, Run and Debug may take the window down: the unsaved text is copied first.
    if (busy) unsaved_->keepNow();
    busy_ = busy;
    for (QPushButton* button :
         {exitButton_, runButton_, fileCompileButton_, saveButton_, loadButton_, compileButton_})
        button->setEnabled(!busy);
    runner_->setHostBusy(busy);
    if (!busy && closePending_) {
        closePending_ = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void Workbench::setRunning(bool running) {
    running_ = running;
    if (running) {
        // The program's output is what a run is for; the status line says how to end it.
        pages_->setCurrentWidget(debugPage_);
        statusLine_->setText(QStringLiteral("Running\u2026 (Escape stops)"));
    }
    stopRequested_ = false;
    stopButton_->setVisible(running);
    runButton_->setVisible(!running);
}

void Workbench::stopCommand() {
    // Escape ends what is going on: a paused or running run, a test run (between demos as well
    // as during one), or else the find bar.
    if (paused()) return resume(DebugAction::Stop);
    if (!running_ && !runner_->active() && findBar_->isVisible()) {
        findBar_->hide();
        layoutPage(*editPage_);
        sourceEditor_->setFocus();
        return;
    }
    if (running_) stopRequested_ = true;
    runner_->cancel();
}

void Workbench::createFindBar() {
    findBar_ = new QWidget(editPage_);
    findField_ = new QLineEdit(findBar_);
    findField_->setPlaceholderText(QStringLiteral("Find"));
    replaceField_ = new QLineEdit(findBar_);
    replaceField_->setPlaceholderText(QStringLiteral("Replace with"));
    auto* next = new QPushButton(QStringLiteral("Next"), findBar_);
    next->setToolTip(QStringLiteral("Find the next one (F3)"));
    auto* previous = new QPushButton(QStringLiteral("Previous"), findBar_);
    auto* replace = new QPushButton(QStringLiteral("Replace"), findBar_);
    auto* replaceAll = new QPushButton(QStringLiteral("Replace All"), findBar_);
    auto* rows = new QVBoxLayout(findBar_);
    rows->setContentsMargins(2, 2, 2, 2);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findField_, 1);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    rows->addLayout(findRow);
    replaceRow_ = new QWidget(findBar_);
    auto* replaceRowLayout = new QHBoxLayout(replaceRow_);
    replaceRowLayout->setContentsMargins(0, 0, 0, 0);
    replaceRowLayout->addWidget(replaceField_, 1);
    replaceRowLayout->addWidget(replace);
    replaceRowLayout->addWidget(replaceAll);
    rows->addWidget(replaceRow_);
    findBar_->hide();
    connect(findField_, &QLineEdit::returnPressed, this, [this] { findNextCommand(); });
    connect(next, &QPushButton::clicked, this, [this] { findNextCommand(); });
    connect(previous, &QPushButton::clicked, this, [this] {
        if (!sourceEditor_->findText(findField_->text(), true))
            statusLine_->setText(QStringLiteral("Not found: ") + findField_->text());
    });
    connect(replace, &QPushButton::clicked, this,
            [this] { sourceEditor_->replaceNext(findField_->text(), replaceField_->text()); });
    connect(replaceAll, &QPushButton::clicked, this, [this] {
        const int count = sourceEditor_->replaceAll(findField_->text(), replaceField_->text());
        statusLine_->setText(QStringLiteral("Replaced %1").arg(count));
    });
}

void Workbench::showFindBar(bool replace) {
    pages_->setCurrentWidget(editPage_);
    replaceRow_->setVisible(replace);
    findBar_->show();
    layoutPage(*editPage_);
    // The selection, when there is one, is what to find.
    const QString selected = sourceEditor_->textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        findField_->setText(selected);
    findField_->setFocus();
    findField_->selectAll();
}

void Workbench::findNextCommand() {
    if (findField_->text().isEmpty()) return showFindBar(false);
    if (!sourceEditor_->findText(findField_->text()))
        statusLine_->setText(QStringLiteral("Not found: ") + findField_->text());
}

void Workbench::runCommand() {
    // F5 goes on with a paused run.
    if (paused()) return continueCommand();
    if (busy_) return;
    // Run never runs a program the editor no longer shows: a changed text is built first.
    const Text source = sourceToCompile(fromQString(sourceEditor_->document()->toRawText()));
    const bool rebuild = !builtEditorText_.empty() && source != builtEditorText_;
    if (rebuild && source.empty()) {
        statusLine_->setText(QStringLiteral("Nothing to run: the editor is empty."));
        return;
    }
    if (rebuild) {
        compileCommand();
        if (!session_->hasProgram()) return;
    }
    setBusy(true);
    runMachine();
    setBusy(false);
    if (rebuild)
        statusLine_->setText(QStringLiteral("Compiled the changed text first. ") +
                             statusLine_->text());
}

void Workbench::rememberBuiltText() {
    builtEditorText_ = sourceToCompile(fromQString(sourceEditor_->document()->toRawText()));
}

// Runs the last successful build; the machine's poll hook keeps the window alive and lets Stop
// end a program that never ends.
RunResult Workbench::runMachine(Debugger* debugger) {
    setRunning(true);
    const auto poll = [this]() -> std::optional<Text> {
        QCoreApplication::processEvents();
        if (stopRequested_) return Text(u"stopped by the user");
        return std::nullopt;
    };
    const RunResult result = session_->run(poll, 0, debugger);
    setRunning(false);
    if (result.status == kRunEnded) {
        statusLine_->setText(QStringLiteral("Run ended."));
        return result;
    }
    statusLine_->setText(
        QStringLiteral("Run stopped: ") + toQString(result.stopReason) +
        (result.line != 0 ? QStringLiteral(" (line %1)").arg(result.line) : QString()));
    // The output stays in view; the stop line in the Output list leads to the place.
    if (result.line != 0 && outputList_->count() > 0) {
        tagLastOutputLine(static_cast<int>(result.line), static_cast<int>(result.column));
        if (editorHoldsBuild_)
            sourceEditor_->markLine(LineMark::Stop, static_cast<int>(result.line),
                                    static_cast<int>(result.column));
    }
    return result;
}

void Workbench::compileCommand() {
    if (busy_) return;
    const Text source = sourceToCompile(fromQString(sourceEditor_->document()->toRawText()));
    if (source.empty()) return;
    setBusy(true);
    session_->loadText(source);
    const int result = session_->build();
    editorHoldsBuild_ = true;
    builtEditorText_ = source;
    setBusy(false);
    showListing();
    showBuildResult(result);
}

void Workbench::showListing() {
    const Text& listing = session_->listingText();
    if (listing.empty()) return;
    listingEditor_->setPlainText(toQString(toEditorLines(listing)));
    // Code lines follow ";CODE" and start with their instruction's index.
    listingInstructions_.assign(static_cast<std::size_t>(listingEditor_->blockCount()), -1);
    bool code = false;
    for (QTextBlock block = listingEditor_->document()->firstBlock(); block.isValid();
         block = block.next()) {
        const QString text = block.text();
        if (!code) {
            code = text == QStringLiteral(";CODE");
            continue;
        }
        const QString number = text.section(QLatin1Char(' '), 0, 0);
        bool isNumber = false;
        const int index = number.toInt(&isNumber);
        if (isNumber) listingInstructions_[static_cast<std::size_t>(block.blockNumber())] = index;
    }
}

void Workbench::listingCursorMoved() {
    const CodeImage* image = session_->image();
    const auto block = static_cast<std::size_t>(listingEditor_->textCursor().blockNumber());
    if (image == nullptr || block >= listingInstructions_.size() || !editorHoldsBuild_) return;
    const int index = listingInstructions_[block];
    if (index < 0) return;
    const SourcePlace place = image->placeOf(static_cast<std::size_t>(index));
    if (place.known()) sourceEditor_->selectLine(static_cast<int>(place.line));
}

void Workbench::sourceCursorMoved() {
    QList<int> highlighted;
    const CodeImage* image = session_->image();
    if (image != nullptr && editorHoldsBuild_) {
        const auto line = static_cast<std::uint32_t>(sourceEditor_->textCursor().blockNumber() + 1);
        for (std::size_t number = 0; number < listingInstructions_.size(); ++number) {
            const int index = listingInstructions_[number];
            if (index >= 0 && image->placeOf(static_cast<std::size_t>(index)).line == line)
                highlighted.append(static_cast<int>(number));
        }
    }
    listingEditor_->setLineHighlights(highlighted);
}

void Workbench::tagLastOutputLine(int line, int column) {
    if (QListWidgetItem* item = outputList_->item(outputList_->count() - 1))
        item->setData(Qt::UserRole, QPoint(line, column));
}

void Workbench::goToSource(int line, int column) {
    pages_->setCurrentWidget(editPage_);
    sourceEditor_->goTo(line, column);
    sourceEditor_->setFocus();
}

void Workbench::showBuildResult(int result) {
    const Diagnostic& diagnostic = session_->diagnostic();
    if (result == 0) {
        statusLine_->setText(QStringLiteral("Compiled without errors."));
        return;
    }
    statusLine_->setText(QStringLiteral("Error %1: ").arg(diagnostic.code) +
                         toQString(diagnostic.message));
    writeOutputLine(&session_->target(), diagnostic.message);
    if (diagnostic.line <= 0) return;
    const int line = static_cast<int>(diagnostic.line);
    const int column = static_cast<int>(diagnostic.column);
    tagLastOutputLine(line, column);
    if (!editorHoldsBuild_) return;
    goToSource(line, column);
    sourceEditor_->markLine(LineMark::Error, line, column);
}

void Workbench::saveCommand() {
    if (busy_) return;
    // A named file is saved in place; Save As asks for a name.
    if (currentFile_.isEmpty())
        saveAsCommand();
    else
        saveTo(currentFile_);
}

void Workbench::saveAsCommand() {
    if (busy_) return;
    const QString name =
        trimmedOfBlanks(dialogs_.chooseFileToSave(this, kSaveTitle, currentFile_, kFilter));
    if (name.isEmpty()) {
        currentFile_.clear();
        return;
    }
    if (saveTo(name)) currentFile_ = name;
}

bool Workbench::saveTo(const QString& path) {
    const Text source = sourceFromEditor(fromQString(sourceEditor_->document()->toRawText()));
    if (source.empty()) return false;
    if (!writeFile(toPath(path), encodeForSave(source))) {
        dialogs_.showMessage(this, kMessageCaption, kWriteFailure);
        return false;
    }
    sourceEditor_->document()->setModified(false);
    unsaved_->discard();
    statusLine_->setText(QStringLiteral("Saved ") + path);
    rememberRecent(path);
    return true;
}

void Workbench::newCommand() {
    if (busy_ || !mayDiscardChanges()) return;
    sourceEditor_->clear();
    sourceEditor_->clearBreakpoints();
    sourceEditor_->document()->setModified(false);
    currentFile_.clear();
    setWindowTitle(QStringLiteral("Compiler"));
}

void Workbench::buildAndRunCommand() {
    if (busy_) return;
    compileCommand();
    if (session_->hasProgram()) runCommand();
}

QString Workbench::chooseSourceFile() {
    // The folder of the last file opened or saved, else the examples.
    QString folder = settingsStore_->value(kFolderKey).toString();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir(fromPath(settings_.demos.examplesFolder)).absolutePath();
    return dialogs_.chooseFileToOpen(this, kOpenTitle, folder, kFilter);
}

void Workbench::loadCommand() {
    if (busy_) return;
    const QString name = chooseSourceFile();
    if (name.isEmpty()) {
        currentFile_.clear();
        return;
    }
    if (!mayDiscardChanges()) return;
    pauseAfterDialog();
    openFile(name);
}

void Workbench::openFile(const QString& path) {
    currentFile_ = path;
    if (!readIntoEditor(currentFile_)) {
        // The box names the file it tried, so a user started elsewhere sees where it looked.
        dialogs_.showMessage(this, kMessageCaption,
                             kReadFailure + QLatin1Char('\n') + currentFile_);
        currentFile_.clear();
        return;
    }
    rememberRecent(currentFile_);
    setWindowTitle(QStringLiteral("Compiler - ") + currentFile_);
}

void Workbench::pauseAfterDialog() {
    if (settings_.loadPause.count() <= 0) return;
    setBusy(true);
    QEventLoop pause;
    QTimer::singleShot(settings_.loadPause, &pause, &QEventLoop::quit);
    pause.exec();
    setBusy(false);
}

bool Workbench::readIntoEditor(const QString& path) {
    const std::optional<std::string> bytes = readFile(toPath(path), kMaxLoadedBytes);
    if (!bytes) return false;
    const LoadedText loaded = decodeLoadedFile(*bytes);
    fileEncoding_ = loaded.encoding;
    sourceEditor_->setPlainText(toQString(toEditorLines(loaded.text)));
    sourceEditor_->clearBreakpoints();
    sourceEditor_->document()->setModified(false);
    return true;
}

void Workbench::fileCompileCommand() {
    if (busy_) return;
    const QString name = trimmedOfBlanks(chooseSourceFile());
    if (name.isEmpty()) {
        currentFile_.clear();
        return;
    }
    if (!mayDiscardChanges()) return;
    currentFile_ = name;
    setWindowTitle(QStringLiteral("File+Compile - ") + currentFile_);
    setBusy(true);
    const int loaded = session_->loadFile(QFile::encodeName(currentFile_).toStdString());
    const QString loadMessage = toQString(session_->diagnostic().message);
    if (loaded == 0) {
        readIntoEditor(currentFile_);
        rememberRecent(currentFile_);
    }
    editorHoldsBuild_ = loaded == 0;
    if (editorHoldsBuild_) rememberBuiltText();
    // The build runs on whatever the compiler holds, also after a failed load.
    const int result = session_->build();
    setBusy(false);
    showListing();
    showBuildResult(result);
    if (loaded != 0)
        statusLine_->setText(loadMessage + QStringLiteral(": ") + currentFile_ +
                             QStringLiteral(". ") + statusLine_->text());
}

void Workbench::testCommand() {
    if (busy_) return;
    runner_->press();
}

// A demo's text is shown in the editor unless that would replace unsaved changes.
bool Workbench::runDemo(const std::filesystem::path& file) {
    setBusy(true);
    bool succeeded = session_->loadFile(file.string()) == 0;
    if (!succeeded)
        statusLine_->setText(toQString(session_->diagnostic().message) + QStringLiteral(": ") +
                             fromPath(file));
    const bool shown = succeeded && !sourceEditor_->document()->isModified();
    if (shown) readIntoEditor(fromPath(file));
    editorHoldsBuild_ = shown;
    if (shown) rememberBuiltText();
    if (succeeded) {
        const int result = session_->build();
        showListing();
        showBuildResult(result);
        succeeded = result == 0;
    }
    if (succeeded) {
        const int firstDebugLine = debug_->count();
        const bool startedBefore = session_->target().programOutputStarted;
        checkDemo(file, firstDebugLine, startedBefore, runMachine());
    } else {
        demoResults_[file] = false;
    }
    setBusy(false);
    return succeeded;
}

void Workbench::checkDemo(const std::filesystem::path& file, int firstDebugLine, bool startedBefore,
                          const RunResult& result) {
    const bool ended = result.status == kRunEnded;
    const bool wroteStartLine = !startedBefore && session_->target().programOutputStarted;
    const std::vector<std::string> lines =
        programLines(*debug_, firstDebugLine, wroteStartLine, ended);
    std::filesystem::path expectedPath = file;
    expectedPath.replace_extension(".out");
    const std::optional<std::vector<std::string>> expected = expectedLines(expectedPath);
    std::optional<std::size_t> difference;
    if (ended && expected) difference = firstDifference(lines, *expected);
    QString verdict;
    if (!ended)
        verdict = QStringLiteral("stopped");
    else if (!expected)
        verdict = QStringLiteral("no ") + fromPath(expectedPath.filename());
    else if (difference)
        verdict = QStringLiteral("differs at line %1").arg(*difference + 1);
    else
        verdict = QStringLiteral("ok");
    demoResults_[file] = verdict == QStringLiteral("ok");
    writeOutputLine(&session_->target(),
                    fromQString(fromPath(file.filename()) + QStringLiteral(": ") + verdict));
}

void Workbench::testRunStarted() {
    demoResults_.clear();
}

void Workbench::testRunEnded(RunEnd end) {
    // A failed demo leaves its own error in the status line.
    if (end == RunEnd::Failed) return;
    const auto passed = std::count_if(demoResults_.begin(), demoResults_.end(),
                                      [](const auto& result) { return result.second; });
    const auto failed = static_cast<std::ptrdiff_t>(demoResults_.size()) - passed;
    const QString counts = QStringLiteral("%1 passed, %2 failed").arg(passed).arg(failed);
    statusLine_->setText(end == RunEnd::Cancelled ? QStringLiteral("Test run cancelled: ") + counts
                                                  : counts);
}

}  // namespace qz
