#include "data/copy_to_server.h"

#include "core/error.h"
#include "data/schema_version.h"
#include "data/server_engine.h"
#include "data/sql_support.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>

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

// The server's own record of its schema version; the file keeps it in PRAGMA user_version.
const QString kVersionTable = QStringLiteral("schema_version");

// How a column's value is stored on the server, from its declared type.
enum class Type { Integer, Text, Date, Other };

struct Column {
    QString name;
    Type type = Type::Other;
    int width = 0; // CHAR(n): n
};

struct Table {
    QString name;
    QList<Column> columns; // in the server's order, without rowid
};

// One connection, removed when it goes, its name unique in the process.
class Connection {
public:
    Connection(const QString& driver, const QString& purpose) {
        static std::atomic<int> serial{0};
        name_ = QStringLiteral("tarvena-copy-%1-%2").arg(purpose).arg(++serial);
        db_ = QSqlDatabase::addDatabase(driver, name_);
    }
    ~Connection() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    QSqlDatabase& db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

// A name the program's schema could hold: the file is outside input, and its
// names go into statements (quoted in any case).
bool plainName(const QString& name) {
    if (name.isEmpty() || name.size() > 63)
        return false;
    for (const QChar c : name)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')))
            return false;
    return !name.front().isDigit();
}

QString shownValue(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("пусто (NULL)");
    return QStringLiteral("«%1»").arg(value.toString());
}

// The value of the file's row as the server's column stores it. Throws
// Error naming the row, the column and the value when it does not fit.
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
    case Type::Other:
        return value;
    }
    return value;
}

// Whether the value read back from the server is the file's value: text
// trimmed (CHAR(n) comes back padded), dates and whole numbers by value.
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
        return QDate::fromString(text, Qt::ISODate) == server.toDate();
    }
    case Type::Other:
        if (file.isNull() || server.isNull())
            return file.isNull() == server.isNull();
        return file.toString().trimmed() == server.toString().trimmed();
    }
    return false;
}

Type typeOf(const QString& dataType) {
    if (dataType == QLatin1String("bigint") || dataType == QLatin1String("integer") ||
        dataType == QLatin1String("smallint"))
        return Type::Integer;
    if (dataType == QLatin1String("character") || dataType == QLatin1String("character varying") ||
        dataType == QLatin1String("text"))
        return Type::Text;
    if (dataType == QLatin1String("date"))
        return Type::Date;
    return Type::Other;
}

QString selectAll(const Table& table) {
    QStringList names{QStringLiteral("rowid")};
    for (const Column& c : table.columns)
        names << sql::quoted(c.name);
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
        .arg(names.join(QStringLiteral(", ")), sql::quoted(table.name));
}

class Copy {
public:
    Copy(const QString& sqlitePath, const ServerAddress& address)
        : path_(QDir::toNativeSeparators(QFileInfo(sqlitePath).absoluteFilePath())), address_(address),
          file_(QStringLiteral("QSQLITE"), QStringLiteral("file")),
          server_(QStringLiteral("QPSQL"), QStringLiteral("server")) {
        openFile(sqlitePath);
        openServer();
    }

    CopyReport run() {
        checkVersions();
        const QList<Table> tables = serverTables();
        checkFileTables(tables);
        if (!server_.db().transaction())
            throw fail(QStringLiteral("не удалось начать транзакцию"), server_.db().lastError().text());
        try {
            checkEmpty(tables);
            CopyReport report;
            for (const Table& table : tables)
                report.tables.append({table.name, copyTable(table)});
            for (const Table& table : tables)
                compareTable(table);
            for (const Table& table : tables)
                advanceRowids(table);
            if (!server_.db().commit())
                throw fail(QStringLiteral("сервер не записал скопированные строки"),
                           server_.db().lastError().text());
            return report;
        } catch (...) {
            server_.db().rollback();
            throw;
        }
    }

private:
    Error fail(const QString& what, const QString& detail = {}) const {
        return Error(QStringLiteral("Не удалось скопировать базу данных из файла %1 на сервер (%2): %3.")
                         .arg(path_, address_.shown(), what),
                     detail);
    }

