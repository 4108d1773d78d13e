#pragma once

// The engine interface: what the store and the browse cursors ask of the
// engine under them. A connection prepares statements with "?" marks and
// runs them with their values bound, and opens and ends the store's
// transactions; each engine (data/sqlite/, the embedded file on the SQLite C
// API; the server on libpq) implements it in its own way. Every call is
// checked: a failure throws EngineError naming what was being done.
//
// Header only, so that the engines' own targets see it without the data
// layer above them.

#include "core/error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace tarvena::engine {

// The error of a failed engine call: "Ошибка базы данных: <what>.", then the
// cause and what the user can do about it in Russian, chosen by the engine's
// result code; the engine's own text and the code go to the technical detail.
class EngineError : public Error {
public:
    EngineError(const QString& text, const QString& detail, int code, const QString& sqlState = {},
                bool connectionLost = false)
        : Error(text, detail), code_(code), sqlState_(sqlState), connectionLost_(connectionLost) {}
    int code() const { return code_; } // SQLite's result code; -1 when unknown or on a server
    const QString& sqlState() const { return sqlState_; }   // the server's SQLSTATE; empty on SQLite
    bool connectionLost() const { return connectionLost_; } // the connection to the server is gone

private:
    int code_;
    QString sqlState_;
    bool connectionLost_;
};

// NULL as every engine reads it back: a null text, whatever the column.
inline QVariant nullValue() {
    return QVariant(QMetaType::fromType<QString>());
}

// How a bound value goes to an engine, by its type: a null value (a null
// text or byte array too) as NULL, integers of every width, reals, bytes,
// and everything else (dates as ISO text, as QVariant gives them) as text.
enum class Bound { Null, Integer, Unsigned, Real, Bytes, Text };

inline Bound boundAs(const QVariant& v) {
    if (v.isNull())
        return Bound::Null;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return static_cast<const QString*>(v.constData())->isNull() ? Bound::Null : Bound::Text;
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(v.constData())->isNull() ? Bound::Null : Bound::Bytes;
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return Bound::Integer;
    case QMetaType::ULongLong:
        return Bound::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return Bound::Real;
    default:
        return Bound::Text;
    }
}

// One prepared statement. Values are read back as INTEGER as qint64, REAL as
// double, TEXT as QString, BLOB as QByteArray, NULL as a null QString.
class Statement {
public:
    virtual ~Statement() = default;
    // What a failure of the next run names (a statement kept for reuse by
    // callers doing different things).
    virtual void setWhat(const QString& what) = 0;
    virtual void bind(const QVariantList& values) = 0;
    // Back to before the first row, the bound values cleared: ready to run again.
    virtual void reset() = 0;
    // Runs the statement at the first call, then moves to the next row: true
    // on a row, false at the end.
    virtual bool step() = 0;
    virtual int columnCount() const = 0;
    virtual qint64 int64(int column) const = 0;
    virtual QVariant value(int column) const = 0;
    // The rows the last run wrote.
    virtual qint64 affected() const = 0;
    // The rowid the last INSERT made: kept by the engine, or the first
    // column of its row (Connection::returningRowid).
    virtual qint64 lastInsertId() const = 0;
};

// One open connection to a database.
class Connection {
public:
    virtual ~Connection() = default;
    virtual std::unique_ptr<Statement> prepare(const QString& statement, const QString& what) = 0;

    // The store's transaction: begun before its first write, the only writer
    // from then on where the engine allows one; committed with the texts of
    // the notifications of its changes where the engine sends them (the
    // others hear of the changes when, and only if, the commit succeeds).
    virtual void begin(const QString& what) = 0;
    virtual void commit(const QStringList& notes, const QString& what) = 0;
    // Never throws: the error that ended the transaction is the one to report.
    virtual void rollback() noexcept = 0;

    // Whether others write the same database at the same time (a server):
    // then every write outside a transaction goes in one of its own with
    // its notification, a row that two may make at once is made once, and
    // the rows a transaction reads to write are locked one by one. On the
    // file the transaction's writer holds the whole file.
    virtual bool sharedWriters() const = 0;

    // The engine's dialect where the store's statements depend on it.
    //
    // Every column of every table, in table order: rows of table name,
    // column name (both lower case), the declared type and the declared
    // length of a text (0 when the engine tells none), without the rowid
    // where it is a column of its own.
    virtual QString columnsStatement() const = 0;
    // The CHAR(n) width of a column as the columns statement tells it.
    virtual int width(const QString& type, int length) const = 0;
    // The condition that a date column holds no date, its values appended to *bound.
    virtual QString noDate(const QString& column, QVariantList* bound) const = 0;
    // What a SELECT ends with to lock the rows it reads until the
    // transaction ends; skipLocked: rows another transaction holds are
    // passed over. Empty where the writer holds everything already.
    virtual QString lockRows(bool skipLocked) const = 0;
    // What an INSERT ends with to give the new rowid as its row (empty
    // where the engine keeps it: Statement::lastInsertId).
    virtual QString returningRowid() const = 0;
    // After rows were written with rowids of their own: the statement that
    // makes the table's next new row come after its largest (the quoted
    // table; its values appended to *bound). Empty where the engine's rowid
    // does so by itself.
    virtual QString rowidsContinued(const QString& table, QVariantList* bound) const = 0;
    // The statement that locks the tables (quoted names, in order) until the
    // transaction ends; referred: no new row and no change in them, else
    // only against a deletion's lock. Empty where the writer holds
    // everything already.
    virtual QString lockTables(const QStringList& tables, bool referred) const = 0;

    // The others' changes, where the engine hears of them (a server; on the
    // file nothing is heard and these do nothing).
    //
    // Starts listening: heard() is called on the context's thread when
    // notifications may have arrived, anew() after the connection was made
    // again (what the others did meanwhile was not heard).
    virtual void listen(QObject* context, std::function<void()> heard, std::function<void()> anew) = 0;
    // Before a call outside a transaction: connects again when the
    // connection is gone (the call fails with the lost connection's message
    // when it cannot).
    virtual void revive() = 0;
    // The texts of the others' notifications that arrived since the last
    // call (none of this connection's own).
    virtual QStringList notes() = 0;
    // The connection goes to another thread with the context: what listens
    // is made anew there.
    virtual void handOff() = 0;
};

} // namespace tarvena::engine
