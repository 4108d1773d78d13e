#include "data/copy_to_server.h"

#include "core/error.h"
#include "data/schema_version.h"
#include "data/sql_support.h"
#include "data/store.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace tarvena {

namespace {

// The tables createServerDatabase fills itself (the key counters, the year
// counters, the tax period codes, the standard entries of the three small
// books) or may fill (the settings): the file's rows take their place. Every
// other table must be empty on the server, the journal among them, so no
// order there names an entry of a small book.
const QStringList kReplacedTables = {QStringLiteral("amount"),     QStringLiteral("amount_plat"),
                                     QStringLiteral("nal_period"), QStringLiteral("settings"),
                                     QStringLiteral("vid_oper"),   QStringLiteral("ocher_pl"),
                                     QStringLiteral("vidplat")};

// How a column's value is stored on the server. The server's tables are made
// from the same description as the file's (pg::serverStatement): CHAR(n)
// stays CHAR(n), INTEGER becomes BIGINT, the date columns (TEXT in the file)
// DATE; the schema has no column of another type.
enum class Type { Integer, Text, Date };

Type typeOf(const QString& column, int width) {
    switch (sql::kindOf(column, width)) {
    case sql::Kind::Text:
        return Type::Text;
    case sql::Kind::Date:
        return Type::Date;
    case sql::Kind::Amount:
    case sql::Kind::Other:
        break;
    }
    return Type::Integer;
}

struct Column {
    QString name;
    Type type = Type::Integer;
    int width = 0; // CHAR(n): n
};

struct Table {
    QString name;
    QList<Column> columns; // in the server's order
};

QString shownValue(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("пусто (NULL)");
    return QStringLiteral("«%1»").arg(value.toString());
}

// The store's failure as the technical detail of the copy's own: its text
// and the engine's words, in one block.
QString detailOf(const Error& e) {
    return e.detail().isEmpty() ? e.summary() : e.summary() + QLatin1Char('\n') + e.detail();
}

// A failure of the copy, already told in full.
class CopyFailure : public Error {
public:
    using Error::Error;
};

// The value of the file's row as the server's column takes it: a whole
// number, a text, a date (a blank one is none). Throws Error naming the row,
// the column and the value when it does not fit.
QVariant toServer(const Table& table, const Column& column, qint64 rowid, const QVariant& value) {
    const auto refuse = [&](const QString& why) {
        return Error(QStringLiteral("строка %1 таблицы %2 (%3), столбец %4: значение %5 %6")
                         .arg(rowid)
                         .arg(table.name, sql::tableTitle(table.name), column.name, shownValue(value), why));
    };
    if (value.isNull())
        return value;
    switch (column.type) {
    case Type::Integer: {
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            return QVariant(value.toLongLong());
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw refuse(QStringLiteral("не является целым числом"));
        return QVariant(number);
    }
    case Type::Text: {
        const QString text = value.toString();
        if (column.width > 0 && text.trimmed().size() > column.width)
            throw refuse(QStringLiteral("длиннее ширины столбца (%1 зн.)").arg(column.width));
        return QVariant(text);
    }
    case Type::Date: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QVariant(QMetaType(QMetaType::QDate)); // a blank date is no date
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            throw refuse(QStringLiteral("не является датой"));
        return QVariant(date);
    }
    }
    return value;
}

// Whether the value read back from the server is the file's value: text
// trimmed (CHAR(n) keeps no blanks at the end), dates and whole numbers by value.
bool sameValue(const Column& column, const QVariant& file, const QVariant& server) {
    switch (column.type) {
    case Type::Integer:
        if (file.isNull() || server.isNull())
            return file.isNull() == server.isNull();
        return file.toLongLong() == server.toLongLong();
    case Type::Text:
        if (file.isNull() || server.isNull())
            return file.isNull() == server.isNull();
        return file.toString().trimmed() == server.toString().trimmed();
    case Type::Date: {
        const QString text = file.isNull() ? QString() : file.toString().trimmed();
        if (text.isEmpty() || server.isNull())
            return text.isEmpty() && server.isNull();
        return QDate::fromString(text, Qt::ISODate) == QDate::fromString(server.toString(), Qt::ISODate);
    }
    }
    return false;
}

