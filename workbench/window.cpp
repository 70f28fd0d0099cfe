// The workbench window: its widgets and their layout, the menus, and the commands.
#include "workbench/window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>

#include "language/files.h"
#include "language/vocabulary.h"
#include "session/demo_list.h"
#include "workbench/debug_controller.h"
#include "workbench/debug_panel.h"
#include "workbench/demo_host.h"
#include "workbench/guide_view.h"
#include "workbench/highlighter.h"
#include "workbench/output_pace.h"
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
// Each key names one stored value, read back at the next start. Rename a key and the value under
// the old name is no longer found, so that setting falls back to its default.
const QString kRecentKey = QStringLiteral("recentFiles");
const QString kFolderKey = QStringLiteral("lastFolder");
const QString kGeometryKey = QStringLiteral("windowGeometry");
const QString kStateKey = QStringLiteral("windowState");
const QString kColumnsKey = QStringLiteral("columnsSplitter");
const QString kEditKey = QStringLiteral("editSplitter");
const QString kZoomKey = QStringLiteral("editorPointSize");
const QString kWarningsKey = QStringLiteral("showWarnings");
const QString kBudgetKey = QStringLiteral("memoryBudgetMiB");
// The budget is shown and stored in mebibytes while the session counts bytes, so it is multiplied
// by this on the way in and divided on the way out: 256 becomes 268435456 and reads back as 256.
constexpr std::size_t kMebibyte = std::size_t{1} << 20;
const QString kDiscardQuestion = QStringLiteral(
    "The program text has changed since it was last loaded or saved. Discard the "
    "changes?");

// The left column's width at first: the buttons above the Output list.
constexpr int kColumnWidth = 190;
constexpr int kButtonWidth = 110;
// The first window takes this share of the screen, and at least the least size where it fits.
constexpr double kScreenShare = 0.8;
// Also stands in for the screen's size when no screen can be found.
const QSize kLeastStartSize(1000, 650);
// The editors' font sizes that zoom allows.
constexpr int kSmallestPoints = 6;
constexpr int kLargestPoints = 40;
// A stop's line in the Debug list.
const QColor kStopColor(0xB0, 0x20, 0x20);

// Goes through UTF-16, which both types convert without loss, so a name with letters outside the
// local 8-bit code page still reaches the right file.
std::filesystem::path toPath(const QString& name) {
    return std::filesystem::path(name.toStdU16String());
}

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// The language's own trimBlanks decides what counts as a blank, so the text is converted to its
// string type and back.
QString trimmedOfBlanks(const QString& text) {
    return toQString(trimBlanks(fromQString(text)));
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
    return writeFileWhole(fromPath(path), bytes);
}

QPushButton* makeButton(QWidget* parent, const QString& caption, const QString& tip) {
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(tip);
    return button;
}

QListWidget* makeList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    // Lets Qt lay out the list without measuring item after item, which matters for long listings
    // and traces. It relies on the rows having the same height.
    list->setUniformItemSizes(true);
    // Listings and traces line up in columns; programs align their output with lset and rset.
    list->setFont(editorFont());
    return list;
}

// Passing the widget to the layout's constructor installs the layout there and gives the widget
// ownership, so callers may ignore the returned pointer.
QVBoxLayout* tightColumn(QWidget* widget) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The name Save As writes: a name typed without an extension gets ".qz".
QString withSourceExtension(const QString& name) {
    // An empty name stays empty, so the caller can still tell that the dialog was cancelled.
    // "prog" becomes "prog.qz", and "prog.txt" is kept.
    if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty()) return name;
    return name + QStringLiteral(".qz");
}

}  // namespace

// The order of the two limits matters: the least size is applied first and the screen last, so the
// window never exceeds the screen. 1920x1080 gives 1536x864; 1366x768 gives 1092x614, raised to
// 1092x650; 800x600 gives 640x480, raised to 1000x650 and cut back to 800x600.
QSize Workbench::startSize(QSize available) {
    const QSize share(static_cast<int>(available.width() * kScreenShare),
                      static_cast<int>(available.height() * kScreenShare));
    return share.expandedTo(kLeastStartSize).boundedTo(available);
}

// The parameter has been moved from once settings_ is built, so from here on only the member is
// read. dialogs_ is a reference: dialogs passed in by the caller must outlive the window.
Workbench::Workbench(WorkbenchSettings settings)
    : settings_(std::move(settings)),
      dialogs_(settings_.dialogs != nullptr ? *settings_.dialogs : platformDialogs_) {
    setWindowTitle(QStringLiteral("Compiler"));
    setAcceptDrops(true);
    // A named settings file is read and written in INI form; without one, the platform's usual
    // store for these two names is used. It has to exist before createMenus and restorePlaces,
    // which read from it.
    settingsStore_ =
        settings_.settingsFile.isEmpty()
            ? std::make_unique<QSettings>(QStringLiteral("QZ Workbench"),
                                          QStringLiteral("qz-workbench"))
            : std::make_unique<QSettings>(settings_.settingsFile, QSettings::IniFormat);
    // The order of the rest of the constructor is fixed by what each step uses. The outputs refer
    // to the list widgets, the session to the outputs, and the debugger to the session. The menus
    // ask the session and the debugger, and restorePlaces looks up a finished menu entry.
    createWidgets();
    output_ = std::make_unique<ListWidgetOutput>(*parts_.outputList);
    debug_ = std::make_unique<ListWidgetOutput>(*parts_.debugList);
    session_ = std::make_unique<Session>(*output_, *debug_);
    // The file name is asked for through a function, not handed over once, because currentFile_
    // changes with each load, save and new text.
    unsaved_ = std::make_unique<UnsavedText>(*parts_.sourceEditor, settings_.stateFolder,
                                             [this] { return currentFile_; });
    // Processing events inside a tick lets clicks, keys and close requests arrive in the middle of
    // a run. That is why the commands test busy_ before they start anything.
    pace_ =
        std::make_unique<OutputPace>(settings_.clock, [] { QCoreApplication::processEvents(); });
    // The event wait after each piece of output hands the window its events at the pace.
    session_->target().eventWait = [this](int) { pace_->tick(); };
    debugger_ = std::make_unique<DebugController>(*this, parts_, *session_, stopRequested_);
    debugger_->editorHoldsBuild = [this] { return editorHoldsBuild_; };
    debugger_->pausing = [this](bool paused) {
        if (paused)
            pace_->pauseBegins();
        else
            pace_->pauseEnds();
    };
    demoHost_ = std::make_unique<WindowDemoHost>(*this);
    runner_ = std::make_unique<DemoRunner>(settings_.demos, *parts_.testButton, *this, *demoHost_);
    connectWidgets();
    createMenus();
    restorePlaces();
}

// The runner refers to the Test button, this window and demoHost_. Resetting it in the
// destructor's body ends it while those still exist, since members and child widgets are destroyed
// only after the body.
Workbench::~Workbench() {
    // The runner's worker posts to the runner only; it is stopped before the widgets go.
    runner_.reset();
}

