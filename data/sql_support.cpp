#include "data/sql_support.h"

#include "core/error.h"
#include "core/formats.h"

#include <QDate>
#include <QSqlError>

#include <cmath>

namespace tarvena::sql {

namespace {

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw Error(QStringLiteral("Ошибка базы данных: %1.\n%2").arg(what, error.text().trimmed()));
}

bool isDate(const QString& column) {
    return column == QLatin1String("data_plat") || column == QLatin1String("datadocument") ||
           column == QLatin1String("data_print");
}

QVariant nullValue() {
    return QVariant(QMetaType::fromType<QString>());
}

} // namespace

Kind kindOf(const QString& column, int width) {
    const QString name = column.toLower();
    if (isDate(name))
        return Kind::Date;
    if (name == QLatin1String("summa_plat"))
        return Kind::Amount;
    return width > 0 ? Kind::Text : Kind::Other;
}

QVariant toStorage(const QString& table, const QString& column, int width, const QVariant& value) {
    if (value.isNull())
        return nullValue();
    const QString where = table + QLatin1Char('.') + column;
    switch (kindOf(column, width)) {
    case Kind::Text: {
        QString text = value.toString().trimmed();
        if (text.isNull())
            text = QLatin1String(""); // an empty text stays text, never NULL
        return text;
    }
    case Kind::Date: {
        QDate date;
        if (value.metaType().id() == QMetaType::QDate || value.metaType().id() == QMetaType::QDateTime) {
            date = value.toDate();
        } else {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return nullValue();
            date = dateFromText(text);
            if (!date.isValid())
                throw Error(QStringLiteral("'%1' не является датой (%2).").arg(text, where));
        }
        return date.isValid() ? QVariant(dateToIso(date)) : nullValue();
    }
    case Kind::Amount: {
        switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            return QVariant::fromValue<qint64>(value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return QVariant::fromValue<qint64>(std::llround(value.toDouble() * 100.0));
        default: {
            const QString text = value.toString();
            if (text.trimmed().isEmpty())
                return nullValue();
            const std::optional<qint64> kopecks = kopecksFromText(text);
            if (!kopecks)
                throw Error(QStringLiteral("'%1' не является суммой (%2).").arg(text.trimmed(), where));
            return QVariant::fromValue<qint64>(*kopecks);
        }
        }
    }
    case Kind::Other:
        if (value.metaType().id() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return nullValue();
            bool ok = false;
            const qint64 number = text.toLongLong(&ok);
            if (!ok)
                throw Error(QStringLiteral("'%1' не является числом (%2).").arg(text, where));
            return QVariant::fromValue<qint64>(number);
        }
        if (value.metaType().id() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        return value;
    }
    return value;
}

QString quoted(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

void prepare(QSqlQuery& query, const QString& statement, const QString& what) {
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        fail(what, query.lastError());
}

void exec(QSqlQuery& query, const QString& what) {
    if (!query.exec())
        fail(what, query.lastError());
}

void execDirect(QSqlQuery& query, const QString& statement, const QString& what) {
    query.setForwardOnly(true);
    if (!query.exec(statement))
        fail(what, query.lastError());
}

bool next(QSqlQuery& query, const QString& what) {
    if (query.next())
        return true;
    // next() is false at the end and on an error; only an error has a text.
    if (query.lastError().isValid())
        fail(what, query.lastError());
    return false;
}

} // namespace tarvena::sql
