#pragma once

#include "app/server_commands.h"

#include <QString>
#include <QTime>

#include <functional>

class QTextStream;

namespace tarvena {

class Clock;
class DataSourceRegistry;
struct CommandLineRequest;

// Where the journal's commands without a window work and speak: the data
// source entry, the working folder (its database when the entry names none,
// and its templates), the folder a relative FILE is taken from, the day and
// time the exchange file is made, the way to ask for a server's password,
// and the streams for what was done (out) or why not (err).
struct JournalCommandPlace {
    DataSourceRegistry& registry;
    QString folder;
    QString currentFolder;
    const Clock& clock;
    std::function<QTime()> timeOfDay;
    PasswordAsker ask;
    QTextStream& out;
    QTextStream& err;
};

// Exit codes of the commands (besides 0, done).
inline constexpr int kCommandFailed = 1;
inline constexpr int kCommandWrongOptions = 2;
inline constexpr int kCommandNothingToWrite = 3;

// "tarvena --print-pdf FILE [--unprinted | --from D --to D] [--overwrite]":
// the journal's orders (all, those without a print date, or those dated in
// the range, in stored order) as one PDF file, one order a page, drawn by the
// document engine from the template the print from the menu uses. The
// database is opened only to read (on a server nothing is written): no print
// date is stamped. The file is written under a temporary name beside FILE and
// takes its name only when complete; an existing FILE is refused unless
// --overwrite, the database itself always. Returns 0 done, 1 failed, 2 wrong
// options, 3 no order matched (nothing written).
int printPdfCommand(JournalCommandPlace& place, const CommandLineRequest& request);

// "tarvena --export-bank FILE [--from D] [--to D] [--overwrite]": the bank's
// exchange file of the journal's orders (all, or those dated in the range),
// built as the menu's Выгрузка в банк builds it, from the journal's rows in
// the order its window shows them. Written, refused and answered as
// printPdfCommand.
int exportBankCommand(JournalCommandPlace& place, const CommandLineRequest& request);

} // namespace tarvena
