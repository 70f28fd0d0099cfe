// What the window tests share: dialogs answered by the test, a window over a scratch folder,
// and file helpers.
#pragma once

#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "workbench/window.h"
#include "workbench/window_probe.h"

namespace qz::test {

// Answers the window's questions from fields the test sets, and records what was asked.
class ScriptedDialogs : public WindowDialogs {
  public:
    QString fileToOpen;
    QString fileToSave;
    SaveChoice saveChoice = SaveChoice::Cancel;
    bool yes = false;  // the answer to yes-or-no questions

    QStringList messages;   // caption + "/" + text of every message shown
    QStringList questions;  // text of every save-or-discard question
    QString lastOpenFolder;
    QString lastSaveStart;

    QString chooseFileToOpen(QWidget*, const QString&, const QString& folder,
                             const QString&) override {
        lastOpenFolder = folder;
        return fileToOpen;
    }
    QString chooseFileToSave(QWidget*, const QString&, const QString& startName,
                             const QString&) override {
        lastSaveStart = startName;
        return fileToSave;
    }
    void showMessage(QWidget*, const QString& caption, const QString& text) override {
        messages << caption + QLatin1Char('/') + text;
    }
    SaveChoice askToSave(QWidget*, const QString&, const QString& text) override {
        questions << text;
        return saveChoice;
    }
    bool askYesNo(QWidget*, const QString&, const QString& text) override {
        questions << text;
        return yes;
    }
    int lineToGoTo = 0;
    int askForLine(QWidget*, int, int) override { return lineToGoTo; }
    int memoryBudget = -1;
    int askForMemoryBudget(QWidget*, int) override { return memoryBudget; }
    std::optional<BreakpointOptions> breakpointAnswer;  // none: cancel
    bool askForBreakpointOptions(QWidget*, int, BreakpointOptions& options) override {
        if (!breakpointAnswer) return false;
        options = *breakpointAnswer;
        return true;
    }
};

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

inline void writeAll(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path pathOf(const QString& name) {
    return std::filesystem::path(name.toStdU16String());
}

inline QStringList linesOf(const QListWidget& list) {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines << list.item(i)->text();
    return lines;
}

// Whether a Debug line is the window's own: a stop or one of its callers.
inline bool isStopLine(const QString& line) {
    return line.startsWith(QStringLiteral("Run stopped: ")) ||
           line.startsWith(QStringLiteral("    called from "));
}

// Program output without the empty line that starts it, timing lines and stop lines.
inline QStringList programOutput(Workbench& window) {
    QStringList lines;
    for (const QString& line : linesOf(probe(window).debugList()))
        if (!line.isEmpty() && !line.startsWith(QStringLiteral("Runtime: ")) && !isStopLine(line))
            lines << line;
    return lines;
}

// Replaces the editor's text as typing would, so the editor counts it as changed.
inline void typeText(QPlainTextEdit& editor, const QString& text) {
    editor.clear();
    editor.insertPlainText(text);
}

// A shown window over a scratch folder whose "QZ Examples" the test fills; no event wait and
// no pause after the Load dialog, so commands finish quickly.
struct WindowFixture {
    QTemporaryDir scratch;
    ScriptedDialogs dialogs;
    std::unique_ptr<Workbench> window;

    std::filesystem::path examples() const { return pathOf(scratch.path()) / "QZ Examples"; }
    std::filesystem::path file(const std::string& name) const {
        return pathOf(scratch.path()) / name;
    }

    explicit WindowFixture(std::vector<std::string> demos = {},
                           std::chrono::milliseconds period = std::chrono::milliseconds(5),
                           std::function<std::int64_t()> clock = {}) {
        std::filesystem::create_directories(examples());
        WorkbenchSettings settings;
        settings.demos.examplesFolder = examples();
        settings.demos.demoList = std::move(demos);
        settings.demos.period = period;
        settings.loadPause = std::chrono::milliseconds(0);
        settings.dialogs = &dialogs;
        settings.settingsFile = QString::fromStdU16String(file("settings.ini").u16string());
        settings.stateFolder = QString::fromStdU16String(file("state").u16string());
        settings.clock = std::move(clock);
        window = std::make_unique<Workbench>(settings);
        window->show();
        window->session().options().set(Options::kWait, 0);
    }

    // Start-up sets the options to their start values; the tests keep the event wait off.
    void startUp() {
        window->startUp();
        window->session().options().set(Options::kWait, 0);
    }
};

}  // namespace qz::test