// Fills parts_, which the rest of the window works through. Widgets made without a parent here get
// one when they are added to a splitter, a tab or a layout.
void Workbench::createWidgets() {
    parts_.client = new QWidget(this);
    parts_.client->setMinimumSize(kMinimumWidth, kMinimumHeight);
    setCentralWidget(parts_.client);
    parts_.columns = new QSplitter(Qt::Horizontal, parts_.client);
    parts_.columns->setObjectName(QStringLiteral("columns"));
    parts_.columns->setChildrenCollapsible(false);
    tightColumn(parts_.client)->addWidget(parts_.columns);
    parts_.columns->addWidget(createLeftColumn());

    parts_.pages = new QTabWidget(parts_.columns);
    parts_.debugPage = new QWidget;
    parts_.listingPage = new QWidget;
    parts_.pages->addTab(parts_.debugPage, QStringLiteral("Debug"));
    parts_.pages->addTab(createEditPage(), QStringLiteral("Edit"));
    parts_.pages->addTab(parts_.listingPage, QStringLiteral("ASM"));
    parts_.columns->addWidget(parts_.pages);
    parts_.columns->setStretchFactor(1, 1);
    parts_.debugList = makeList(parts_.debugPage);
    QVBoxLayout* debugColumn = tightColumn(parts_.debugPage);
    parts_.outputAwayNote = new QLabel(
        QStringLiteral("The program's output is on the Edit page, under the code, while a run is "
                       "debugged."),
        parts_.debugPage);
    parts_.outputAwayNote->setWordWrap(true);
    parts_.outputAwayNote->setMargin(8);
    parts_.outputAwayNote->hide();
    debugColumn->addWidget(parts_.outputAwayNote);
    debugColumn->addWidget(parts_.debugList);
    parts_.listingEditor = new SourceEditor(parts_.listingPage);
    parts_.listingEditor->setReadOnly(true);
    parts_.listingEditor->setHighlightCurrentLine(true);
    tightColumn(parts_.listingPage)->addWidget(parts_.listingEditor);
    // The program text is what a newcomer came for.
    parts_.pages->setCurrentWidget(parts_.editPage);

    parts_.statusLine = new QLabel(this);
    statusBar()->addWidget(parts_.statusLine, 1);
    parts_.cursorPlace = new QLabel(this);
    statusBar()->addPermanentWidget(parts_.cursorPlace);

    parts_.debugPanel = new DebugPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, parts_.debugPanel);
    // The panel starts hidden. restorePlaces hides it again, because a restored window state can
    // bring it back.
    parts_.debugPanel->hide();

    // Needs both lists: the Output list was made by createLeftColumn and the Debug list further up
    // in this method.
    addOutputMenu(*parts_.outputList);
    addOutputMenu(*parts_.debugList);
}

// Returns a column without a parent; adding it to the splitter in createWidgets gives it one. The
// buttons and the Output list are also left in parts_ for connectWidgets and the commands.
QWidget* Workbench::createLeftColumn() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(4);
    parts_.exitButton =
        makeButton(column, QStringLiteral("EXIT"), QStringLiteral("Exit the workbench (Ctrl+Q)"));
    parts_.runButton =
        makeButton(column, QStringLiteral("Run"), QStringLiteral("Run the last build (F5)"));
    // Stands in for Run while a program runs.
    parts_.stopButton = makeButton(column, QStringLiteral("Stop"),
                                   QStringLiteral("Stop the running program (Escape)"));
    parts_.stopButton->hide();
    parts_.fileCompileButton = makeButton(column, QStringLiteral("File+Compile"),
                                          QStringLiteral("Open a file and compile it"));
    parts_.testButton = makeButton(
        column, QStringLiteral("Test"),
        QStringLiteral("Compile and run the examples one after another; Escape ends the run"));
    // Run and Stop stand next to each other, and setRunning shows just one of them, so the Stop
    // button appears where Run was and the buttons below do not move.
    for (QPushButton* button : {parts_.exitButton, parts_.runButton, parts_.stopButton,
                                parts_.fileCompileButton, parts_.testButton}) {
        button->setMinimumWidth(kButtonWidth);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    parts_.outputList = makeList(column);
    layout->addWidget(parts_.outputList, 1);
    return column;
}

// Sets parts_.editPage before anything else, as the buttons, the splitter and the find bar are
// made with it as their parent.
QWidget* Workbench::createEditPage() {
    parts_.editPage = new QWidget;
    QVBoxLayout* page = tightColumn(parts_.editPage);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 2, 4, 2);
    parts_.saveButton = makeButton(parts_.editPage, QStringLiteral("SAVE"),
                                   QStringLiteral("Save the program (Ctrl+S)"));
    parts_.loadButton = makeButton(parts_.editPage, QStringLiteral("LOAD"),
                                   QStringLiteral("Open a program (Ctrl+O)"));
    parts_.compileButton = makeButton(parts_.editPage, QStringLiteral("Compile"),
                                      QStringLiteral("Compile the program in the editor (F7)"));
    for (QPushButton* button : {parts_.saveButton, parts_.loadButton, parts_.compileButton}) {
        button->setMinimumWidth(kButtonWidth);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    page->addLayout(buttons);

    parts_.editSplitter = new QSplitter(Qt::Vertical, parts_.editPage);
    parts_.editSplitter->setObjectName(QStringLiteral("editSplitter"));
    parts_.editSplitter->setChildrenCollapsible(false);
    page->addWidget(parts_.editSplitter, 1);
    auto* code = new QWidget(parts_.editSplitter);
    QVBoxLayout* codeLayout = tightColumn(code);
    parts_.sourceEditor = new SourceEditor(code);
    codeLayout->addWidget(parts_.sourceEditor, 1);
    new QZHighlighter(parts_.sourceEditor->document());
    // Completion offers the keywords and the built-ins, the built-ins with their argument lists
    // from the table the parser's vocabulary keeps.
    QHash<QString, QString> completions;
    for (const KeywordEntry& keyword : kKeywords)
        completions.insert(toQString(keyword.text), QString());
    // The built-ins go in after the keywords, and inserting into a QHash replaces an entry with
    // the same key, so a word in both tables keeps its argument list.
    for (const BuiltinEntry& builtin : kBuiltins)
        completions.insert(toQString(builtin.name), toQString(builtin.parameters));
    parts_.sourceEditor->setCompletions(completions);
    createFindBar();
    codeLayout->addWidget(parts_.findBar);
    // An empty, hidden pane below the code, with a layout ready to take the program's output
    // during a debugged run. savePlaces looks at whether it is hidden to decide if the splitter's
    // sizes are worth keeping.
    parts_.outputBesideCode = new QWidget(parts_.editSplitter);
    tightColumn(parts_.outputBesideCode);
    parts_.outputBesideCode->hide();
    // Extra height goes to the code pane when the window grows.
    parts_.editSplitter->setStretchFactor(0, 1);
    return parts_.editPage;
}

