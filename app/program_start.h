#pragma once

#include "platform/system.h"

#include <QStringList>

#include <future>
#include <memory>
#include <optional>

class QTranslator;

namespace tarvena {

class Session;
class TfrmMain;
struct StartupEnvironment;

// Loads Qt's own Russian texts (the buttons of message boxes, the print, page
// set-up and file dialogs) from the folder of Qt's translations, Qt's own one
// by default. False when the folder holds none.
bool loadQtTranslation(QTranslator& translator, const QString& folder = QString());

// Qt's own texts that the Russian translation of Qt 6.4 lacks: the kind of a
// folder, a drive or a link in the file dialog (their context was renamed in
// Qt 6). Installed after the translation, it answers only for those.
std::unique_ptr<QTranslator> missingQtTexts();

// The program's start, shared by the program entry and its start-up
// benchmark. Made first thing in main, before the QApplication: what the
// start needs of the machine that no window needs goes to worker threads at
// once, while the main thread makes the application, runs the start-up
// checks and builds the main window:
//   - the system's font configuration and caches (fontconfig), and once the
//     application is there Qt's font list and the menu font's fallbacks, so
//     that the window's first layout and paint find the fonts ready;
//   - Qt's image plugins, loaded as the first picture shown loads them;
//   - the print server's list of queues, for the printer check.
// The workers only read, through parts of Qt made for use from any thread:
// the font database, the image reader, and one exchange over the print
// server's socket.
class ProgramStart {
public:
    ProgramStart();
    ~ProgramStart(); // waits for the workers
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    // Right after the QApplication: the program's name and style, the icon
    // theme, Qt's own texts in Russian; the font worker goes on with Qt's font
    // database.
    void applicationMade();

    // The start-up sequence, with the main window built while the connection
    // is being made; the session takes over what the sequence produced. A
    // start that throws counts as failed. Returns the window built, not shown.
    std::unique_ptr<TfrmMain> startSession(StartupEnvironment& env, Session& session);

    // Shows the main window as it was left (TfrmMain::showRemembered), else
    // maximised, over the whole screen.
    static void showMainWindow(TfrmMain& window);

    // The printers of the printer check: the first list is the one asked for
    // when the start began (Qt's print support answers when the print server
    // gave none); later calls ask again.
    Printers& printers() { return printers_; }

private:
    class PrefetchedPrinters : public Printers {
    public:
        explicit PrefetchedPrinters(std::future<std::optional<QStringList>> queues);
        QStringList names() const override;
        QString defaultName() const override;

    private:
        mutable std::future<std::optional<QStringList>> queues_;
    };

    void signalApplicationReady(); // once
    void waitForWorkers();

    std::promise<void> readySignal_;
    std::shared_future<void> applicationReady_;
    bool applicationSignalled_ = false;
    std::future<void> fonts_;
    std::future<void> pictures_;
    PrefetchedPrinters printers_;
    std::unique_ptr<QTranslator> qtTexts_; // installed while the application lives
    std::unique_ptr<QTranslator> missingQtTexts_;
};

} // namespace tarvena
