#include "data/store_engine.h"
#include "data/store_impl.h"

#include "core/error.h"
#include "data/backup.h"
#include "data/postgres/postgres_engine.h"
#include "data/schema_names.h"
#include "data/schema_upgrades.h"
#include "data/server_engine.h"
#include "data/sql_support.h"
#include "data/sqlite/sqlite_engine.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <tuple>

namespace tarvena {

void Store::Impl::loadSchema() {
    // Every table's columns in one statement; the row version is told
    // apart below.
    const QString what = QStringLiteral("чтение описания таблиц");
    Run query = run(engine->columnsStatement(), what, {}, false);
    QHash<QString, TableInfo> found;
    while (query.next()) {
        TableInfo& info = found[query.value(0).toString()];
        ColumnInfo col;
        col.name = query.value(1).toString();
        // A system column, read beside the record as rowid is, never among its columns.
        if (col.name == db::row_version) {
            info.versioned = true;
            continue;
        }
        col.width = engine->width(query.value(2).toString(), query.value(3).toInt());
        info.index.insert(col.name, int(info.columns.size()));
        info.columns.append(col);
    }
    for (const QString& name : programTables()) {
        auto it = found.find(name);
        if (it == found.end() || it->columns.isEmpty())
            throw Error(QStringLiteral("это не база данных программы: в ней нет таблицы %1").arg(name));
        it->name = name;
        tables.insert(name, *it);
    }
    // The tables later schema versions added.
    for (auto it = found.begin(); it != found.end(); ++it)
        if (!tables.contains(it.key()) && !it->columns.isEmpty()) {
            it->name = it.key();
            tables.insert(it.key(), *it);
        }
    // The probe proper: a row read from the counter table.
    run(QStringLiteral("SELECT count(*) FROM amount"), QStringLiteral("проверка базы данных"), {}, false);
}

// A commit appends to the write-ahead log and waits for that one file to
// reach the disk: one sync a commit instead of the rollback journal's
// several, and a committed write (a new order, a print stamp) survives a
// power cut too. Where the log cannot be used (a file system without shared
// memory) the database keeps its rollback journal.
void Store::Impl::useWriteAheadLog() {
    try {
        if (run(QStringLiteral("PRAGMA journal_mode = WAL"), {}, {}, false)
                .value(0)
                .toString()
                .compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return;
    } catch (const Error&) {
        return;
    }
    try {
        run(QStringLiteral("PRAGMA synchronous = FULL"), {}, {}, false);
    } catch (const Error&) { // the engine's own default, as before
    }
    writeAheadLog = true;
}

// Copies every committed page of the write-ahead log into the database
// file and empties the log, so that the file alone holds every row (a
// copy of it made by hand then misses nothing). At open this recovers
// what a crash left in the log; at close it is what a clean exit does.
void Store::Impl::foldWriteAheadLog(const char* when) {
    if (!writeAheadLog)
        return;
    const QString shown = QDir::toNativeSeparators(path);
    const qint64 logBytes = QFileInfo(path + QStringLiteral("-wal")).size();
    bool busy = false;
    try {
        busy = run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, {}, false).value(0).toInt() != 0;
    } catch (const Error& e) {
        qCWarning(lcDatabase).noquote() << when << "журнал" << shown << "не перенесён в файл:" << e.detail();
        return;
    }
    if (busy)
        qCWarning(lcDatabase).noquote()
            << when << "журнал" << shown << "перенесён в файл не весь: база данных занята";
    else if (logBytes > 0)
        qCInfo(lcDatabase).noquote() << when << "журнал" << shown << "перенесён в файл:" << logBytes
                                     << "байт";
}

// The schema's version: a newer one than the program's is refused before
// anything is written (unchanged: what the user is told then, of the
// place left as it was), an older one upgraded after mayUpgrade, which
// throws SchemaError where it may not be; then the tables are read.
void Store::Impl::prepareSchema(const OpenOptions& options, OpenReport* report, const QString& unchanged,
                                const std::function<void(int version, int current)>& mayUpgrade) {
    version = storedSchemaVersion(db);
    if (report)
        report->version = version;
    const int current = currentSchemaVersion();
    if (version > current) {
        if (!hasProgramTable(db, programTables()))
            loadSchema(); // not the program's database at all: says which table is missing
        throw SchemaError(QStringLiteral("это база данных версии %1, а эта программа знает версии не новее "
                                         "%2.\n%3")
                              .arg(version)
                              .arg(current)
                              .arg(unchanged));
    }
    if (version < current && options.refuseOlder) {
        if (!hasProgramTable(db, programTables()))
            loadSchema(); // not the program's database at all: says which table is missing
        throw SchemaError(QStringLiteral("это база данных версии %1, а эта программа работает с версией "
                                         "%2; база данных не изменена")
                              .arg(version)
                              .arg(current));
    }
    loadSchema();
    if (version == current)
        return;
    mayUpgrade(version, current);
    statements.clear();
    const SchemaUpgrade upgrade =
        upgradeSchema(db, path, version, options.now.isValid() ? options.now : QDateTime::currentDateTime(),
                      options.insideUpgradeStep);
    version = upgrade.to;
    tables.clear();
    loadSchema();
    if (report)
        report->upgraded = upgrade;
}

// The file is upgraded only where it can be written.
void Store::Impl::mayUpgradeFile(int from, int current, bool readOnlyRequested) const {
    const QString cannotWrite =
        readAsItIs.isEmpty() ? sql::readOnlyCause(db, path, readOnlyRequested) : readAsItIs;
    if (!cannotWrite.isEmpty())
        throw SchemaError(QStringLiteral("базу данных версии %1 нужно обновить до версии %2, но в неё нельзя "
                                         "записывать: %3.\nФайл базы данных не изменён: сделайте его "
                                         "доступным для записи и запустите программу снова")
                              .arg(from)
                              .arg(current)
                              .arg(cannotWrite));
}

// The steps change the tables: on a server only their owner may (the
// bookkeepers' and readers' logins may not).
void Store::Impl::mayUpgradeOnServer(int from, int current) const {
    Run owner = run(QStringLiteral("SELECT current_user, tableowner, pg_has_role(current_user, "
                                   "tableowner, 'USAGE') FROM pg_tables WHERE schemaname = "
                                   "current_schema() AND tablename = 'journal_platej'"),
                    QStringLiteral("проверка права на обновление"), {}, false);
    if (owner.next() && !owner.value(2).toBool())
        throw SchemaError(QStringLiteral("базу данных версии %1 нужно обновить до версии %2, а обновить "
                                         "её может только владелец «%3» (администратор базы данных); вы "
                                         "вошли как «%4».\nБаза данных на сервере не изменена: попросите "
                                         "администратора запустить эту версию программы под его входом")
                              .arg(from)
                              .arg(current)
                              .arg(owner.value(1).toString(), owner.value(0).toString()));
}

// Why the login may not write on the server (it has no right to add
// orders); empty when it may.
QString Store::Impl::serverReadOnlyCause() const {
    const QString what = QStringLiteral("проверка права на запись");
    Run check = run(QStringLiteral("SELECT current_user, has_table_privilege(current_user, "
                                   "'journal_platej', 'INSERT')"),
                    what, {}, false);
    if (!check.next() || check.value(1).toBool())
        return {};
    return QStringLiteral("вы вошли на сервер как «%1» с правом только на чтение")
        .arg(check.value(0).toString());
}

Store::Store() : d(std::make_unique<Impl>()) {
    d->q = this;
}

Store::~Store() {
    d->statements.clear();
    d->searches.clear();
    if (d->engine)
        d->engine->handOff();
    if (d->opened) {
        d->foldWriteAheadLog("при закрытии");
        qCInfo(lcDatabase).noquote() << "база данных закрыта:" << place();
    }
    d->engine.reset();
    if (d->db.isValid())
        d->db.close();
    d->db = QSqlDatabase();
    if (!d->connection.isEmpty())
        QSqlDatabase::removeDatabase(d->connection);
}

std::unique_ptr<Store> Store::open(const QString& path, QString* error, Access access) {
    return open(path, error, nullptr, {}, access);
}

std::unique_ptr<Store> Store::open(const QString& path, QString* error, OpenReport* report,
                                   const OpenOptions& options, Access access) {
    std::unique_ptr<Store> store(new Store);
    Impl& d = *store->d;
    d.path = path;
    d.place = QDir::toNativeSeparators(path);
    d.backup = [&d](const QString& target) { backupDatabase(d.db, target); };
    const auto failed = [&](const QString& reason, const QString& detail = QString()) {
        if (error)
            *error = Error(QStringLiteral("Не удалось открыть базу данных %1.\nПричина: %2.")
                               .arg(QDir::toNativeSeparators(path), reason),
                           detail)
                         .text();
        return nullptr;
    };
    const QString unusable = sql::unusableFileCause(path);
    if (!unusable.isEmpty())
        return failed(unusable);
    const QFileInfo file(path);

    d.connection = QStringLiteral("tarvena-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    d.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d.connection);
    if (!d.db.isValid())
        return failed(QStringLiteral("драйвер базы данных SQLite не установлен"));
    // mode=rw: an existing file only; SQLite never creates one under this URI.
    d.db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    const QString uri = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
    d.db.setDatabaseName(
        uri + (access == Access::ReadOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw")));
    if (!d.db.open()) {
        const QSqlError e = d.db.lastError();
        return failed(sqlite::cause(e.nativeErrorCode().toInt()), e.databaseText());
    }
    d.engine = std::make_unique<sqlite::Connection>(sql::handleOf(d.db, QStringLiteral("открытие")));
    const QString shown = QDir::toNativeSeparators(file.absoluteFilePath());
    for (;;) {
        try {
            const bool readOnlyRequested = access == Access::ReadOnly || !d.readAsItIs.isEmpty();
            d.prepareSchema(
                options, report,
                QStringLiteral("Файл базы данных не изменён: откройте его той версией программы, "
                               "которая его обновила, или более новой"),
                [&](int from, int current) { d.mayUpgradeFile(from, current, readOnlyRequested); });
            break;
        } catch (const SchemaError& e) {
            if (report)
                report->schemaRefused = true;
            return failed(e.summary(), e.detail());
        } catch (const sql::EngineError& e) {
            // The engine makes its log and shared index beside the file, and
            // cannot where the folder may not be written. Without a log
            // there, the file alone holds every saved change: it is read as
            // it is (immutable: no log, no locks; nothing can be written),
            // while the program's own lock on the file keeps its other
            // copies from writing meanwhile. A log with changes is not
            // passed over: they would be missing from what is shown.
            const sql::UnmadeLogFiles unmade =
                d.readAsItIs.isEmpty() ? sql::unmadeLogFiles(path, e.code()) : sql::UnmadeLogFiles::Other;
            if (unmade == sql::UnmadeLogFiles::ChangesInLog)
                return failed(
                    QStringLiteral(
                        "рядом с файлом лежит журнал %1-wal с сохранёнными изменениями, которых ещё нет "
                        "в самом файле; прочесть их можно только через служебный файл %1-shm, а его в "
                        "этой папке создать нельзя (нет права на запись в папку, или диск доступен "
                        "только для чтения).\nСкопируйте файл вместе с журналом в папку, куда можно "
                        "записывать, и откройте его там: программа перенесёт изменения из журнала в файл")
                        .arg(shown),
                    e.detail());
            if (unmade != sql::UnmadeLogFiles::FileAlone)
                return failed(sqlite::cause(e.code()), e.detail());
            qCInfo(lcDatabase).noquote() << "база данных" << shown
                                         << "открыта только для чтения, как есть: в её папке нельзя "
                                            "создать служебные файлы ("
                                         << e.detail() << ")";
            d.readAsItIs = QStringLiteral("в папке базы данных нельзя создать её служебные файлы: нет права "
                                          "на запись в папку, или диск доступен только для чтения");
            d.statements.clear();
            d.searches.clear();
            d.tables.clear();
            d.engine.reset();
            d.db.close();
            d.db.setDatabaseName(uri + QStringLiteral("?mode=ro&immutable=1"));
            if (!d.db.open()) {
                const QSqlError failure = d.db.lastError();
                return failed(sqlite::cause(failure.nativeErrorCode().toInt()), failure.databaseText());
            }
            d.engine = std::make_unique<sqlite::Connection>(sql::handleOf(d.db, QStringLiteral("открытие")));
        } catch (const Error& e) {
            return failed(e.summary(), e.detail());
        }
    }
    d.readOnlyReason =
        d.readAsItIs.isEmpty() ? sql::readOnlyCause(d.db, path, access == Access::ReadOnly) : d.readAsItIs;
    d.file = sql::fileIdentity(path);
    // Read as it is, the file has no log to keep; a connection asked to read
    // only may not write, so it leaves the log to the writers (it reads the
    // changes in it all the same).
    if (d.readAsItIs.isEmpty() && access != Access::ReadOnly) {
        d.useWriteAheadLog();
        d.foldWriteAheadLog("после сбоя");
    }
    d.opened = true;
    qCInfo(lcDatabase).noquote() << "база данных открыта:" << QDir::toNativeSeparators(path) << "версия схемы"
                                 << d.version;
    return store;
}

QString Store::path() const {
    return d->path;
}

std::unique_ptr<Store> Store::openServer(const ServerAddress& address, QString* error, OpenReport* report,
                                         const OpenOptions& options) {
    std::unique_ptr<Store> store(new Store);
    Impl& d = *store->d;
    d.kind = Engine::PostgreSQL;
    d.place = address.shown();
    d.backup = [&d](const QString&) {
        throw Error(QStringLiteral("Резервную копию базы данных на сервере делает администратор сервера "
                                   "(%1).")
                        .arg(d.place));
    };
    const auto failed = [&](const QString& reason, const QString& detail = QString()) {
        if (error)
            *error = Error(QStringLiteral("Не удалось открыть %1.\nПричина: %2.")
                               .arg(address.shownAsObject(), reason),
                           detail)
                         .text();
        return nullptr;
    };
    if (address.database.trimmed().isEmpty())
        return failed(QStringLiteral("в источнике данных не указано имя базы данных (Database)"));
    d.connection = QStringLiteral("tarvena-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    d.db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), d.connection);
    if (!d.db.isValid())
        return failed(QStringLiteral("драйвер PostgreSQL для Qt не установлен (пакет libqt6sql6-psql)"));
    if (!address.host.isEmpty())
        d.db.setHostName(address.host);
    d.db.setPort(address.port > 0 ? address.port : 5432);
    d.db.setDatabaseName(address.database);
    if (!address.user.isEmpty())
        d.db.setUserName(address.user);
    if (!address.password.isEmpty())
        d.db.setPassword(address.password);
    d.db.setConnectOptions(pg::driverOptions(address));
    if (!d.db.open()) {
        const pg::ConnectFailure failure = pg::diagnoseConnection(address, d.db.lastError().databaseText());
        if (report)
            report->passwordNeeded = failure.passwordNeeded;
        return failed(failure.cause, failure.detail);
    }
    d.engine = pg::serverConnection(d.db.driver());
    try {
        d.prepareSchema(options, report,
                        QStringLiteral("База данных на сервере не изменена: работайте с ней той версией "
                                       "программы, которая её обновила, или более новой"),
                        [&](int from, int current) { d.mayUpgradeOnServer(from, current); });
        d.readOnlyReason = d.serverReadOnlyCause();
    } catch (const SchemaError& e) {
        if (report)
            report->schemaRefused = true;
        return failed(e.summary(), e.detail());
    } catch (const sql::EngineError& e) {
        return failed(pg::serverCause(e.sqlState(), e.connectionLost()), e.detail());
    } catch (const Error& e) {
        return failed(e.summary(), e.detail());
    }
    // After a reconnection every window reads again.
    d.engine->listen(
        store.get(), [&d] { d.drain(); },
        [q = store.get()] { QTimer::singleShot(0, q, [q] { q->refresh(); }); });
    d.opened = true;
    qCInfo(lcDatabase).noquote() << "база данных открыта:" << address.shown() << "версия схемы" << d.version;
    return store;
}

Store::Engine Store::engine() const {
    return d->kind;
}

QString Store::place() const {
    return d->place;
}

QString Store::readOnlyReason() const {
    return d->readOnlyReason;
}

QSqlDatabase Store::database() const {
    return d->db;
}

engine::Connection& engineOf(const Store& store) {
    return *store.d->engine;
}

int Store::schemaVersion() const {
    return d->version;
}

void Store::backup(const QString& target) const {
    d->backup(target);
    qCInfo(lcDatabase).noquote() << "резервная копия базы данных:" << QDir::toNativeSeparators(target);
}

void Store::handTo(QThread* target) {
    if (!target || target == thread())
        return;
    if (QSqlDriver* driver = d->db.driver())
        driver->moveToThread(target);
    // The listener belongs to the thread that reads the socket: made anew there.
    d->engine->handOff();
    moveToThread(target);
}

} // namespace tarvena