// Runs after the session, the debugger and the runner are made, because the handlers use them
// without testing for null. The call at the end fills in the cursor's place, which otherwise would
// stay blank until the cursor first moved.
void Workbench::connectWidgets() {
    connect(parts_.exitButton, &QPushButton::clicked, this, [this] { exitCommand(); });
    connect(parts_.runButton, &QPushButton::clicked, this, [this] { runCommand(); });
    connect(parts_.stopButton, &QPushButton::clicked, this, [this] { stopCommand(); });
    connect(parts_.fileCompileButton, &QPushButton::clicked, this,
            [this] { fileCompileCommand(); });
    connect(parts_.testButton, &QPushButton::clicked, this, [this] { testCommand(); });
    connect(parts_.saveButton, &QPushButton::clicked, this, [this] { saveCommand(); });
    connect(parts_.loadButton, &QPushButton::clicked, this, [this] { loadCommand(); });
    connect(parts_.compileButton, &QPushButton::clicked, this, [this] { compileCommand(); });
    for (QListWidget* list : {parts_.outputList, parts_.debugList})
        connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            // The point holds a source line in x and a column in y, as tagLastLine and
            // showWarnings store them. An item without a place yields (0, 0), and since lines
            // count from 1, a click on it does nothing.
            const QPoint place = item->data(Qt::UserRole).toPoint();
            if (place.x() > 0) goToSource(place.x(), place.y());
        });
    connect(parts_.listingEditor, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { listingCursorMoved(); });
    connect(parts_.sourceEditor, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        sourceCursorMoved();
        showCursorPlace();
    });
    // Typing makes the places of the last build meaningless for the editor's text.
    connect(parts_.sourceEditor->document(), &QTextDocument::contentsChange, this,
            [this](int, int removed, int added) {
                // Loading a text with setPlainText comes through here too. Code that loads a text
                // and knows it matches the build must therefore set the flag after the load, as
                // fileCompileCommand does.
                if (removed != 0 || added != 0) editorHoldsBuild_ = false;
            });
    parts_.debugPanel->message = [this](const QString& text) { parts_.statusLine->setText(text); };
    parts_.debugPanel->frameSelected = [this](int frame, std::uint32_t line) {
        // The frame's line number belongs to the built text; once the editor's text differs, the
        // mark could land on an unrelated line.
        if (!editorHoldsBuild_) return;
        // The innermost call is where the run stands; a caller's line gets a lighter mark.
        if (frame == 0)
            parts_.sourceEditor->setExecutionLine(static_cast<int>(line));
        else
            parts_.sourceEditor->setFrameLine(static_cast<int>(line));
    };
    // The Debug page shows the output again when it was left under the code.
    connect(parts_.pages, &QTabWidget::currentChanged, this, [this](int index) {
        // While a run is debugged, looking at the Debug page leaves the output under the code.
        // Only after the run does a visit to the page bring it back.
        if (parts_.pages->widget(index) == parts_.debugPage && !debugging())
            debugger_->showOutputWithCode(false);
    });
    parts_.sourceEditor->breakpointToggled = [this](int, bool) { debugger_->breakpointsEdited(); };
    parts_.sourceEditor->marginMenuRequested = [this](int line, QPoint) {
        debugger_->editBreakpoint(line, dialogs_);
    };
    // Either editor's zoom request goes through zoomCommand, which sets both, so the program and
    // its listing keep the same size.
    for (SourceEditor* editor : {parts_.sourceEditor, parts_.listingEditor})
        editor->zoomRequested = [this](int steps) { zoomCommand(steps); };
    showCursorPlace();
}

