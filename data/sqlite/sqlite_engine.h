#pragma once

// The embedded file's engine on the SQLite C API: statements, transactions,
// and SQLite's result codes told to the user. Sees only the engine interface
// (data/engine.h) and core/.

#include "data/engine.h"

struct sqlite3;

namespace tarvena::sqlite {

// The error of a failed call, by SQLite's result code: "Ошибка базы данных:
// <what>.", the cause and what the user can do; the engine's text and the
// code go to the technical detail.
engine::EngineError error(const QString& what, int code, const QString& engineText);
// The cause alone ("на диске нет свободного места"), for a message of its own.
QString cause(int code);

// A connection over an open handle: one it does not own, or a file it
// opened itself.
class Connection : public engine::Connection {
public:
    explicit Connection(sqlite3* handle) : db_(handle) {}
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file at path read-write as a connection of its own, closed
    // when it goes; create: made when missing. Throws EngineError naming what
    // was being done.
    static std::unique_ptr<Connection> open(const QString& path, bool create, const QString& what);

    std::unique_ptr<engine::Statement> prepare(const QString& statement, const QString& what) override;
    // BEGIN IMMEDIATE: the file's only writer until the end.
    void begin(const QString& what) override;
    // The file has no one to notify: the notes go nowhere.
    void commit(const QStringList& notes, const QString& what) override;
    void rollback() noexcept override;

    bool sharedWriters() const override { return false; }
    QString columnsStatement() const override;
    int width(const QString& type, int length) const override;
    // A blank text sorts below "!": the condition is two ranges of the index.
    QString noDate(const QString& column, QVariantList* bound) const override;
    QString lockRows(bool /*skipLocked*/) const override { return {}; }
    QString returningRowid() const override { return {}; }
    QString rowidsContinued(const QString& /*table*/, QVariantList* /*bound*/) const override { return {}; }
    QString lockTables(const QStringList& /*tables*/, bool /*referred*/) const override { return {}; }
    void listen(QObject*, std::function<void()>, std::function<void()>) override {}
    void revive() override {}
    QStringList notes() override { return {}; }
    void handOff() override {}

    sqlite3* handle() const { return db_; }

private:
    void exec(const char* statement, const QString& what);

    sqlite3* db_;
    bool owned_ = false;
};

} // namespace tarvena::sqlite
