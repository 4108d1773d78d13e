#pragma once

#include <QDate>
#include <QString>

#include <functional>

class QWidget;

namespace tarvena {

class Store;
class BrowseCursors;
class UserPort;
class Clock;
class PrintableCharacters;

// What a record, print or selection command needs, handed to it by the main
// window for one run. The subsystems' own state is passed beside it.
struct CommandContext {
    Store& store;
    BrowseCursors& cursors;
    UserPort& port;
    const Clock& clock;
    QDate workDate;
    QString token;             // CurrentTableToken, trimmed
    QWidget* parent = nullptr; // parent of the dialogs
    std::function<void()> updateRecordActions;
    std::function<void()> setEmptyTableActions;
    // What the printed forms can show: the dialogs refuse text they cannot.
    // Null where no form's font is at hand: nothing is checked then.
    const PrintableCharacters* printable = nullptr;
};

} // namespace tarvena