// The copy: both sides opened through the store, the file for reading only,
// every row written and read back through the store's statements, the values
// bound.
class Copy {
public:
    Copy(const QString& sqlitePath, const ServerAddress& address)
        : path_(QDir::toNativeSeparators(QFileInfo(sqlitePath).absoluteFilePath())), address_(address) {
        const QFileInfo info(sqlitePath);
        if (!info.exists())
            throw fail(QStringLiteral("файла нет"));
        if (!info.isFile())
            throw fail(QStringLiteral("на месте файла стоит папка"));
        Store::OpenOptions options;
        options.refuseOlder = true;
        QString error;
        Store::OpenReport fileReport;
        file_ = Store::open(info.absoluteFilePath(), &error, &fileReport, options, Store::Access::ReadOnly);
        if (!file_ && !olderSchema(fileReport))
            throw notOpened(error);
        Store::OpenReport serverReport;
        server_ = Store::openServer(address_, &error, &serverReport, options);
        if (!server_ && !olderSchema(serverReport))
            throw notOpened(error);
        checkVersions(fileReport.version, serverReport.version);
    }

    CopyReport run() {
        const QList<Table> tables = serverTables();
        checkFileTables(tables);
        CopyReport report;
        try {
            server_->transaction([&] {
                checkEmpty(tables);
                for (const Table& table : tables)
                    report.tables.append({table.name, copyTable(table)});
                for (const Table& table : tables)
                    compareTable(table);
                // Sequences stand outside transactions: the last step before the commit.
                for (const Table& table : tables)
                    server_->continueRowids(table.name);
            });
        } catch (const CopyFailure&) {
            throw;
        } catch (const Error& e) {
            throw fail(QStringLiteral("сервер не записал скопированные строки"), detailOf(e));
        }
        return report;
    }

private:
    CopyFailure fail(const QString& what, const QString& detail = {}) const {
        return CopyFailure(
            QStringLiteral("Не удалось скопировать базу данных из файла %1 на сервер (%2): %3.")
                .arg(path_, address_.shown(), what),
            detail);
    }

    // The store's own text of why a side did not open, under the copy's heading.
    CopyFailure notOpened(const QString& error) const {
        return CopyFailure(
            QStringLiteral("Не удалось скопировать базу данных из файла %1 на сервер (%2).\n%3")
                .arg(path_, address_.shown(), error));
    }

    // The database was refused only for being of an older schema: the
    // versions of both sides are compared, and the message says what to do.
    static bool olderSchema(const Store::OpenReport& report) {
        return report.schemaRefused && report.version > 0 && report.version < currentSchemaVersion();
    }

    void checkVersions(int file, int server) const {
        if (file < server)
            throw fail(QStringLiteral("файл старше: версии схемы %1, а база данных на сервере версии %2.\n\n"
                                      "Что делать: откройте файл программой (она обновит его до версии %2, "
                                      "сохранив копию), закройте её и скопируйте снова")
                           .arg(file)
                           .arg(server));
        if (file > server)
            throw fail(QStringLiteral("файл новее: версии схемы %1, а база данных на сервере версии %2.\n\n"
                                      "Что делать: создайте базу данных на сервере новой версией программы "
                                      "(tarvena --create-database) и скопируйте в неё")
                           .arg(file)
                           .arg(server));
        if (!file_ || !server_)
            throw fail(
                QStringLiteral("файл и база данных на сервере версии схемы %1, а эта программа работает "
                               "с версией %2.\n\n"
                               "Что делать: откройте файл программой (она обновит его, сохранив "
                               "копию), создайте базу данных на сервере этой версией программы "
                               "(tarvena --create-database) и скопируйте в неё")
                    .arg(file)
                    .arg(currentSchemaVersion()));
    }

    QList<Table> serverTables() const {
        QList<Table> tables;
        for (const QString& name : server_->tables()) {
            Table table{name, {}};
            for (const QString& column : server_->columns(name)) {
                const int width = server_->width(name, column);
                table.columns.append(Column{column, typeOf(column, width), width});
            }
            tables.append(table);
        }
        return tables;
    }

    // The file holds the same tables with the same columns as the server.
    void checkFileTables(const QList<Table>& tables) const {
        const QStringList inFile = file_->tables();
        QSet<QString> onServer;
        for (const Table& table : tables) {
            onServer.insert(table.name);
            if (!inFile.contains(table.name))
                throw fail(QStringLiteral("в файле нет таблицы %1 (%2), которая есть на сервере")
                               .arg(table.name, sql::tableTitle(table.name)));
            const QStringList fileColumns = file_->columns(table.name);
            QSet<QString> serverColumns;
            for (const Column& column : table.columns) {
                serverColumns.insert(column.name);
                if (!fileColumns.contains(column.name))
                    throw fail(QStringLiteral("в таблице %1 файла нет столбца %2, который есть на сервере")
                                   .arg(table.name, column.name));
            }
            for (const QString& column : fileColumns)
                if (!serverColumns.contains(column))
                    throw fail(QStringLiteral("в таблице %1 файла есть столбец %2, которого нет на сервере")
                                   .arg(table.name, column));
        }
        for (const QString& table : inFile)
            if (!onServer.contains(table))
                throw fail(QStringLiteral("в файле есть таблица %1, которой нет на сервере").arg(table));
    }

