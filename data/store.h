#pragma once

#include "core/journal_filter.h"
#include "data/record.h"
#include "data/schema_names.h"
#include "data/schema_version.h"
#include "data/server_address.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace tarvena {

namespace engine {
class Connection;
}

// The one connection to the database file and every plain operation on it.
// Lookups and walks are forward-only queries with bound values, finished at
// once: they never move a browse window. Every SQL call is checked; a failure
// throws tarvena::Error with a clear text. Table and column names are the
// program's own and are checked against the schema; values are always bound.
class Store : public QObject {
    Q_OBJECT
public:
    // Reread: anything in the table may have changed, rows come and gone
    // included (F5); always with rowid 0.
    enum class Change { Inserted, Updated, Deleted, Reread };
    Q_ENUM(Change)

    // The engine behind the store: the embedded file, or a shared database on
    // a PostgreSQL server for several bookkeepers at once.
    enum class Engine { SQLite, PostgreSQL };

    enum class Access {
        ReadWrite, // the program's own: the engine falls back to reading when the file cannot be written
        ReadOnly,  // reading only, whatever the file allows
    };

    // What open did beyond opening, for the caller to tell the user.
    struct OpenReport {
        bool schemaRefused = false; // newer schema, or a failed upgrade: *error says so for the user
        std::optional<SchemaUpgrade> upgraded; // the database was upgraded; its copy is kept
        bool passwordNeeded = false; // the server asks for a password none was given: ask, then open again
        int version = 0;             // the schema version the database was found at; 0 when not read
    };
    struct OpenOptions {
        OpenOptions() {} // user-provided: usable as a default argument inside Store
        QDateTime now;   // for the upgrade copy's name; invalid = the clock's
        std::function<void(int version)> insideUpgradeStep; // see upgradeSchema
        // A database of an older schema is refused untouched (schemaRefused,
        // version tells which it is) instead of upgraded: the copy to a
        // server, which compares the versions of both sides itself.
        bool refuseOlder = false;
    };

    // Opens an existing database file; never creates one. Runs a probe query,
    // so a file that is not a database, or one without the program's tables,
    // fails too. A database of an older schema is upgraded (a checked copy
    // first, in DB/backup/); one of a newer schema is refused untouched.
    // Committed rows a crash left in the write-ahead log are folded into the
    // file. On failure returns nullptr and sets *error to a Russian text
    // naming the file and the cause.
    static std::unique_ptr<Store> open(const QString& path, QString* error,
                                       Access access = Access::ReadWrite);
    static std::unique_ptr<Store> open(const QString& path, QString* error, OpenReport* report,
                                       const OpenOptions& options = {}, Access access = Access::ReadWrite);
    // Opens the program's database on a PostgreSQL server, upgraded as a file
    // is (without a copy: the server's backups are its administrator's). A
    // server that cannot be reached, a refused login, a database that is not
    // the program's or of a newer schema fail with a Russian text naming the
    // server and the database; a login the server allows only to read opens
    // read-only (readOnlyReason says so).
    static std::unique_ptr<Store> openServer(const ServerAddress& address, QString* error,
                                             OpenReport* report = nullptr, const OpenOptions& options = {});
    // Folds the write-ahead log into the file, then closes the connection.
    ~Store() override;

    QString path() const; // the file; empty for a server's database
    Engine engine() const;
    // What the store works on, for messages: the file's path, or the server's
    // database (ServerAddress::shown).
    QString place() const;
    // Whether nothing can be written to the database, and why (in Russian, e.g.
    // "нет права на запись в файл"); empty when it can be written.
    bool readOnly() const { return !readOnlyReason().isEmpty(); }
    QString readOnlyReason() const;
    QSqlDatabase database() const;
    int schemaVersion() const;

    // A checked copy of the whole database in the file target (see backupDatabase).
    void backup(const QString& target) const;

    // Hands the store to another thread: the store's notifications and its
    // connection's driver belong to that thread from then on. Called on the
    // thread that opened the store, which uses it no more.
    void handTo(QThread* thread);

    // CHAR(n) width of a column (from PRAGMA table_info), 0 when it has none.
    int width(const QString& table, const QString& column) const;
    // The column's width in blanks; empty text when the table has no row.
    QString blank(const QString& table, const QString& column) const;
    QStringList columns(const QString& table) const; // lower-case, in table order

    // Lookups and walks, in stored order (rowid).
    std::optional<Record> find(const QString& table, const QString& column, const QVariant& value) const;
    std::optional<Record> findRow(const QString& table, qint64 rowid) const;
    QList<Record> walk(const QString& table) const;
    QList<Record> walk(const QString& table, const QString& column, const QVariant& value) const;
    bool exists(const QString& table, const QString& column, const QVariant& value) const;
    // For each column, whether some row holds the value in it: the searches
    // made together, in one read of the database (the checks before a record
    // is deleted).
    QList<bool> existsIn(const QList<db::Column>& columns, const QVariant& value) const;
    int count(const QString& table) const;
    // max(column) over the table; nullopt when the table is empty.
    std::optional<qint64> maxValue(const QString& table, const QString& column) const;
    // The rowids, ascending, of the journal's orders that meet the selection
    // (every order when it is empty) and have no print date: data_print NULL or
    // blank. Read from the print date's index, not by walking the journal.
    QVector<qint64> unprintedJournalRows(const JournalFilter& selection) const;