// Builds the menus and then the toolbar, which reuses the menus' actions. Shortcuts, enabled
// states and handlers are therefore shared between a menu entry and its button.
void Workbench::createMenus() {
    auto add = [this](QMenu* menu, const QString& text, const QKeySequence& keys,
                      void (Workbench::*command)()) {
        QAction* action = menu->addAction(text);
        action->setShortcut(keys);
        // The lambda drops the checked flag that triggered sends, so plain commands without
        // parameters can be connected through a member pointer.
        connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N), &Workbench::newCommand);
    add(file, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O),
        &Workbench::loadCommand);
    recentMenu_ = file->addMenu(QStringLiteral("Open &Recent"));
    // Needs recentMenu_, assigned just above. rememberRecent calls it again whenever the stored
    // list changes.
    fillRecentMenu();
    add(file, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), &Workbench::saveCommand);
    add(file, QStringLiteral("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        &Workbench::saveAsCommand);
    file->addSeparator();
    add(file, QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &Workbench::exitCommand);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* undo = edit->addAction(QStringLiteral("&Undo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, parts_.sourceEditor, &QPlainTextEdit::undo);
    QAction* redo = edit->addAction(QStringLiteral("&Redo"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    connect(redo, &QAction::triggered, parts_.sourceEditor, &QPlainTextEdit::redo);
    edit->addSeparator();
    QAction* findAction = edit->addAction(QStringLiteral("&Find..."));
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(findAction, &QAction::triggered, this, [this] { showFindBar(false); });
    QAction* replaceAction = edit->addAction(QStringLiteral("R&eplace..."));
    replaceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(replaceAction, &QAction::triggered, this, [this] { showFindBar(true); });
    add(edit, QStringLiteral("Find &Next"), QKeySequence(Qt::Key_F3), &Workbench::findNextCommand);
    add(edit, QStringLiteral("&Go to Line..."), QKeySequence(Qt::CTRL | Qt::Key_G),
        &Workbench::goToLineCommand);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* zoomIn = view->addAction(QStringLiteral("Zoom &In"));
    zoomIn->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(zoomIn, &QAction::triggered, this, [this] { zoomCommand(1); });
    QAction* zoomOut = view->addAction(QStringLiteral("Zoom &Out"));
    zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    connect(zoomOut, &QAction::triggered, this, [this] { zoomCommand(-1); });
    add(view, QStringLiteral("&Reset Zoom"), QKeySequence(Qt::CTRL | Qt::Key_0),
        &Workbench::zoomResetCommand);

    QMenu* build = menuBar()->addMenu(QStringLiteral("&Build"));
    add(build, QStringLiteral("&Compile"), QKeySequence(Qt::Key_F7), &Workbench::compileCommand);
    add(build, QStringLiteral("&Run"), QKeySequence(Qt::Key_F5), &Workbench::runCommand);
    add(build, QStringLiteral("&Build and Run"), QKeySequence(Qt::CTRL | Qt::Key_F5),
        &Workbench::buildAndRunCommand);
    add(build, QStringLiteral("&Stop"), QKeySequence(Qt::Key_Escape), &Workbench::stopCommand);
    add(build, QStringLiteral("&Test"), QKeySequence(), &Workbench::testCommand);
    build->addSeparator();
    QAction* warnings = build->addAction(QStringLiteral("Show &Warnings"));
    warnings->setCheckable(true);
    // Set before the signal is connected, so taking over the session's state does not count as a
    // user's choice and writes nothing to the settings.
    warnings->setChecked(session_->showsWarnings());
    connect(warnings, &QAction::toggled, this, [this](bool show) { setShowWarnings(show); });
    add(build, QStringLiteral("&Memory Budget..."), QKeySequence(),
        &Workbench::memoryBudgetCommand);

    QMenu* debug = menuBar()->addMenu(QStringLiteral("&Debug"));
    add(debug, QStringLiteral("&Debug"), QKeySequence(Qt::SHIFT | Qt::Key_F5),
        &Workbench::debugCommand);
    // F5 belongs to Run, which goes on with a paused run; the menu only names the key.
    QAction* resume =
        add(debug, QStringLiteral("&Continue\tF5"), QKeySequence(), &Workbench::continueCommand);
    // A toolbar button shows the icon text. Without this it would be derived from the menu text,
    // which carries the key after the tab.
    resume->setIconText(QStringLiteral("Continue"));
    add(debug, QStringLiteral("Step &Over"), QKeySequence(Qt::Key_F10),
        &Workbench::stepOverCommand);
    add(debug, QStringLiteral("Step &Into"), QKeySequence(Qt::Key_F11),
        &Workbench::stepIntoCommand);
    QAction* stepOut = add(debug, QStringLiteral("Step O&ut"),
                           QKeySequence(Qt::SHIFT | Qt::Key_F11), &Workbench::stepOutCommand);
    QAction* stepBack = add(debug, QStringLiteral("Step &Back"),
                            QKeySequence(Qt::CTRL | Qt::Key_F11), &Workbench::stepBackCommand);
    QAction* reverse =
        add(debug, QStringLiteral("&Reverse Continue"),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5), &Workbench::reverseContinueCommand);
    // These four commands just pass an action on to the debugger. Step Over and Step Into are left
    // out because they can also start a run when nothing is paused.
    debugger_->setPausedActions({resume, stepOut, stepBack, reverse});
    QToolBar* tools = addToolBar(QStringLiteral("Debug"));
    // QMainWindow finds toolbars by object name when it saves and restores its state; without a
    // stable name the toolbar's place would be lost between sessions.
    tools->setObjectName(QStringLiteral("debugTools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The texts must match the menu entries with the ampersands taken out, including the tab and
    // key in "Continue\tF5". A text that matches no entry is skipped silently, so renaming a menu
    // entry means changing it here as well.
    for (const QString& text :
         {QStringLiteral("Debug"), QStringLiteral("Continue\tF5"), QStringLiteral("Step Over"),
          QStringLiteral("Step Into"), QStringLiteral("Step Out"), QStringLiteral("Step Back"),
          QStringLiteral("Reverse Continue"), QStringLiteral("Stop")})
        if (QAction* action = menuAction(text)) tools->addAction(action);
    debug->addSeparator();
    add(debug, QStringLiteral("Toggle &Breakpoint"), QKeySequence(Qt::Key_F9),
        &Workbench::toggleBreakpointCommand);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("&Language guide"), QKeySequence(Qt::Key_F1),
        &Workbench::guideCommand);
    QAction* examples = help->addAction(QStringLiteral("&Examples folder"));
    connect(examples, &QAction::triggered, this, [this] {
        // The configured folder may be relative; it is made absolute against the working directory
        // because a file URL needs a full path.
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

// Compares texts without their ampersands, so "Step O&ut" is found as "Step Out". It looks at the
// direct entries of each top menu, not inside submenus, and returns the first match in menu order
// or null. The text is a copy, so removing ampersands from it does not alter the action.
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
    // With this policy Qt builds the context menu from the actions added to the list at the end of
    // this method.
    list.setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copy"), &list);
    copy->setShortcut(QKeySequence::Copy);
    // The copy key works only while this list has the focus. With a wider context the two lists
    // would compete with each other and with the editors for the same key.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [&list] {
        QStringList lines;
        // Walking the rows, instead of asking for the selected items, puts the copied lines in the
        // order they are shown, however they were selected.
        for (int row = 0; row < list.count(); ++row)
            if (list.item(row)->isSelected()) lines << list.item(row)->text();
        // With nothing selected, the current line is copied. If there is none either, the
        // clipboard receives an empty text.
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
            // The busy test comes first, so that no question about unsaved changes appears during
            // a run or a build.
            if (busy_ || !mayDiscardChanges()) return;
            openFile(path);
        });
    }
    recentMenu_->setEnabled(!recentMenu_->isEmpty());
}

// The window's size and place, the docks and the splitters as the user left them; the first
// window takes most of its screen.
void Workbench::restorePlaces() {
    // The computed size is only a starting point: a stored geometry replaces it a few lines
    // further down, and stored splitter sizes replace the first ones in the same way.
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    resize(startSize(shown != nullptr ? shown->availableGeometry().size() : kLeastStartSize));
    parts_.columns->setSizes({kColumnWidth, width() - kColumnWidth});
    const QByteArray geometry = settingsStore_->value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    restoreState(settingsStore_->value(kStateKey).toByteArray());
    // Must follow restoreState, which may show the panel again if it was open when the state was
    // saved. No run is being debugged at this point.
    parts_.debugPanel->hide();
    parts_.columns->restoreState(settingsStore_->value(kColumnsKey).toByteArray());
    parts_.editSplitter->restoreState(settingsStore_->value(kEditKey).toByteArray());
    // Zero stands for no stored zoom and leaves the editors at their own font size.
    const int points = settingsStore_->value(kZoomKey, 0).toInt();
    if (points > 0) setZoom(points);
    const bool warnings = settingsStore_->value(kWarningsKey, true).toBool();
    // The session is told directly because setChecked sends its signal only when the state
    // changes; if the menu entry already agreed, nothing would reach the session through it.
    session_->showWarnings(warnings);
    if (QAction* action = menuAction(QStringLiteral("Show Warnings"))) action->setChecked(warnings);
    // Zero is a real setting, meaning no limit, so a missing value is recognised by isValid. In
    // that case the session keeps its own budget.
    const QVariant budget = settingsStore_->value(kBudgetKey);
    if (budget.isValid()) setMemoryBudget(budget.toInt());
}

void Workbench::setShowWarnings(bool show) {
    session_->showWarnings(show);
    settingsStore_->setValue(kWarningsKey, show);
    // Switching warnings off clears their marks at once. Switching them on marks nothing by
    // itself; the marks come with the next build, through showWarnings.
    if (!show) parts_.sourceEditor->setWarnings({});
}

// Negative values are stored and used as 0, which the status line in memoryBudgetCommand describes
// as any amount of memory.
void Workbench::setMemoryBudget(int mebibytes) {
    const int bounded = std::max(mebibytes, 0);
    session_->setMemoryBudget(static_cast<std::size_t>(bounded) * kMebibyte);
    settingsStore_->setValue(kBudgetKey, bounded);
}

void Workbench::memoryBudgetCommand() {
    // The division rounds down, so a budget that is not a whole number of mebibytes is shown as
    // the next lower one.
    const auto current = static_cast<int>(session_->memoryBudget() / kMebibyte);
    const int chosen = dialogs_.askForMemoryBudget(this, current);
    // A negative answer leaves the budget as it was. Zero cannot serve for that, because it is a
    // valid choice.
    if (chosen < 0) return;
    setMemoryBudget(chosen);
    parts_.statusLine->setText(chosen == 0 ? QStringLiteral("Runs may use any amount of memory.")
                                           : QStringLiteral("Runs may hold %1 MiB.").arg(chosen));
}

void Workbench::savePlaces() {
    settingsStore_->setValue(kGeometryKey, saveGeometry());
    settingsStore_->setValue(kStateKey, saveState());
    settingsStore_->setValue(kColumnsKey, parts_.columns->saveState());
    // The output beside the code is a debugging run's; its share is not a place to keep.
    if (parts_.outputBesideCode->isHidden())
        settingsStore_->setValue(kEditKey, parts_.editSplitter->saveState());
}

// The scope guard runs on each way out, also on the early returns for a named file or a failed
// read. The offer therefore comes after the editor has been filled; made earlier, the recovered
// text would be overwritten by the load.
void Workbench::startUp(const QString& file) {
    // Whatever start-up opens, text a killed window left is offered over it.
    const auto offer = qScopeGuard([this] {
        unsaved_->offerLeftText(dialogs_, this, [this](const LeftText& left) {
            parts_.sourceEditor->setPlainText(left.text);
            // setPlainText leaves the document unmodified, so the flag has to be set after it.
            // Without the flag, closing the window would drop the recovered text without a
            // question.
            parts_.sourceEditor->document()->setModified(true);
            // Save then writes to the file the text came from; for an unnamed text the name is
            // empty and Save asks for one.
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
    if (!file.isEmpty()) return openFile(file);

    const std::filesystem::path& folder = settings_.demos.examplesFolder;
    const std::string startup(kStartupExample);
    // The example goes through readIntoEditor and not openFile, so it does not enter the recent
    // files or change the folder the dialogs start in.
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
        // Only a run looks at this flag, through the poll in runMachine. A build is not
        // interrupted: the close simply waits for it to finish.
        stopRequested_ = running_;
        // setBusy(false) picks this up and calls close() again, which comes back here with busy_
        // cleared and goes on to the question about changes.
        closePending_ = true;
        // A paused run is waiting for a debug action and would not end on the flag alone, so it is
        // resumed with Stop.
        if (paused()) debugger_->resume(DebugAction::Stop);
        event->ignore();
        return;
    }
    if (!mayDiscardChanges()) {
        event->ignore();
        return;
    }
    // The copy is dropped only after the user has saved or agreed to lose the changes; a refused
    // close keeps it.
    unsaved_->discard();
    savePlaces();
    event->accept();
}

// A wide first window gives the Output list a fifth of its width, so listings can be read.
void Workbench::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (columnsPlaced_) return;
    columnsPlaced_ = true;
    if (!settingsStore_->value(kColumnsKey).toByteArray().isEmpty()) return;
    // A window 1536 wide gives the column 307; at 900 a fifth would be 180, so the least width of
    // 190 applies. This is done at the first show, when the window has its real width, and only if
    // no column sizes were stored.
    const int left = std::max(kColumnWidth, width() / 5);
    parts_.columns->setSizes({left, width() - left});
}

// A .qz file dropped on the window opens as Load opens it.
void Workbench::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Accepts exactly one local file, with the extension in upper or lower case. Anything else is
    // refused here, so the pointer shows that it cannot be dropped.
    if (urls.size() == 1 && urls.front().isLocalFile() &&
        urls.front().toLocalFile().endsWith(QStringLiteral(".qz"), Qt::CaseInsensitive))
        event->acceptProposedAction();
}

void Workbench::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || busy_ || !mayDiscardChanges()) return;
    event->acceptProposedAction();
    openFile(urls.front().toLocalFile());
}

// Callers ask this before they replace the editor's text or close the window, and go on only when
// it returns true. An unmodified text needs no question.
bool Workbench::mayDiscardChanges() {
    if (!parts_.sourceEditor->document()->isModified()) return true;
    switch (dialogs_.askToSave(this, kMessageCaption, kDiscardQuestion)) {
        // saveCommand returns nothing, so success is read from the document. A cancelled Save As
        // or a failed write leaves it modified, and the caller's action is then called off instead
        // of losing the text.
        case SaveChoice::Save: saveCommand(); return !parts_.sourceEditor->document()->isModified();
        case SaveChoice::Discard: return true;
        case SaveChoice::Cancel: return false;
    }
    return false;
}

bool Workbench::debugging() const {
    return debugger_->debugging();
}

bool Workbench::paused() const {
    return debugger_->paused();
}

int Workbench::pauseCount() const {
    return debugger_->pauseCount();
}

// Brackets each build, run and pause: commands refuse to start while busy_ is set, though events
// are still processed. It does not count nested calls, so a command that calls another bracketed
// one must do so outside its own bracket.
void Workbench::setBusy(bool busy) {
    // Compile, Run and Debug may take the window down: the unsaved text is copied first.
    if (busy) unsaved_->keepNow();
    busy_ = busy;
    for (QPushButton* button : {parts_.exitButton, parts_.runButton, parts_.fileCompileButton,
                                parts_.saveButton, parts_.loadButton, parts_.compileButton})
        button->setEnabled(!busy);
    // The Test button is not in the loop above; its runner is told instead, as the button is the
    // runner's to manage.
    runner_->setHostBusy(busy);
    // The close waits for the event loop because the calling command is not finished here:
    // compileCommand, for one, still shows its listing and result after setBusy(false).
    if (!busy && closePending_) {
        closePending_ = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void Workbench::setRunning(bool running) {
    running_ = running;
    if (running) {
        // The program's output is what a run is for (a debugged run shows it under the code);
        // the status line says how to end it.
        if (!debugging()) parts_.pages->setCurrentWidget(parts_.debugPage);
        parts_.statusLine->setText(QStringLiteral("Running\u2026 (Escape stops)"));
    }
    // Cleared at the start and at the end of a run, so a request to stop one run cannot end the
    // next.
    stopRequested_ = false;
    parts_.stopButton->setVisible(running);
    parts_.runButton->setVisible(!running);
}

void Workbench::stopCommand() {
    // Escape ends what is going on: a paused or running run, a test run (between demos as well
    // as during one), or else the find bar.
    if (paused()) return debugger_->resume(DebugAction::Stop);
    // The find bar closes only when neither a run nor a test run is active, so the first Escape
    // always goes to the program.
    if (!running_ && !runner_->active() && parts_.findBar->isVisible()) {
        parts_.findBar->hide();
        parts_.sourceEditor->setFocus();
        return;
    }
    // Set only during a run. Between two demos nothing polls the flag, and cancelling the runner
    // is what ends the test run there.
    if (running_) stopRequested_ = true;
    runner_->cancel();
}

void Workbench::runCommand() {
    // F5 goes on with a paused run.
    if (paused()) return continueCommand();
    if (busy_) return;
    // Run never runs a program the editor no longer shows: a changed text is built first.
    const Text source = sourceToCompile(fromQString(parts_.sourceEditor->document()->toRawText()));
    // An empty builtEditorText_ means no editor text has been noted as built, and then nothing is
    // rebuilt here. Otherwise the texts are compared after the same conversion, so typing a change
    // and undoing it does not cause a build.
    const bool rebuild = !builtEditorText_.empty() && source != builtEditorText_;
    if (rebuild && source.empty()) {
        parts_.statusLine->setText(QStringLiteral("Nothing to run: the editor is empty."));
        return;
    }
    // Compiles before this method sets busy itself, because compileCommand returns at once when
    // busy_ is set. If the build leaves no program there is nothing to run, and its error stays on
    // the status line.
    if (rebuild) {
        compileCommand();
        if (!session_->hasProgram()) return;
    }
    setBusy(true);
    runMachine();
    setBusy(false);
    // Added only now because runMachine has just written its own result to the status line. The
    // user sees both facts, for example "Compiled the changed text first. Run ended."
    if (rebuild)
        parts_.statusLine->setText(QStringLiteral("Compiled the changed text first. ") +
                                   parts_.statusLine->text());
}

void Workbench::rememberBuiltText() {
    // Uses the same conversion as runCommand and buildForDebugging. A different one would make an
    // untouched text look changed and force a build.
    builtEditorText_ = sourceToCompile(fromQString(parts_.sourceEditor->document()->toRawText()));
}

// Runs the last successful build; the machine's poll hook keeps the window alive and lets Stop
// end a program that never ends.
RunResult Workbench::runMachine(Debugger* debugger) {
    // Blocks until the program ends or is stopped; the window stays alive through the ticks
    // inside. The caller must have set busy, so that a command arriving during a tick cannot start
    // a second run. Without a debugger the output goes back to the Debug page; with one it stays
    // where the debugger put it.
    setRunning(true);
    parts_.sourceEditor->setCallerLines({});
    if (debugger == nullptr) debugger_->showOutputWithCode(false);
    pace_->startRun();
    const auto poll = [this]() -> std::optional<Text> {
        // The tick comes before the test, so a Stop click or Escape handled in this very tick ends
        // the run at this poll and not at the next.
        pace_->tick();
        if (stopRequested_) return Text(u"stopped by the user");
        return std::nullopt;
    };
    const RunResult result = session_->run(poll, 0, debugger, [this] { return pace_->runClock(); });
    setRunning(false);
    if (result.status == kRunEnded) {
        parts_.statusLine->setText(QStringLiteral("Run ended."));
        return result;
    }
    showStop(result);
    return result;
}

// Reports a stopped run in three places: the status line, the lists, whose lines can be clicked to
// reach the source, and marks in the editor. The line number is left out when it is 0, which means
// the place is not known.
void Workbench::showStop(const RunResult& result) {
    const std::vector<CallFrame>& calls = result.frames;
    const QString stopText =
        QStringLiteral("Run stopped: ") + toQString(result.stopReason) +
        (result.line != 0 ? QStringLiteral(" (line %1)").arg(result.line) : QString());
    parts_.statusLine->setText(stopText);
    const auto line = static_cast<int>(result.line);
    const auto column = static_cast<int>(result.column);
    QListWidget& debugList = *parts_.debugList;
    debugList.addItem(stopText);
    QListWidgetItem* stopItem = debugList.item(debugList.count() - 1);
    stopItem->setForeground(kStopColor);
    QFont bold = stopItem->font();
    bold.setBold(true);
    stopItem->setFont(bold);
    stopItem->setIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
    // Tags whatever line is last in each list, so it has to happen before the caller lines are
    // added below.
    if (line != 0) {
        tagLastLine(*parts_.outputList, line, column);
        tagLastLine(debugList, line, column);
    }
    // Frame 0 is where the run stopped; each frame after it is a caller, at its call's line.
    QList<int> callerLines;
    // Starts at 1 because frame 0 is the stop itself, already reported above. Three frames give
    // two "called from" lines, and with no frames or one the loop adds nothing.
    for (std::size_t frame = 1; frame < calls.size(); ++frame) {
        const auto callLine = static_cast<int>(calls[frame].line);
        const QString text = QStringLiteral("    called from ") + toQString(calls[frame].function) +
                             QStringLiteral(" (line %1)").arg(callLine);
        for (QListWidget* list : {parts_.outputList, &debugList}) {
            list->addItem(text);
            tagLastLine(*list, callLine, 0);
        }
        callerLines.append(callLine);
    }
    // Unbuffered output goes on in the Debug list's last line: the next run starts a new one.
    if (session_->options()[Options::kLineBuffered] == 0) debugList.addItem(QString());
    debugList.scrollToBottom();
    // The places belong to the built text. If the editor's text has changed since, the lists still
    // show them but nothing is marked in the editor.
    if (line != 0 && editorHoldsBuild_) {
        parts_.sourceEditor->markLine(LineMark::Stop, line, column, toQString(result.stopReason));
        parts_.sourceEditor->setCallerLines(callerLines);
    }
}

void Workbench::compileCommand() {
    if (busy_) return;
    const Text source = sourceToCompile(fromQString(parts_.sourceEditor->document()->toRawText()));
    // An empty source leaves the last build, its listing and the status line untouched.
    if (source.empty()) return;
    setBusy(true);
    session_->loadText(source);
    const int result = session_->build();
    // Set whether the build succeeded or not, since an error's place also refers to this text and
    // showBuildResult marks it only when the flag is set.
    editorHoldsBuild_ = true;
    builtEditorText_ = source;
    setBusy(false);
    // The listing comes first: showBuildResult may move the cursor to an error, and
    // sourceCursorMoved then uses the table of instructions that showListing fills.
    showListing();
    showBuildResult(result);
}

// Shows the listing and fills listingInstructions_, with one entry per line of the listing editor.
// It holds the instruction's index, or -1 for a line that is not an instruction. Both cursor
// handlers use the table to get from listing to source and back. An empty listing leaves the old
// one in place.
void Workbench::showListing() {
    const Text& listing = session_->listingText();
    if (listing.empty()) return;
    SourceEditor& editor = *parts_.listingEditor;
    editor.setPlainText(toQString(toEditorLines(listing)));
    // Code lines follow ";CODE" and start with their instruction's index.
    listingInstructions_.assign(static_cast<std::size_t>(editor.blockCount()), -1);
    bool code = false;
    for (QTextBlock block = editor.document()->firstBlock(); block.isValid();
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
    const auto block = static_cast<std::size_t>(parts_.listingEditor->textCursor().blockNumber());
    // The size test covers a cursor signal that arrives before the table matches the listing, and
    // the flag keeps places of an older text from selecting the wrong source line.
    if (image == nullptr || block >= listingInstructions_.size() || !editorHoldsBuild_) return;
    const int index = listingInstructions_[block];
    if (index < 0) return;
    const SourcePlace place = image->placeOf(static_cast<std::size_t>(index));
    if (place.known()) parts_.sourceEditor->selectLine(static_cast<int>(place.line));
}

void Workbench::sourceCursorMoved() {
    QList<int> highlighted;
    const CodeImage* image = session_->image();
    if (image != nullptr && editorHoldsBuild_) {
        const auto line =
            static_cast<std::uint32_t>(parts_.sourceEditor->textCursor().blockNumber() + 1);
        for (std::size_t number = 0; number < listingInstructions_.size(); ++number) {
            const int index = listingInstructions_[number];
            if (index >= 0 && image->placeOf(static_cast<std::size_t>(index)).line == line)
                highlighted.append(static_cast<int>(number));
        }
    }
    parts_.listingEditor->setLineHighlights(highlighted);
}

void Workbench::showCursorPlace() {
    const QTextCursor cursor = parts_.sourceEditor->textCursor();
    parts_.cursorPlace->setText(QStringLiteral("Line %1, Col %2")
                                    .arg(cursor.blockNumber() + 1)
                                    .arg(cursor.positionInBlock() + 1));
}

// Stores the line in x and the column in y, the form the click handler in connectWidgets reads. In
// an empty list the row is -1, item() returns null and nothing is stored.
void Workbench::tagLastLine(QListWidget& list, int line, int column) {
    if (QListWidgetItem* item = list.item(list.count() - 1))
        item->setData(Qt::UserRole, QPoint(line, column));
}

void Workbench::goToSource(int line, int column) {
    // The page is shown first, because an editor on a hidden page could not take the focus.
    parts_.pages->setCurrentWidget(parts_.editPage);
    parts_.sourceEditor->goTo(line, column);
    parts_.sourceEditor->setFocus();
}

// Pairs the warnings with their rows by counting back from the end: with 10 rows and 3 warnings
// they are rows 7, 8 and 9. It must therefore run before anything else is added to the Output list
// after a build.
void Workbench::showWarnings() {
    const std::vector<Diagnostic>& warnings = session_->warnings();
    QListWidget& output = *parts_.outputList;
    // The build wrote them last, one line each, in this order.
    const int first = output.count() - static_cast<int>(warnings.size());
    QList<LineNote> notes;
    for (std::size_t index = 0; index < warnings.size(); ++index) {
        const Diagnostic& warning = warnings[index];
        const bool placed = warning.place.known();
        // The recorded place is preferred, and the warning's own line and column serve when there
        // is none. A warning without a line above 0 gets neither a link nor a mark.
        const auto line = static_cast<int>(placed ? warning.place.line : warning.line);
        const auto column = static_cast<int>(placed ? warning.place.column : warning.column);
        QListWidgetItem* item = output.item(first + static_cast<int>(index));
        if (item != nullptr && line > 0) item->setData(Qt::UserRole, QPoint(line, column));
        if (line > 0) notes.append({line, column, toQString(warning.text)});
    }
    parts_.sourceEditor->setWarnings(editorHoldsBuild_ ? notes : QList<LineNote>{});
}

void Workbench::showBuildResult(int result) {
    // Must come before the error message is written below, since showWarnings counts its rows from
    // the end of the list.
    showWarnings();
    const Diagnostic& diagnostic = session_->diagnostic();
    if (result == 0) {
        const auto count = static_cast<int>(session_->warnings().size());
        QString status = QStringLiteral("Compiled without errors.");
        if (count > 0)
            status += count == 1 ? QStringLiteral(" 1 warning.")
                                 : QStringLiteral(" %1 warnings.").arg(count);
        parts_.statusLine->setText(status);
        return;
    }
    parts_.statusLine->setText(QStringLiteral("Error %1: ").arg(diagnostic.code) +
                               toQString(diagnostic.message));
    writeOutputLine(&session_->target(), diagnostic.message);
    // An error without a line stays a plain message: there is no place to link or mark.
    if (diagnostic.line <= 0) return;
    // The true place: the message's own column counts line 1 from 2 and stands after its token.
    const bool placed = diagnostic.place.known();
    const int line = static_cast<int>(placed ? diagnostic.place.line : diagnostic.line);
    const int column = static_cast<int>(placed ? diagnostic.place.column : diagnostic.column);
    tagLastLine(*parts_.outputList, line, column);
    // The link in the list is set in any case, but the window jumps to the place only when the
    // editor shows the text that was built.
    if (!editorHoldsBuild_) return;
    goToSource(line, column);
    parts_.sourceEditor->markLine(LineMark::Error, line, column, toQString(diagnostic.message));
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
    // The dialog starts at the current file, else in the folder last used, else the examples.
    QString start = currentFile_;
    if (start.isEmpty()) {
        QString folder = settingsStore_->value(kFolderKey).toString();
        if (folder.isEmpty() || !QDir(folder).exists())
            folder = QDir(fromPath(settings_.demos.examplesFolder)).absolutePath();
        start = folder;
    }
    // Blanks are trimmed before the extension is added, so a name of blanks alone counts as
    // cancelled and does not become ".qz".
    const QString name = withSourceExtension(
        trimmedOfBlanks(dialogs_.chooseFileToSave(this, kSaveTitle, start, kFilter)));
    if (name.isEmpty()) return;
    // The window takes the new name only after the write has succeeded; after a failure, Save
    // still goes to the old file.
    if (saveTo(name)) setCurrentFile(name, QStringLiteral("Compiler - "));
}

void Workbench::setCurrentFile(const QString& path, const QString& titlePrefix) {
    currentFile_ = path;
    setWindowTitle(titlePrefix + path);
}

// Returns true only when the file was written. The modified flag and the unsaved copy are cleared
// after the write, so a failed save keeps both, and mayDiscardChanges can tell from the flag that
// the text is still at risk.
bool Workbench::saveTo(const QString& path) {
    const Text source = sourceFromEditor(fromQString(parts_.sourceEditor->document()->toRawText()));
    if (source.empty()) return false;
    if (!writeFile(toPath(path), encodeForSave(source))) {
        dialogs_.showMessage(this, kMessageCaption, kWriteFailure);
        return false;
    }
    parts_.sourceEditor->document()->setModified(false);
    unsaved_->discard();
    parts_.statusLine->setText(QStringLiteral("Saved ") + path);
    rememberRecent(path);
    return true;
}

void Workbench::newCommand() {
    if (busy_ || !mayDiscardChanges()) return;
    parts_.sourceEditor->clear();
    parts_.sourceEditor->clearBreakpoints();
    parts_.sourceEditor->document()->setModified(false);
    currentFile_.clear();
    setWindowTitle(QStringLiteral("Compiler"));
    parts_.pages->setCurrentWidget(parts_.editPage);
}

void Workbench::buildAndRunCommand() {
    if (busy_) return;
    compileCommand();
    // runCommand finds the editor's text equal to the one just built and so runs it without a
    // second build.
    if (session_->hasProgram()) runCommand();
}

QString Workbench::chooseSourceFile() {
    // The folder of the last file opened or saved, else the examples.
    QString folder = settingsStore_->value(kFolderKey).toString();
    // A remembered folder may have been removed since, so it is used only if it still exists.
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
    // Asked after the file is chosen, so a user who cancels the file dialog is not bothered with a
    // question about changes.
    if (!mayDiscardChanges()) return;
    pauseAfterDialog();
    openFile(name);
}

// Replaces the editor's text without asking, so the user's commands that lead here call
// mayDiscardChanges first. The file becomes a recent one only after it was read.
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
    parts_.pages->setCurrentWidget(parts_.editPage);
}

// Waits in an event loop of its own, so the window goes on painting, while busy keeps the commands
// from starting. A close request during the wait is remembered and carried out after
// setBusy(false).
void Workbench::pauseAfterDialog() {
    if (settings_.loadPause.count() <= 0) return;
    setBusy(true);
    QEventLoop pause;
    QTimer::singleShot(settings_.loadPause, &pause, &QEventLoop::quit);
    pause.exec();
    setBusy(false);
}

// Returns false before it touches the editor, so after a failed read the old text is still there.
// On success the breakpoints go, since their lines belonged to the previous text, and the modified
// flag is cleared after the text is set.
bool Workbench::readIntoEditor(const QString& path) {
    const std::optional<std::string> bytes = readFile(toPath(path), kMaxLoadedBytes);
    if (!bytes) return false;
    const LoadedText loaded = decodeLoadedFile(*bytes);
    fileEncoding_ = loaded.encoding;
    parts_.sourceEditor->setPlainText(toQString(toEditorLines(loaded.text)));
    parts_.sourceEditor->clearBreakpoints();
    parts_.sourceEditor->document()->setModified(false);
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
    setCurrentFile(name, QStringLiteral("File+Compile - "));
    setBusy(true);
    const int loaded = session_->loadFile(QFile::encodeName(currentFile_).toStdString());
    // Copied before the build, because showBuildResult reads the session's diagnostic again
    // afterwards and by then it speaks of the build.
    const QString loadMessage = toQString(session_->diagnostic().message);
    if (loaded == 0) {
        readIntoEditor(currentFile_);
        rememberRecent(currentFile_);
    }
    // Has to follow readIntoEditor, whose change of the text clears the flag. After a failed load
    // the editor still shows its earlier text, so the flag is false and no result is marked there.
    editorHoldsBuild_ = loaded == 0;
    if (editorHoldsBuild_) rememberBuiltText();
    // The build runs on whatever the compiler holds, also after a failed load.
    const int result = session_->build();
    setBusy(false);
    showListing();
    showBuildResult(result);
    if (loaded != 0)
        parts_.statusLine->setText(loadMessage + QStringLiteral(": ") + currentFile_ +
                                   QStringLiteral(". ") + parts_.statusLine->text());
}

void Workbench::testCommand() {
    if (busy_) return;
    runner_->press();
}

// Returns true when there is a program to debug. Stricter than runCommand, it also builds when the
// session has no program or the editor's text is not known to match the build, since breakpoints
// and marks need matching lines.
bool Workbench::buildForDebugging() {
    const Text source = sourceToCompile(fromQString(parts_.sourceEditor->document()->toRawText()));
    if (source.empty()) {
        parts_.statusLine->setText(QStringLiteral("Nothing to debug: the editor is empty."));
        return false;
    }
    // The marks and the views belong to the editor's text: a text not built yet is built first.
    if (!session_->hasProgram() || !editorHoldsBuild_ || source != builtEditorText_)
        compileCommand();
    return session_->hasProgram();
}

void Workbench::startDebugging(DebugAction start) {
    // The build has to come before setBusy(true): it goes through compileCommand, which does
    // nothing while the window is busy.
    if (busy_ || !buildForDebugging()) return;
    setBusy(true);
    debugger_->debug(start, [this](Debugger& debugger) { runMachine(&debugger); });
    setBusy(false);
}

void Workbench::debugCommand() {
    startDebugging(DebugAction::Continue);
}

void Workbench::continueCommand() {
    debugger_->resume(DebugAction::Continue);
}

// A step while nothing runs starts the run paused at its first line.
void Workbench::stepOverCommand() {
    if (paused()) return debugger_->resume(DebugAction::StepOver);
    startDebugging(DebugAction::StepInto);
}

void Workbench::stepIntoCommand() {
    if (paused()) return debugger_->resume(DebugAction::StepInto);
    startDebugging(DebugAction::StepInto);
}

void Workbench::stepOutCommand() {
    debugger_->resume(DebugAction::StepOut);
}

void Workbench::stepBackCommand() {
    debugger_->resume(DebugAction::ReverseStep);
}

void Workbench::reverseContinueCommand() {
    debugger_->resume(DebugAction::ReverseContinue);
}

void Workbench::toggleBreakpointCommand() {
    debugger_->toggleBreakpoint();
}

void Workbench::goToLineCommand() {
    SourceEditor& editor = *parts_.sourceEditor;
    const int current = editor.textCursor().blockNumber() + 1;
    // The line count is handed over as the upper limit and the cursor's line as the suggestion. An
    // answer of 0 or less changes nothing.
    const int line = dialogs_.askForLine(this, editor.blockCount(), current);
    if (line <= 0) return;
    parts_.pages->setCurrentWidget(parts_.editPage);
    editor.goToLine(line);
    editor.setFocus();
}

// Sizes outside 6 to 40 are pulled to the nearer end, so zooming in at 40 stays at 40, and a
// stored size out of range is corrected the same way at start. The bounded value is what gets
// stored.
void Workbench::setZoom(int points) {
    const int bounded = std::clamp(points, kSmallestPoints, kLargestPoints);
    for (SourceEditor* editor : {parts_.sourceEditor, parts_.listingEditor}) {
        QFont font = editor->font();
        font.setPointSize(bounded);
        editor->setFont(font);
    }
    settingsStore_->setValue(kZoomKey, bounded);
}

void Workbench::zoomCommand(int steps) {
    // The source editor's size counts for both, as setZoom keeps them equal.
    setZoom(parts_.sourceEditor->font().pointSize() + steps);
}

void Workbench::zoomResetCommand() {
    setZoom(editorFont().pointSize());
}

void Workbench::guideCommand() {
    GuideView::show(*this);
}

// Builds one bar for finding and for replacing; showFindBar decides whether the row with the
// replacement is visible. Called from createEditPage, as the bar's parent is the Edit page.
void Workbench::createFindBar() {
    parts_.findBar = new QWidget(parts_.editPage);
    QWidget* bar = parts_.findBar;
    parts_.findField = new QLineEdit(bar);
    parts_.findField->setPlaceholderText(QStringLiteral("Find"));
    parts_.replaceField = new QLineEdit(bar);
    parts_.replaceField->setPlaceholderText(QStringLiteral("Replace with"));
    auto toggle = [bar](const QString& text, const QString& tip) {
        auto* button = new QToolButton(bar);
        button->setText(text);
        button->setToolTip(tip);
        button->setCheckable(true);
        return button;
    };
    parts_.matchCase = toggle(QStringLiteral("Aa"), QStringLiteral("Match case"));
    parts_.wholeWord = toggle(QStringLiteral("W"), QStringLiteral("Whole words only"));
    auto* next = new QPushButton(QStringLiteral("Next"), bar);
    next->setToolTip(QStringLiteral("Find the next one (F3)"));
    auto* previous = new QPushButton(QStringLiteral("Previous"), bar);
    auto* replace = new QPushButton(QStringLiteral("Replace"), bar);
    auto* replaceAll = new QPushButton(QStringLiteral("Replace All"), bar);
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(2, 2, 2, 2);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(parts_.findField, 1);
    findRow->addWidget(parts_.matchCase);
    findRow->addWidget(parts_.wholeWord);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    rows->addLayout(findRow);
    parts_.replaceRow = new QWidget(bar);
    auto* replaceRowLayout = new QHBoxLayout(parts_.replaceRow);
    replaceRowLayout->setContentsMargins(0, 0, 0, 0);
    replaceRowLayout->addWidget(parts_.replaceField, 1);
    replaceRowLayout->addWidget(replace);
    replaceRowLayout->addWidget(replaceAll);
    rows->addWidget(parts_.replaceRow);
    bar->hide();
    // A function and not a value, so each search reads the two toggles as they are at the click.
    const auto options = [this] {
        return FindOptions{parts_.matchCase->isChecked(), parts_.wholeWord->isChecked()};
    };
    connect(parts_.findField, &QLineEdit::returnPressed, this, [this] { findNextCommand(); });
    connect(next, &QPushButton::clicked, this, [this] { findNextCommand(); });
    connect(previous, &QPushButton::clicked, this, [this, options] {
        // The last argument reverses the direction of the search; findNextCommand leaves it out.
        if (!parts_.sourceEditor->findText(parts_.findField->text(), options(), true))
            parts_.statusLine->setText(QStringLiteral("Not found: ") + parts_.findField->text());
    });
    connect(replace, &QPushButton::clicked, this, [this, options] {
        parts_.sourceEditor->replaceNext(parts_.findField->text(), parts_.replaceField->text(),
                                         options());
    });
    connect(replaceAll, &QPushButton::clicked, this, [this, options] {
        const int count = parts_.sourceEditor->replaceAll(parts_.findField->text(),
                                                          parts_.replaceField->text(), options());
        parts_.statusLine->setText(QStringLiteral("Replaced %1").arg(count));
    });
}

void Workbench::showFindBar(bool replace) {
    parts_.pages->setCurrentWidget(parts_.editPage);
    parts_.replaceRow->setVisible(replace);
    parts_.findBar->show();
    // The selection, when there is one, is what to find.
    const QString selected = parts_.sourceEditor->textCursor().selectedText();
    // Qt marks line breaks in selected text with a paragraph separator. A selection over several
    // lines does not fit the one-line field, so the field then keeps what it held.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        parts_.findField->setText(selected);
    parts_.findField->setFocus();
    // With the whole text selected, typing replaces the old search at once and Enter repeats it.
    parts_.findField->selectAll();
}

void Workbench::findNextCommand() {
    // With nothing to look for, F3 opens the bar so that the user can type it.
    if (parts_.findField->text().isEmpty()) return showFindBar(false);
    const FindOptions options{parts_.matchCase->isChecked(), parts_.wholeWord->isChecked()};
    if (!parts_.sourceEditor->findText(parts_.findField->text(), options))
        parts_.statusLine->setText(QStringLiteral("Not found: ") + parts_.findField->text());
}

}  // namespace qz
