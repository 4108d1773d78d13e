#include "app/session.h"

#include "app/startup.h"

namespace tarvena {

Session::Session(UserPort& p, const Clock& c) : port(p), clock(c) {}

Session::~Session() {
    closeConnection();
}

void Session::adopt(StartupResult&& result, const QString& folder) {
    workingFolder = folder;
    output.templateFolder = folder;
    StartFailed = result.StartFailed;
    WorkDate = result.WorkDate;
    lock = std::move(result.lock);
    store = std::move(result.store);
    if (store)
        cursors = std::make_unique<BrowseCursors>(*store);
    else
        StartFailed = true; // nothing to work on without the connection
}

void Session::adoptStore(std::unique_ptr<Store> openStore, QDate workDate) {
    cursors.reset();
    store = std::move(openStore);
    StartFailed = !store;
    WorkDate = workDate;
    if (store)
        cursors = std::make_unique<BrowseCursors>(*store);
}

void Session::closeConnection() {
    cursors.reset();
    store.reset();
    lock.reset();
}

void Session::clearJournalSelection() {
    if (cursors)
        cursors->journal().clearFilter();
    selection.SelectionActive = false;
    // The state's own destructor (output/) knows how to delete the kept dialog.
    SelectionState dropped;
    dropped.filterDialog.swap(selection.filterDialog);
}

} // namespace tarvena
