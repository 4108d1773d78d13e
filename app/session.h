#pragma once

#include "data/browse_cursor.h"
#include "data/store.h"
#include "output/output_state.h"
#include "output/selection_state.h"
#include "payments/payment_state.h"
#include "platform/single_copy_lock.h"

#include <QDate>
#include <QString>

#include <memory>

namespace tarvena {

class UserPort;
class Clock;
struct StartupResult;

// Everything the program holds for one run: the seams it talks to, the
// connection with its browse cursors, and the state of each subsystem. Built
// once by the program entry (or by a test) and handed to the main window; the
// commands get their part of it for each run.
struct Session {
    Session(UserPort& port, const Clock& clock);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    UserPort& port;
    const Clock& clock;

    bool StartFailed = true;
    QDate WorkDate;
    QString workingFolder; // the current folder at start: help file, templates

    // Declared in this order so that the cursors go before the store and the
    // store before the lock that guards its file.
    std::unique_ptr<SingleCopyLock> lock;
    std::unique_ptr<Store> store;
    std::unique_ptr<BrowseCursors> cursors;

    PaymentOrderState payments;
    OutputState output;
    SelectionState selection;

    // Takes over what the start-up sequence produced; builds the browse cursors
    // over the connection when there is one.
    void adopt(StartupResult&& result, const QString& folder);
    // Takes a connection directly (tests): the start counts as successful.
    void adoptStore(std::unique_ptr<Store> openStore, QDate workDate);
    bool connected() const { return store && cursors; }
    // Closes the connection: the cursors first, then the store and its lock.
    void closeConnection();
    // Ends any journal selection: the filter goes and so does the kept dialog.
    void clearJournalSelection();
};

} // namespace tarvena