    // The books and the journal on the server are empty; the supplied rows go.
    void checkEmpty(const QList<Table>& tables) {
        QStringList filled;
        for (const Table& table : tables) {
            if (kReplacedTables.contains(table.name))
                continue;
            if (const int rows = server_->count(table.name); rows > 0)
                filled
                    << QStringLiteral("%1 (%2): %3").arg(table.name, sql::tableTitle(table.name)).arg(rows);
        }
        if (!filled.isEmpty())
            throw fail(QStringLiteral("в базе данных на сервере уже есть записи, копировать можно только в "
                                      "пустую базу данных. Строк в таблицах — %1.\n\nНичего не изменено")
                           .arg(filled.join(QStringLiteral("; "))));
        for (const Table& table : tables)
            if (kReplacedTables.contains(table.name))
                for (const Record& row : server_->walk(table.name))
                    server_->remove(table.name, row.rowid());
    }

    qint64 copyTable(const Table& table) {
        qint64 rows = 0;
        for (const Record& row : file_->walk(table.name)) {
            Values values;
            try {
                for (const Column& column : table.columns)
                    values.append(
                        {column.name, toServer(table, column, row.rowid(), row.value(column.name))});
            } catch (const Error& e) {
                throw fail(e.summary());
            }
            try {
                server_->insertRow(table.name, row.rowid(), row.rowVersion(), values);
            } catch (const Error& e) {
                throw fail(QStringLiteral("сервер не принял строку %1 таблицы %2 (%3)")
                               .arg(row.rowid())
                               .arg(table.name, sql::tableTitle(table.name)),
                           detailOf(e));
            }
            ++rows;
        }
        return rows;
    }

    void compareTable(const Table& table) {
        const int inFile = file_->count(table.name);
        const int onServer = server_->count(table.name);
        if (inFile != onServer)
            throw fail(QStringLiteral("в таблице %1 (%2) на сервере %3 строк, а в файле %4")
                           .arg(table.name, sql::tableTitle(table.name))
                           .arg(onServer)
                           .arg(inFile));
        const QList<Record> fileRows = file_->walk(table.name);
        const QList<Record> serverRows = server_->walk(table.name);
        for (qsizetype at = 0; at < fileRows.size(); ++at) {
            if (at >= serverRows.size())
                throw fail(
                    QStringLiteral("в таблице %1 на сервере меньше строк, чем в файле").arg(table.name));
            const Record& file = fileRows[at];
            const Record& server = serverRows[at];
            const qint64 rowid = file.rowid();
            if (server.rowid() != rowid)
                throw fail(QStringLiteral("в таблице %1 на сервере строка %2 там, где в файле строка %3")
                               .arg(table.name)
                               .arg(server.rowid())
                               .arg(rowid));
            if (server.rowVersion() != file.rowVersion())
                throw fail(QStringLiteral("значения не совпали: таблица %1 (%2), строка %3: версия строки в "
                                          "файле %4, на сервере %5")
                               .arg(table.name, sql::tableTitle(table.name))
                               .arg(rowid)
                               .arg(file.rowVersion())
                               .arg(server.rowVersion()));
            for (const Column& column : table.columns) {
                const QVariant inFileValue = file.value(column.name);
                const QVariant onServerValue = server.value(column.name);
                if (!sameValue(column, inFileValue, onServerValue))
                    throw fail(QStringLiteral("значения не совпали: таблица %1 (%2), строка %3, столбец %4: "
                                              "в файле %5, на сервере %6")
                                   .arg(table.name, sql::tableTitle(table.name))
                                   .arg(rowid)
                                   .arg(column.name, shownValue(inFileValue), shownValue(onServerValue)));
            }
        }
        if (serverRows.size() > fileRows.size())
            throw fail(QStringLiteral("в таблице %1 на сервере больше строк, чем в файле").arg(table.name));
    }

    QString path_;
    ServerAddress address_;
    std::unique_ptr<Store> file_;
    std::unique_ptr<Store> server_;
};

} // namespace

// Both connections live as long as the local object: opened by its constructor, closed when it
// goes, after the commit or on the way out of an exception.
CopyReport copyToServer(const QString& sqlitePath, const ServerAddress& address) {
    Copy copy(sqlitePath, address);
    return copy.run();
}

} // namespace tarvena
