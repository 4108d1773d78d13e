#pragma once

#include "core/error.h"
#include "data/record.h"

#include <QString>

namespace tarvena {

// A save that named the version of the record it read, refused because
// another user wrote the row since: the row is left as they stored it, and
// stored() is that row (with its version), for the user to see and reload.
class RecordChangedError : public Error {
public:
    RecordChangedError(const QString& text, const QString& table, const Record& stored)
        : Error(text), table_(table), stored_(stored) {}
    const QString& table() const { return table_; }
    const Record& stored() const { return stored_; }

private:
    QString table_;
    Record stored_;
};

// A write or a deletion of a row that is no longer there (deleted meanwhile):
// nothing was written, and the row is not made again.
class RecordGoneError : public Error {
public:
    RecordGoneError(const QString& text, const QString& table, qint64 rowid)
        : Error(text), table_(table), rowid_(rowid) {}
    const QString& table() const { return table_; }
    qint64 rowid() const { return rowid_; }

private:
    QString table_;
    qint64 rowid_;
};

} // namespace tarvena
