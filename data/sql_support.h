#pragma once

// Internal helpers of the data layer: checked SQL calls and the conversion of
// values to their stored form. Not for use outside data/.

#include <QSqlQuery>
#include <QString>
#include <QVariant>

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

// Checked calls: a failure throws Error naming what was being done and the driver's text.
void prepare(QSqlQuery& query, const QString& statement, const QString& what);
void exec(QSqlQuery& query, const QString& what);
void execDirect(QSqlQuery& query, const QString& statement, const QString& what);
bool next(QSqlQuery& query, const QString& what);

} // namespace tarvena::sql