    void openFile(const QString& sqlitePath) {
        const QFileInfo info(sqlitePath);
        if (!info.exists())
            throw fail(QStringLiteral("файла нет"));
        if (!info.isFile())
            throw fail(QStringLiteral("на месте файла стоит папка"));
        QSqlDatabase& db = file_.db();
        db.setDatabaseName(info.absoluteFilePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw fail(QStringLiteral("файл не открывается"), db.lastError().text());
        QSqlQuery probe(db);
        probe.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
        probe.addBindValue(QStringLiteral("journal_platej"));
        if (!probe.exec() || !probe.next())
            throw fail(QStringLiteral("файл не является базой данных"), probe.lastError().text());
        if (probe.value(0).toInt() == 0)
            throw fail(QStringLiteral("в файле нет таблиц программы: это не её база данных"));
    }

    void openServer() {
        QSqlDatabase& db = server_.db();
        if (!db.isValid())
            throw fail(QStringLiteral("нет драйвера Qt для PostgreSQL (пакет libqt6sql6-psql)"));
        db.setHostName(address_.host);
        db.setPort(address_.port);
        db.setDatabaseName(address_.database);
        db.setUserName(address_.user);
        if (!address_.password.isEmpty())
            db.setPassword(address_.password);
        db.setConnectOptions(pg::driverOptions(address_));
        if (!db.open()) {
            const pg::ConnectFailure failure = pg::diagnoseConnection(address_, db.lastError().text());
            throw fail(failure.cause, failure.detail);
        }
    }

    int fileVersion() { return storedSchemaVersion(file_.db()); }

    int serverVersion() {
        QSqlQuery q(server_.db());
        q.prepare(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                 "WHERE table_schema = current_schema() AND table_name = ?"));
        q.addBindValue(kVersionTable);
        if (!q.exec() || !q.next())
            throw fail(QStringLiteral("сервер не ответил"), q.lastError().text());
        if (q.value(0).toInt() == 0)
            throw fail(QStringLiteral("на сервере это не база данных программы (её создаёт "
                                      "tarvena --create-database)"));
        sql::execDirect(q, QStringLiteral("SELECT version FROM schema_version"),
                        QStringLiteral("версия схемы на сервере"));
        if (!q.next())
            throw fail(QStringLiteral("на сервере не записана версия схемы базы данных"));
        return q.value(0).toInt();
    }

    void checkVersions() {
        const int file = fileVersion();
        const int server = serverVersion();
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
    }

