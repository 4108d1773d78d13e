#pragma once

// Internal helpers of the data layer: checked SQL calls and the conversion of
// values to their stored form. Not for use outside data/.

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "core/error.h"
#include "core/journal_filter.h"
#include "data/engine.h"

#include <functional>
#include <memory>

struct sqlite3;

namespace tarvena::sql {

enum class Kind { Text, Date, Amount, Other };

// The kind of a column: CHAR(n) text, an ISO date, the amount in kopecks, or as stored.
Kind kindOf(const QString& column, int width);

// The stored form of a value written to or compared with a column: text
// trimmed, a date as ISO text (invalid or blank = NULL), the amount as qint64
// kopecks. A text that is no date or no amount throws Error.
QVariant toStorage(const QString& table, const QString& column, int width, const QVariant& value);

// A table or column name, already checked against the schema, as an SQL identifier.
QString quoted(const QString& name);

// What a table holds, for messages: "справочник налогоплательщиков"; the
// table's own name for a table the program does not know.
QString tableTitle(const QString& table);
// What a column holds, for messages: "НАЗНАЧЕНИЕ ПЛАТЕЖА"; the column's own name
// for a column the program does not know.
QString columnTitle(const QString& table, const QString& column);

using engine::EngineError;
// Why the file at path cannot be opened as a database, before the engine
// tries: "путь к файлу не указан", "файла нет", "на месте файла стоит папка",
// "нет права на чтение файла"; empty when nothing stands in the way.
QString unusableFileCause(const QString& path);
// A database in write-ahead log mode whose first read failed (code) because
// the engine could not make its log or shared index beside the file (a folder
// the user may not write, a disk for reading only). FileAlone: no log is
// there, so the file holds every saved change and can be read as it is;
// ChangesInLog: a log is there with changes the file does not hold, which
// cannot be read without the index; Other: the failure is another.
enum class UnmadeLogFiles { Other, FileAlone, ChangesInLog };
UnmadeLogFiles unmadeLogFiles(const QString& path, int code);
// Why nothing can be written through the open connection to the file at path;
// empty when it can be written. requested: the connection was opened for reading only.
QString readOnlyCause(const QSqlDatabase& db, const QString& path, bool requested);

// Which file a path names: the file's device and inode, so that a file
// moved away, deleted or replaced while the program works on it is told from
// the one it opened.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool valid = false;
};
FileIdentity fileIdentity(const QString& path);
// Why the path no longer names the file the connection opened ("на месте
// файла теперь папка", ...); empty while it does. A write then would go to a
// file no one will open again.
QString replacedFileCause(const QString& path, const FileIdentity& opened);

// Refuses a text longer than its CHAR(n) column: the stored value would be cut.
void checkWidth(const QString& table, const QString& column, int width, const QVariant& stored);

// The journal column a selection compares (lower case), and the SQL of its operator.
QString selectionColumn(FilterComparison::Column column);
QString selectionOp(FilterComparison::Op op);

// A selection comparison's column as the caller's query names it, and the
// value in its stored form (a null value compares with nothing).
struct SelectionTerm {
    QString columnSql;
    QVariant stored;
};
using SelectionTermOf = std::function<SelectionTerm(const FilterComparison&)>;

// The journal selection as one SQL condition with its values bound, in the
// order of its clauses: each clause's comparisons joined by AND, the clauses
// joined by AND, a bracketed clause first wrapping what stands before it.
// Empty when the selection has no clause.
QString selectionCondition(const JournalFilter& selection, const SelectionTermOf& termOf,
                           QVariantList* bound);

// Checked calls: a failure throws Error naming what was being done and the driver's text.
void prepare(QSqlQuery& query, const QString& statement, const QString& what);
void exec(QSqlQuery& query, const QString& what);
void execDirect(QSqlQuery& query, const QString& statement, const QString& what);
bool next(QSqlQuery& query, const QString& what);

// The SQLite handle the Qt driver of this open connection holds; throws Error
// naming what was being done when there is none.
sqlite3* handleOf(const QSqlDatabase& db, const QString& what);

// A read through the engine's C API on the connection's own handle (the one the
// Qt driver holds), for the reads of many rows where Qt SQL's per-row cost
// shows: the browse cursors' keys and pages. Same connection, so it sees what
// the program wrote, inside its transaction too. Values are bound, in order,
// as the Qt driver binds them, and read back as it reads them (INTEGER as
// qint64, REAL as double, TEXT as QString, BLOB as QByteArray, NULL as a null
// QString). Every call is checked: a failure throws Error naming what was
// being done and the engine's text; the message is made only then.
//
// On a PostgreSQL server the same through libpq: the "?" marks become $1, $2
// ..., the statement is prepared once per connection (again after a
// reconnection) and run with its values as text; integers of every width are
// read as qint64, floating and numeric values as double, everything else (a
// date as ISO text) as QString. The whole result is read at once, so the
// connection is free for other statements between steps.
class Statement {
public:
    Statement(const QSqlDatabase& db, const QString& statement, const QString& what);
    Statement(engine::Connection& connection, const QString& statement, const QString& what);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // What a failure of the next run names (a statement kept for reuse by
    // callers doing different things).
    void setWhat(const QString& what) { s_->setWhat(what); }
    void bind(const QVariantList& values) { s_->bind(values); }
    // Back to before the first row, the bound values cleared: ready to run again.
    void reset() { s_->reset(); }
    // Moves to the next row: true on a row, false at the end.
    bool step() { return s_->step(); }
    int columnCount() const { return s_->columnCount(); }
    qint64 int64(int column) const { return s_->int64(column); }
    QVariant value(int column) const { return s_->value(column); }
    // The rows the last run wrote.
    qint64 affected() const { return s_->affected(); }
    // The rowid the last INSERT made, on the file.
    qint64 lastInsertId() const { return s_->lastInsertId(); }

private:
    std::unique_ptr<engine::Statement> s_;
};

// The engine connection over the Qt driver's own connection: the file's on
// its SQLite handle, the server's on its libpq one. Throws Error naming what
// was being done when the connection is closed.
std::unique_ptr<engine::Connection> connectionOf(const QSqlDatabase& db, const QString& what);

} // namespace tarvena::sql
