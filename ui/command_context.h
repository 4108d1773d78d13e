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
};

} // namespace tarvena