    QList<Table> serverTables() {
        QList<Table> tables;
        QSqlQuery q(server_.db());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                 "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE' "
                                 "AND table_name <> ? ORDER BY table_name"));
        q.addBindValue(kVersionTable);
        if (!q.exec())
            throw fail(QStringLiteral("не удалось прочесть список таблиц на сервере"), q.lastError().text());
        while (q.next())
            tables.append(Table{q.value(0).toString(), {}});
        QSqlQuery c(server_.db());
        c.setForwardOnly(true);
        c.prepare(QStringLiteral("SELECT column_name, data_type, character_maximum_length "
                                 "FROM information_schema.columns "
                                 "WHERE table_schema = current_schema() AND table_name = ? "
                                 "ORDER BY ordinal_position"));
        for (Table& table : tables) {
            if (!plainName(table.name))
                throw fail(QStringLiteral("на сервере есть таблица «%1», которой нет в схеме программы")
                               .arg(table.name));
            c.addBindValue(table.name);
            if (!c.exec())
                throw fail(
                    QStringLiteral("не удалось прочесть столбцы таблицы %1 на сервере").arg(table.name),
                    c.lastError().text());
            while (c.next()) {
                const QString name = c.value(0).toString();
                if (name == QLatin1String("rowid"))
                    continue;
                if (!plainName(name))
                    throw fail(QStringLiteral("в таблице %1 на сервере есть столбец «%2», которого нет в "
                                              "схеме программы")
                                   .arg(table.name, name));
                table.columns.append(Column{name, typeOf(c.value(1).toString()), c.value(2).toInt()});
            }
        }
        return tables;
    }

    // The file holds the same tables with the same columns as the server.
    void checkFileTables(const QList<Table>& tables) {
        QSet<QString> fileTables;
        {
            QSqlQuery q(file_.db());
            q.setForwardOnly(true);
            sql::execDirect(q,
                            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"),
                            QStringLiteral("список таблиц файла"));
            while (q.next())
                fileTables.insert(q.value(0).toString().toLower());
        }
        QSet<QString> serverTables;
        for (const Table& table : tables) {
            serverTables.insert(table.name);
            if (!fileTables.contains(table.name))
                throw fail(QStringLiteral("в файле нет таблицы %1 (%2), которая есть на сервере")
                               .arg(table.name, sql::tableTitle(table.name)));
            QSet<QString> fileColumns;
            QSqlQuery q(file_.db());
            q.setForwardOnly(true);
            sql::prepare(q, QStringLiteral("SELECT name FROM pragma_table_info(?)"),
                         QStringLiteral("столбцы таблицы файла"));
            q.addBindValue(table.name);
            sql::exec(q, QStringLiteral("столбцы таблицы файла"));
            while (q.next())
                fileColumns.insert(q.value(0).toString().toLower());
            QSet<QString> serverColumns;
            for (const Column& column : table.columns) {
                serverColumns.insert(column.name);
                if (!fileColumns.contains(column.name))
                    throw fail(QStringLiteral("в таблице %1 файла нет столбца %2, который есть на сервере")
                                   .arg(table.name, column.name));
            }
            for (const QString& column : std::as_const(fileColumns))
                if (!serverColumns.contains(column))
                    throw fail(QStringLiteral("в таблице %1 файла есть столбец %2, которого нет на сервере")
                                   .arg(table.name, column));
        }
        for (const QString& table : std::as_const(fileTables))
            if (!serverTables.contains(table))
                throw fail(QStringLiteral("в файле есть таблица %1, которой нет на сервере").arg(table));
    }

    qint64 serverCount(const QString& table) {
        QSqlQuery q(server_.db());
        sql::execDirect(q, QStringLiteral("SELECT count(*) FROM %1").arg(sql::quoted(table)),
                        QStringLiteral("число строк на сервере"));
        sql::next(q, QStringLiteral("число строк на сервере"));
        return q.value(0).toLongLong();
    }

    qint64 fileCount(const QString& table) {
        QSqlQuery q(file_.db());
        sql::execDirect(q, QStringLiteral("SELECT count(*) FROM %1").arg(sql::quoted(table)),
                        QStringLiteral("число строк в файле"));
        sql::next(q, QStringLiteral("число строк в файле"));
        return q.value(0).toLongLong();
    }

    // The books and the journal on the server are empty; the supplied rows go.
    void checkEmpty(const QList<Table>& tables) {
        QStringList filled;
        for (const Table& table : tables) {
            if (kReplacedTables.contains(table.name))
                continue;
            if (const qint64 rows = serverCount(table.name); rows > 0)
                filled
                    << QStringLiteral("%1 (%2): %3").arg(table.name, sql::tableTitle(table.name)).arg(rows);
        }
        if (!filled.isEmpty())
            throw fail(QStringLiteral("в базе данных на сервере уже есть записи, копировать можно только в "
                                      "пустую базу данных. Строк в таблицах — %1.\n\nНичего не изменено")
                           .arg(filled.join(QStringLiteral("; "))));
        for (const QString& table : kReplacedTables) {
            if (!std::any_of(tables.begin(), tables.end(), [&](const Table& t) { return t.name == table; }))
                continue;
            QSqlQuery q(server_.db());
            sql::execDirect(q, QStringLiteral("DELETE FROM %1").arg(sql::quoted(table)),
                            QStringLiteral("очистка таблицы %1 на сервере").arg(table));
        }
    }

    qint64 copyTable(const Table& table) {
        QStringList names{QStringLiteral("rowid")};
        QStringList marks{QStringLiteral("?")};
        for (const Column& c : table.columns) {
            names << sql::quoted(c.name);
            marks << QStringLiteral("?");
        }
        QSqlQuery insert(server_.db());
        sql::prepare(insert,
                     QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(sql::quoted(table.name), names.join(QStringLiteral(", ")),
                              marks.join(QStringLiteral(", "))),
                     QStringLiteral("запись в таблицу %1 на сервере").arg(table.name));
        QSqlQuery read(file_.db());
        read.setForwardOnly(true);
        sql::execDirect(read, selectAll(table), QStringLiteral("чтение таблицы %1 файла").arg(table.name));
        qint64 rows = 0;
        qint64 largest = 0;
        while (read.next()) {
            const qint64 rowid = read.value(0).toLongLong();
            insert.addBindValue(rowid);
            try {
                for (int i = 0; i < table.columns.size(); ++i)
                    insert.addBindValue(toServer(table, table.columns[i], rowid, read.value(i + 1)));
            } catch (const Error& e) {
                throw fail(e.summary());
            }
            if (!insert.exec())
                throw fail(QStringLiteral("сервер не принял строку %1 таблицы %2 (%3)")
                               .arg(rowid)
                               .arg(table.name, sql::tableTitle(table.name)),
                           insert.lastError().text());
            largest = std::max(largest, rowid);
            ++rows;
        }
        if (read.lastError().isValid())
            throw fail(QStringLiteral("не удалось прочесть таблицу %1 файла").arg(table.name),
                       read.lastError().text());
        largest_[table.name] = largest;
        return rows;
    }

    // The server's next rowid comes after the largest copied. Sequences stand
    // outside transactions, so this is the last step before the commit.
    void advanceRowids(const Table& table) {
        const qint64 largest = largest_.value(table.name);
        QSqlQuery sequence(server_.db());
        sql::prepare(sequence, QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'rowid'), ?, ?)"),
                     QStringLiteral("счётчик строк таблицы %1 на сервере").arg(table.name));
        sequence.addBindValue(sql::quoted(table.name));
        sequence.addBindValue(largest > 0 ? largest : qint64(1));
        sequence.addBindValue(largest > 0);
        sql::exec(sequence, QStringLiteral("счётчик строк таблицы %1 на сервере").arg(table.name));
    }

    void compareTable(const Table& table) {
        const qint64 inFile = fileCount(table.name);
        const qint64 onServer = serverCount(table.name);
        if (inFile != onServer)
            throw fail(QStringLiteral("в таблице %1 (%2) на сервере %3 строк, а в файле %4")
                           .arg(table.name, sql::tableTitle(table.name))
                           .arg(onServer)
                           .arg(inFile));
        QSqlQuery file(file_.db());
        file.setForwardOnly(true);
        sql::execDirect(file, selectAll(table), QStringLiteral("чтение таблицы %1 файла").arg(table.name));
        QSqlQuery server(server_.db());
        server.setForwardOnly(true);
        sql::execDirect(server, selectAll(table),
                        QStringLiteral("чтение таблицы %1 на сервере").arg(table.name));
        while (file.next()) {
            if (!server.next())
                throw fail(
                    QStringLiteral("в таблице %1 на сервере меньше строк, чем в файле").arg(table.name));
            const qint64 rowid = file.value(0).toLongLong();
            if (server.value(0).toLongLong() != rowid)
                throw fail(QStringLiteral("в таблице %1 на сервере строка %2 там, где в файле строка %3")
                               .arg(table.name)
                               .arg(server.value(0).toLongLong())
                               .arg(rowid));
            for (int i = 0; i < table.columns.size(); ++i) {
                const Column& column = table.columns[i];
                if (!sameValue(column, file.value(i + 1), server.value(i + 1)))
                    throw fail(QStringLiteral("значения не совпали: таблица %1 (%2), строка %3, столбец %4: "
                                              "в файле %5, на сервере %6")
                                   .arg(table.name, sql::tableTitle(table.name))
                                   .arg(rowid)
                                   .arg(column.name, shownValue(file.value(i + 1)),
                                        shownValue(server.value(i + 1))));
            }
        }
        if (server.next())
            throw fail(QStringLiteral("в таблице %1 на сервере больше строк, чем в файле").arg(table.name));
    }

    QString path_;
    ServerAddress address_;
    Connection file_;
    Connection server_;
    QHash<QString, qint64> largest_; // each table's largest rowid copied
};

} // namespace

CopyReport copyToServer(const QString& sqlitePath, const ServerAddress& address) {
    Copy copy(sqlitePath, address);
    return copy.run();
}

} // namespace tarvena