    // Writes. Each emits changed() after it succeeded (inside transaction():
    // after the commit, and not at all when it rolls back). update and remove
    // throw RecordGoneError (data/record_errors.h) when the row is no longer
    // there. Every write of a row counts its version up (Record::rowVersion).
    qint64 insert(const QString& table, const Values& values); // returns the new rowid
    void update(const QString& table, qint64 rowid, const Values& values);
    // The update of a record as read with its version (Record::rowVersion):
    // the row is written only while its version is still that one. When
    // someone wrote it meanwhile, nothing is written and RecordChangedError
    // carries the row as stored now; when it was deleted meanwhile,
    // RecordGoneError, and the row is not made again.
    void update(const QString& table, qint64 rowid, const Values& values, qint64 expectedVersion);
    // Sets the values on every row whose column equals value (all rows when
    // column is empty). A row that holds those values already is left as it
    // is, its version too: moving a book's default mark counts up only the
    // rows whose mark changes.
    void updateWhere(const QString& table, const QString& column, const QVariant& value,
                     const Values& values);
    void remove(const QString& table, qint64 rowid);

    // The locks that keep the references between records sound when several
    // users write at once, taken first inside a transaction() (it throws
    // outside one), held until it ends:
    //   Referred   before a book record is deleted: its table and the tables
    //              that refer to it take no new row and no change until the
    //              commit, so that the reference checks made in the
    //              transaction still hold when the record goes. On a server:
    //              LOCK TABLE <tables> IN SHARE ROW EXCLUSIVE MODE.
    //   Referring  before a write that makes a row refer to book records (an
    //              order, an account) checks that they are still there: its
    //              table, so that a deletion that locked it first is waited
    //              for (the check then finds the record gone), and one that
    //              comes later waits for this write (and finds the new
    //              reference). On a server: LOCK TABLE <table> IN ROW
    //              EXCLUSIVE MODE, which does not hold back other writers.
    // The tables are locked in the schema's order, whatever order is given,
    // so two deletions never wait on each other. On the file the
    // transaction's BEGIN IMMEDIATE already makes it the only writer: there
    // the locks take nothing more.
    enum class TableLock { Referred, Referring };
    void lockTables(const QStringList& tables, TableLock lock);

    // Key counters (table amount). hasCounter: the token's row exists.
    bool hasCounter(const QString& token) const;
    // Advances the token's counter and inserts the row with keyColumn = the new
    // key, in one immediate transaction: when the row cannot be written the
    // counter stays as it was. Throws when the token's row is missing.
    // Returns the new key.
    int insertWithNewKey(const QString& token, const QString& table, const QString& keyColumn,
                         const Values& values);

    // Payment order numbers (table amount_plat), one counter per year "yyyy".
    // yearCounter locates the year's row, creating it with 0 when missing.
    int yearCounter(const QString& year);
    void setYearCounter(const QString& year, int value);
    // Sets the year's counter to number + 1 and inserts the journal row with
    // id_journal = number, in one immediate transaction. Returns the rowid.
    qint64 insertJournal(const QString& year, int number, const Values& values);

    // The journal row with the year's next number, issued inside the
    // transaction that writes the row, with the year's counter locked: two
    // users saving at once never get the same number. The number may be past
    // the one the dialog proposed when another user saved meanwhile. The
    // counter becomes number + 1.
    struct IssuedOrder {
        qint64 rowid = 0;
        int number = 0;
    };
    IssuedOrder insertJournalNext(const QString& year, const Values& values);

    // Runs body inside one transaction with the journal's unprinted orders of
    // the selection claimed (their rowids ascending): on a server each is
    // locked so that another user's mass print skips it, and stays locked
    // until body returns; a claim made while another of this store runs
    // leaves that one's orders out. body stamps the orders it printed (its
    // writes join the transaction); a throw rolls everything back and frees
    // the orders.
    void claimUnprinted(const JournalFilter& selection,
                        const std::function<void(const QVector<qint64>& rows)>& body);

    // F5: every browse window reads its rows again (changed() for each table,
    // with rowid 0), and on a server the changes other users made arrive.
    void refresh();

    // Whole tables as stored, for the copy of one database into another
    // (data/copy_to_server.cpp). tables: every table of the database, lower
    // case, sorted; the engine's own (its schema version record) not among them.
    QStringList tables() const;
    // Writes a row as another database holds it: with its rowid and its row
    // version (where the table keeps one; -1: the first), the values
    // converted and bound as insert does. Emits changed() as insert does.
    void insertRow(const QString& table, qint64 rowid, qint64 rowVersion, const Values& values);
    // After rows were written with their rowids: the table's next new row
    // comes after its largest (a server's rowid sequence set; the file's
    // rowid does so by itself). On a server it holds whatever the
    // transaction does after.
    void continueRowids(const QString& table);

    // Runs body inside BEGIN IMMEDIATE ... COMMIT; rolls back and rethrows on an
    // exception. A transaction() inside body joins the outer one.
    void transaction(const std::function<void()>& body);

Q_SIGNALS:
    // rowid is the row concerned; 0 when several rows may have changed (with
    // Updated: their values only, the same rows staying).
    void changed(const QString& table, tarvena::Store::Change kind, qint64 rowid);
    // Another user's change arrived from the server (after changed() was
    // emitted for it), for a window that tells the user so.
    void changedElsewhere(const QString& table);

private:
    // The engine under the store, for the data layer's own readers (the
    // browse cursors): data/store_engine.h.
    friend engine::Connection& engineOf(const Store& store);

    Store();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tarvena
