#include "data/backup.h"
#include "data/bik_directory_store.h"
#include "data/schema_upgrades.h"
#include "data/schema_version.h"
#include "data/store.h"
#include "tests/fixtures/test_database.h"
#include "tests/fixtures/test_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace tarvena;

namespace {

// The tables of the first schema version.
const QStringList kVersion1Tables = {
    QStringLiteral("taxpayer"),       QStringLiteral("nalog"),      QStringLiteral("bank"),
    QStringLiteral("bank_poluch"),    QStringLiteral("poluch"),     QStringLiteral("rasschet"),
    QStringLiteral("vid_oper"),       QStringLiteral("ocher_pl"),   QStringLiteral("vidplat"),
    QStringLiteral("journal_platej"), QStringLiteral("nal_period"), QStringLiteral("amount"),
    QStringLiteral("amount_plat")};

// A connection of the test's own to a database file, past the store.
class RawDb {
public:
    explicit RawDb(const QString& path) : name_(QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    ~RawDb() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_); }
    bool exec(const QString& statement, const QVariantList& values = {}) const {
        QSqlQuery query(db());
        query.prepare(statement);
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(int(i), values[i]);
        if (!query.exec()) {
            qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
            return false;
        }
        return true;
    }
    QVariant value(const QString& statement) const {
        QSqlQuery query(db());
        return query.exec(statement) && query.next() ? query.value(0) : QVariant();
    }

private:
    QString name_;
};

int userVersion(const QString& path) {
    return RawDb(path).value(QStringLiteral("PRAGMA user_version")).toInt();
}

bool hasTable(const QString& path, const QString& table) {
    return RawDb(path)
               .value(
                   QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                       .arg(table))
               .toInt() == 1;
}

// The columns a table has in the first version, in order.
QStringList version1Columns(const QString& table) {
    RawDb raw(QStringLiteral(TARVENA_VERSION1_DB));
    QSqlQuery info(raw.db());
    QStringList names;
    if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        while (info.next())
            names << info.value(1).toString();
    return names;
}

// The columns later steps add to a table of the first version, as the store lists them.
QStringList extraColumns(const QString& table) {
    return table == QLatin1String("journal_platej")
               ? QStringList{QStringLiteral("kod"), QStringLiteral("data_spis")}
               : QStringList();
}

// Every row of the first version's tables, rowid first, in stored order: the
// first version's columns only, so that a column a later step adds leaves it alike.
using Snapshot = QMap<QString, QList<QVariantList>>;
Snapshot snapshotOf(const QSqlDatabase& db) {
    Snapshot rows;
    for (const QString& table : kVersion1Tables) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT rowid, %2 FROM %1 ORDER BY rowid")
                            .arg(table, version1Columns(table).join(QLatin1Char(',')))))
            qFatal("cannot read %s: %s", qPrintable(table), qPrintable(query.lastError().text()));
        QList<QVariantList>& list = rows[table];
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            list << row;
        }
    }
    return rows;
}
Snapshot snapshot(const QString& path) {
    return snapshotOf(RawDb(path).db());
}

// Runs a statement with its values bound; false (and a warning) when refused.
using Exec = std::function<bool(const QString& statement, const QVariantList& values)>;

// Three rows in every table, in the columns' own kinds: keys, Cyrillic text
// up to the column's width (a quote too), dates, a NULL, kopecks.
void fillEveryTable(const Exec& exec) {
    RawDb raw(QStringLiteral(TARVENA_VERSION1_DB));
    for (const QString& table : kVersion1Tables) {
        QSqlQuery info(raw.db());
        QVERIFY(info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)));
        QStringList names;
        QStringList types;
        while (info.next()) {
            names << info.value(1).toString();
            types << info.value(2).toString().toUpper();
        }
        info.finish();
        for (int i = 1; i <= 3; ++i) {
            QVariantList values;
            for (const QString& type : types) {
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral("CHAR\\((\\d+)\\)")).match(type);
                if (type == QLatin1String("INTEGER"))
                    values << 1000 * i + 7;
                else if (m.hasMatch())
                    values << (QString::number(i) + QStringLiteral("Ёлка О'Нил «Ромашка» ").repeated(12))
                                  .left(m.captured(1).toInt());
                else if (i == 2)
                    values << QVariant(QMetaType(QMetaType::QString)); // NULL date
                else
                    values << QStringLiteral("2026-03-1%1").arg(i);
            }
            QStringList marks(names.size(), QStringLiteral("?"));
            QVERIFY(exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                         values));
        }
    }
}

QByteArray bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A working folder with a database of the first version, filled.
struct Version1 {
    QTemporaryDir dir;
    QString db = dir.filePath(QStringLiteral("DB/db_plat.dbc"));
    QString backupFolder = dir.filePath(QStringLiteral("DB/backup"));
    Snapshot before;

    Version1() {
        QDir().mkpath(dir.filePath(QStringLiteral("DB")));
        QFile::copy(QStringLiteral(TARVENA_VERSION1_DB), db);
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        RawDb raw(db);
        fillEveryTable([&](const QString& statement, const QVariantList& values) {
            return raw.exec(statement, values);
        });
        before = snapshot(db);
    }
    QStringList backups() const { return QDir(backupFolder).entryList(QDir::Files, QDir::Name); }
};

const QDateTime kNow(QDate(2026, 12, 20), QTime(10, 52, 30));

// A database of the first version with three rows in every table, on the
// run's engine: the file in a working folder of its own, or a database of its
// own on the test server. The test reaches it past the store, through a
// connection of its own (db()) or a new one (another()).
class OldDatabase {
public:
    OldDatabase() {
        if (test::TestDatabase::onServer()) {
            server_ = std::make_unique<test::TestDatabase>();
            address_ = server_->makeDatabase(kFirstSchemaVersion);
            admin_ = std::make_unique<test::ServerAdmin>(address_.database);
            fillEveryTable([this](const QString& statement, const QVariantList& values) {
                try {
                    admin_->run(statement, values);
                    return true;
                } catch (const Error& e) {
                    qWarning("%s", qPrintable(e.text()));
                    return false;
                }
            });
        } else {
            file_ = std::make_unique<Version1>();
            raw_ = std::make_unique<RawDb>(file_->db);
        }
    }
    QString path() const { return file_ ? file_->db : QString(); }
    QSqlDatabase db() const { return admin_ ? admin_->db() : raw_->db(); }
    bool exec(const QString& statement, const QVariantList& values = {}) const {
        if (raw_)
            return raw_->exec(statement, values);
        try {
            admin_->run(statement, values);
            return true;
        } catch (const Error& e) {
            qWarning("%s", qPrintable(e.text()));
            return false;
        }
    }
    // The version and the rows as a new connection reads them.
    int anotherVersion() const {
        if (file_)
            return storedSchemaVersion(RawDb(file_->db).db());
        return storedSchemaVersion(test::ServerAdmin(address_.database).db());
    }
    Snapshot anotherSnapshot() const {
        if (file_)
            return snapshot(file_->db);
        return snapshotOf(test::ServerAdmin(address_.database).db());
    }
    std::unique_ptr<Store> open(QString* error, Store::OpenReport* report, bool refuseOlder = false) const {
        Store::OpenOptions options;
        options.now = kNow;
        options.refuseOlder = refuseOlder;
        return file_ ? Store::open(file_->db, error, report, options)
                     : Store::openServer(address_, error, report, options);
    }

private:
    std::unique_ptr<Version1> file_;
    std::unique_ptr<RawDb> raw_;
    std::unique_ptr<test::TestDatabase> server_;
    ServerAddress address_;
    std::unique_ptr<test::ServerAdmin> admin_;
};

// The standard entries the upgrade proposes in an empty small book: the
// texts of each entry in the book's columns and its mark, in key order.
struct SmallBook {
    QString table, key, token;
    QStringList columns;
    QStringList entries;
};
const QList<SmallBook> kSmallBooks = {
    {QStringLiteral("vid_oper"),
     QStringLiteral("id_vid"),
     QStringLiteral("VID_OPER"),
     {QStringLiteral("cod_vid_oper"), QStringLiteral("vid_oper"), QStringLiteral("mark")},
     {QStringLiteral("01|Платежное поручение|*")}},
    {QStringLiteral("ocher_pl"),
     QStringLiteral("id_ocher"),
     QStringLiteral("OCHER_PL"),
     {QStringLiteral("cod_ocher_pl"), QStringLiteral("name_ocher"), QStringLiteral("mark")},
     {QStringLiteral("1|Вред жизни, алименты|"), QStringLiteral("2|Выходные пособия|"),
      QStringLiteral("3|Зарплата, взыскание налогов|"), QStringLiteral("4|Прочие взыскания|"),
      QStringLiteral("5|Налоги и др. платежи|*")}},
    {QStringLiteral("vidplat"),
     QStringLiteral("id_vidplat"),
     QStringLiteral("VIDPLAT"),
     {QStringLiteral("name_vidplat"), QStringLiteral("mark")},
     {QStringLiteral("Электронно|*"), QStringLiteral("Срочно|")}},
};

} // namespace

class TestSchemaUpgrade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFile::exists(QStringLiteral(TARVENA_VERSION1_DB)), TARVENA_VERSION1_DB);
        QVERIFY(currentSchemaVersion() >= 2);
    }

    void versionsMade() {
        // The first version records none, as every database made before versions.
        QCOMPARE(userVersion(QStringLiteral(TARVENA_VERSION1_DB)), 0);
        QCOMPARE(userVersion(QStringLiteral(TARVENA_SUPPLIED_DB)), currentSchemaVersion());
        QVERIFY(hasTable(QStringLiteral(TARVENA_SUPPLIED_DB), QStringLiteral("settings")));
        // Every table of the supplied database keeps row versions; the first version's none.
        for (const QString& table : kVersion1Tables + QStringList{QStringLiteral("settings")}) {
            const QString has = QStringLiteral("SELECT count(*) FROM pragma_table_info('%1') "
                                               "WHERE name = 'row_version'")
                                    .arg(table);
            QVERIFY2(RawDb(QStringLiteral(TARVENA_SUPPLIED_DB)).value(has).toInt() == 1, qPrintable(table));
            QVERIFY2(RawDb(QStringLiteral(TARVENA_VERSION1_DB)).value(has).toInt() == 0, qPrintable(table));
        }
        // The supplied database needs no upgrade: no copy, no report.
        test::TestDatabase fresh;
        QCOMPARE(fresh.store().schemaVersion(), currentSchemaVersion());
        QVERIFY(!QDir(fresh.dir() + QStringLiteral("/DB/backup")).exists());
    }

    void stepsAreNumberedWithoutGaps() {
        int expected = kFirstSchemaVersion + 1;
        for (const SchemaStep& step : schemaSteps()) {
            QCOMPARE(step.version, expected++);
            QVERIFY(!step.description.isEmpty());
            QVERIFY(!step.statements.isEmpty());
        }
    }

    // Asked to refuse an older database (the copy to a server), the store
    // opens none, says which version it found and leaves it untouched.
    void olderDatabaseRefusedUntouchedWhenAsked() {
        OldDatabase old;
        const Snapshot before = old.anotherSnapshot();
        QString error;
        Store::OpenReport report;
        QVERIFY(!old.open(&error, &report, true));
        QVERIFY(report.schemaRefused);
        QCOMPARE(report.version, kFirstSchemaVersion);
        QVERIFY2(error.contains(QStringLiteral("версии %1").arg(kFirstSchemaVersion)), qPrintable(error));
        QCOMPARE(old.anotherVersion(), kFirstSchemaVersion);
        QVERIFY(old.anotherSnapshot() == before);
    }

    void upgradeKeepsEveryRow_data() {
        QTest::addColumn<int>("recorded");
        QTest::newRow("no version recorded") << 0;
        QTest::newRow("version 1 recorded") << 1;
    }
    void upgradeKeepsEveryRow() {
        TARVENA_EMBEDDED_ONLY();
        QFETCH(int, recorded);
        Version1 v1;
        if (recorded)
            QVERIFY(RawDb(v1.db).exec(QStringLiteral("PRAGMA user_version = 1")));
        const Snapshot before = snapshot(v1.db);
        {
            QString error;
            Store::OpenReport report;
            Store::OpenOptions options;
            options.now = kNow;
            std::unique_ptr<Store> store = Store::open(v1.db, &error, &report, options);
            QVERIFY2(store, qPrintable(error));
            QVERIFY(!report.schemaRefused);
            QVERIFY(report.upgraded);
            QCOMPARE(report.upgraded->from, 1);
            QCOMPARE(report.upgraded->to, currentSchemaVersion());
            QCOMPARE(report.upgraded->backupPath,
                     v1.backupFolder + QStringLiteral("/db_plat-2026-12-20-105230-v1.dbc"));
            QCOMPARE(store->schemaVersion(), currentSchemaVersion());
            // The store reads the upgraded tables: the old rows and the new table.
            QCOMPARE(store->walk(QStringLiteral("taxpayer")).size(), 3);
            QCOMPARE(store->count(QStringLiteral("settings")), 0);
        }
        QCOMPARE(snapshot(v1.db), before);
        QCOMPARE(userVersion(v1.db), currentSchemaVersion());
        QVERIFY(hasTable(v1.db, QStringLiteral("settings")));
        // The orders gained field 22, empty in each of them: no order changes its values.
        {
            RawDb raw(v1.db);
            QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM journal_platej")).toInt(), 3);
            QCOMPARE(
                raw.value(QStringLiteral("SELECT count(*) FROM journal_platej WHERE kod IS NULL")).toInt(),
                3);
            // None of them is debited yet.
            QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM journal_platej WHERE data_spis IS NULL"))
                         .toInt(),
                     3);
        }
        {
            QString error;
            std::unique_ptr<Store> store = Store::open(v1.db, &error);
            QVERIFY2(store, qPrintable(error));
            QCOMPARE(store->width(QStringLiteral("journal_platej"), QStringLiteral("kod")), 25);
            for (const Record& order : store->walk(QStringLiteral("journal_platej")))
                QCOMPARE(order.trimmed(QStringLiteral("kod")), QString());
        }
        // Every row of every table gained its version, 0; the column is the
        // store's own, in no list of a table's columns.
        {
            RawDb raw(v1.db);
            for (const QString& table : kVersion1Tables + QStringList{QStringLiteral("settings")}) {
                QSqlQuery info(raw.db());
                QVERIFY(info.exec(QStringLiteral("SELECT type, \"notnull\", dflt_value FROM "
                                                 "pragma_table_info('%1') WHERE name = 'row_version'")
                                      .arg(table)));
                QVERIFY2(info.next(), qPrintable(table));
                QCOMPARE(info.value(0).toString(), QStringLiteral("INTEGER"));
                QCOMPARE(info.value(1).toInt(), 1);
                QCOMPARE(info.value(2).toString(), QStringLiteral("0"));
                info.finish();
                QCOMPARE(
                    raw.value(QStringLiteral("SELECT count(*) FROM %1 WHERE row_version <> 0").arg(table))
                        .toInt(),
                    0);
            }
            QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM journal_platej")).toInt(), 3);
        }
        {
            QString error;
            std::unique_ptr<Store> store = Store::open(v1.db, &error);
            QVERIFY2(store, qPrintable(error));
            for (const QString& table : kVersion1Tables) {
                QStringList expected;
                for (const QString& column : version1Columns(table) + extraColumns(table))
                    expected << column.toLower();
                QCOMPARE(store->columns(table), expected);
                const QList<Record> rows = store->walk(table);
                QCOMPARE(rows.size(), before.value(table).size());
                for (const Record& row : rows)
                    QCOMPARE(row.rowVersion(), 0);
            }
            // A write of an upgraded row counts its version up.
            const Record payer = store->walk(QStringLiteral("taxpayer")).constFirst();
            store->update(QStringLiteral("taxpayer"), payer.rowid(),
                          {{QStringLiteral("inn"), QStringLiteral("1")}}, 0);
            QCOMPARE(store->findRow(QStringLiteral("taxpayer"), payer.rowid())->rowVersion(), 1);
            store->update(QStringLiteral("taxpayer"), payer.rowid(),
                          {{QStringLiteral("inn"), payer.trimmed(QStringLiteral("inn"))}}, 1);
        }

        // The copy is the database as it was, one file on its own.
        QCOMPARE(v1.backups(), QStringList{QStringLiteral("db_plat-2026-12-20-105230-v1.dbc")});
        const QString copy = v1.backupFolder + QStringLiteral("/db_plat-2026-12-20-105230-v1.dbc");
        QCOMPARE(snapshot(copy), before);
        QCOMPARE(userVersion(copy), recorded);
        QVERIFY(!hasTable(copy, QStringLiteral("settings")));

        // Once upgraded, the database opens without another upgrade or copy.
        QString error;
        Store::OpenReport again;
        QVERIFY2(Store::open(v1.db, &error, &again), qPrintable(error));
        QVERIFY(!again.upgraded);
        QCOMPARE(v1.backups().size(), 1);
    }

    void upgradeCopiesDoNotOverwriteEachOther() {
        TARVENA_EMBEDDED_ONLY();
        Version1 v1;
        QDir().mkpath(v1.backupFolder);
        QFile taken(v1.backupFolder + QStringLiteral("/db_plat-2026-12-20-105230-v1.dbc"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("an earlier copy");
        taken.close();
        QCOMPARE(upgradeBackupPath(v1.db, kNow, 1),
                 v1.backupFolder + QStringLiteral("/db_plat-2026-12-20-105230-v1-2.dbc"));
        QCOMPARE(bytes(taken.fileName()), QByteArray("an earlier copy"));
    }

    void newerVersionIsRefusedUntouched() {
        TARVENA_EMBEDDED_ONLY();
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("DB/db_plat.dbc"));
        QDir().mkpath(dir.filePath(QStringLiteral("DB")));
        QVERIFY(QFile::copy(QStringLiteral(TARVENA_SUPPLIED_DB), db));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        const int newer = currentSchemaVersion() + 1;
        {
            RawDb raw(db);
            QVERIFY(raw.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
            QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(newer)));
            QVERIFY(raw.exec(QStringLiteral("CREATE TABLE later_table (x INTEGER)")));
        }
        const QByteArray before = bytes(db);
        const QStringList filesBefore =
            QDir(dir.filePath(QStringLiteral("DB"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QString error;
        Store::OpenReport report;
        QVERIFY(!Store::open(db, &error, &report));
        QVERIFY(report.schemaRefused);
        QVERIFY(!report.upgraded);
        QVERIFY2(error.contains(QStringLiteral("версии %1").arg(newer)), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("не новее %1").arg(currentSchemaVersion())),
                 qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("не изменён")), qPrintable(error));
        QCOMPARE(bytes(db), before);
        QCOMPARE(QDir(dir.filePath(QStringLiteral("DB"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 filesBefore);
    }

    void failedStepRollsBack_data() {
        QTest::addColumn<bool>("tableInTheWay");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the engine refuses the step") << true << QStringLiteral("settings already exists");
        QTest::newRow("the step fails after its statements") << false << QStringLiteral("отказ внутри шага");
    }
    void failedStepRollsBack() {
        TARVENA_EMBEDDED_ONLY();
        QFETCH(bool, tableInTheWay);
        QFETCH(QString, shown);
        Version1 v1;
        if (tableInTheWay)
            QVERIFY(RawDb(v1.db).exec(QStringLiteral("CREATE TABLE settings (x INTEGER)")));
        const Snapshot before = snapshot(v1.db);
        const QByteArray beforeBytes = bytes(v1.db);

        Store::OpenOptions options;
        options.now = kNow;
        if (!tableInTheWay)
            options.insideUpgradeStep = [](int) { throw Error(QStringLiteral("отказ внутри шага")); };
        QString error;
        Store::OpenReport report;
        QVERIFY(!Store::open(v1.db, &error, &report, options));
        QVERIFY(report.schemaRefused);
        QVERIFY2(error.contains(shown), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("с версии 1 до версии 2")), qPrintable(error));
        QVERIFY2(error.contains(schemaSteps().constFirst().description), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(
                     v1.backupFolder + QStringLiteral("/db_plat-2026-12-20-105230-v1.dbc"))),
                 qPrintable(error));
        QCOMPARE(bytes(v1.db), beforeBytes);
        QCOMPARE(snapshot(v1.db), before);
        QCOMPARE(userVersion(v1.db), 0);
        QCOMPARE(v1.backups().size(), 1);
    }

    void failedCopyStopsTheUpgrade() {
        TARVENA_EMBEDDED_ONLY();
        Version1 v1;
        // A file where the backup folder must be: no copy, so no upgrade.
        QFile blocker(v1.backupFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QByteArray beforeBytes = bytes(v1.db);
        QString error;
        Store::OpenReport report;
        QVERIFY(!Store::open(v1.db, &error, &report));
        QVERIFY(report.schemaRefused);
        QVERIFY2(error.contains(QStringLiteral("не удалось сделать её копию")), qPrintable(error));
        QCOMPARE(bytes(v1.db), beforeBytes);
        QCOMPARE(userVersion(v1.db), 0);
    }

    void upgradeKilledInsideTheStep() {
        TARVENA_EMBEDDED_ONLY();
        Version1 v1;
        QProcess child;
        child.start(QStringLiteral(TARVENA_STORE_CHILD), {QStringLiteral("stop-in-upgrade"), v1.db});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QByteArray said;
        while (!said.contains('\n') && child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
        QCOMPARE(said, QByteArray("inside step 2\n"));
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // The step had run its statements and written the version, uncommitted.
        QCOMPARE(userVersion(v1.db), 0);
        QVERIFY(!hasTable(v1.db, QStringLiteral("settings")));
        QCOMPARE(snapshot(v1.db), v1.before);
        QCOMPARE(v1.backups().size(), 1);
        QCOMPARE(snapshot(v1.backupFolder + QLatin1Char('/') + v1.backups().constFirst()), v1.before);

        // And the next start upgrades it.
        QString error;
        Store::OpenReport report;
        std::unique_ptr<Store> store = Store::open(v1.db, &error, &report);
        QVERIFY2(store, qPrintable(error));
        QVERIFY(report.upgraded);
        store.reset();
        QCOMPARE(snapshot(v1.db), v1.before);
        QCOMPARE(userVersion(v1.db), currentSchemaVersion());
    }

    // Committed rows a crash leaves in the write-ahead log are in the database
    // file itself once the program has opened it again.
    void logLeftByACrashIsFoldedInAtOpen() {
        TARVENA_EMBEDDED_ONLY();
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("db_plat.dbc"));
        QVERIFY(QFile::copy(QStringLiteral(TARVENA_SUPPLIED_DB), db));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);

        QProcess child;
        child.start(QStringLiteral(TARVENA_STORE_CHILD), {QStringLiteral("stop-after-commit"), db});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QByteArray said;
        while (!said.contains('\n') && child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
        QCOMPARE(said, QByteArray("committed\n"));
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY(QFileInfo(db + QStringLiteral("-wal")).size() > 0);

        QString error;
        std::unique_ptr<Store> store = Store::open(db, &error);
        QVERIFY2(store, qPrintable(error));
        // A copy of the file alone, made while the program runs, has the row.
        const QString copy = dir.filePath(QStringLiteral("copy.dbc"));
        QVERIFY(QFile::copy(db, copy));
        QCOMPARE(RawDb(copy).value(QStringLiteral("SELECT count(*) FROM taxpayer")).toInt(), 1);
        QCOMPARE(QFileInfo(db + QStringLiteral("-wal")).size(), 0);
    }

    void cleanCloseLeavesEverythingInTheFile() {
        TARVENA_EMBEDDED_ONLY();
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("db_plat.dbc"));
        QVERIFY(QFile::copy(QStringLiteral(TARVENA_SUPPLIED_DB), db));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        {
            QString error;
            std::unique_ptr<Store> store = Store::open(db, &error);
            QVERIFY2(store, qPrintable(error));
            store->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                                    QStringLiteral("id_taxpayer"),
                                    {{QStringLiteral("name"), QStringLiteral("ООО")}});
            // Another reader keeps the log from going with the store's connection.
            RawDb reader(db);
            QCOMPARE(reader.value(QStringLiteral("SELECT count(*) FROM taxpayer")).toInt(), 1);
            store.reset();
            const QString copy = dir.filePath(QStringLiteral("copy.dbc"));
            QVERIFY(QFile::copy(db, copy));
            QCOMPARE(RawDb(copy).value(QStringLiteral("SELECT count(*) FROM taxpayer")).toInt(), 1);
        }
    }

    // The small books' standard entries go only into a book with no row at
    // all, numbered after the keys its counter issued; every other row, and
    // the counter of a book with rows, stays as it was.
    void standardEntriesOnlyInEmptyBooks_data() {
        QTest::addColumn<QStringList>("emptied");
        QTest::addColumn<int>("counter");
        const QStringList all{QStringLiteral("vid_oper"), QStringLiteral("ocher_pl"),
                              QStringLiteral("vidplat")};
        QTest::newRow("every book with rows") << QStringList() << 0;
        QTest::newRow("the three books empty, counters at 0") << all << 0;
        QTest::newRow("the three books emptied after keys were issued") << all << 7;
        QTest::newRow("the priorities kept, the other two empty")
            << QStringList{QStringLiteral("vid_oper"), QStringLiteral("vidplat")} << 3;
    }
    void standardEntriesOnlyInEmptyBooks() {
        QFETCH(QStringList, emptied);
        QFETCH(int, counter);
        OldDatabase old;
        for (const SmallBook& book : kSmallBooks)
            if (emptied.contains(book.table)) {
                QVERIFY(old.exec(QStringLiteral("DELETE FROM %1").arg(book.table)));
                QVERIFY(old.exec(QStringLiteral("UPDATE amount SET id = ? WHERE TABLE_NAME = ?"),
                                 {counter, book.token}));
            }
        const Snapshot before = old.anotherSnapshot();

        QString error;
        Store::OpenReport report;
        std::unique_ptr<Store> store = old.open(&error, &report);
        QVERIFY2(store, qPrintable(error));
        QVERIFY(report.upgraded);
        QCOMPARE(store->schemaVersion(), currentSchemaVersion());

        // What the step may change: an emptied book and its counter.
        Snapshot expected = before;
        for (QVariantList& row : expected[QStringLiteral("amount")])
            for (const SmallBook& book : kSmallBooks)
                if (emptied.contains(book.table) && row.at(1).toString().trimmed() == book.token) {
                    QVariant moved(qlonglong(counter + book.entries.size()));
                    QVERIFY(moved.convert(row.at(2).metaType()));
                    row[2] = moved;
                }
        Snapshot after = old.anotherSnapshot();
        for (const QString& table : emptied) {
            expected.remove(table);
            after.remove(table);
        }
        QCOMPARE(after, expected);

        for (const SmallBook& book : kSmallBooks) {
            if (!emptied.contains(book.table))
                continue;
            QStringList rows;
            QStringList wanted;
            for (const Record& row : store->walk(book.table)) {
                QStringList values;
                for (const QString& column : book.columns)
                    values << row.trimmed(column);
                rows << QString::number(row.integer(book.key)) + QLatin1Char('|') +
                            values.join(QLatin1Char('|'));
                QCOMPARE(row.rowVersion(), 0);
            }
            for (qsizetype i = 0; i < book.entries.size(); ++i)
                wanted << QString::number(counter + i + 1) + QLatin1Char('|') + book.entries[i];
            QCOMPARE(rows, wanted);
            // The next key issued follows the standard entries.
            QCOMPARE(store->insertWithNewKey(book.token, book.table, book.key,
                                             {{book.columns.constFirst(), QStringLiteral("1")}}),
                     counter + int(book.entries.size()) + 1);
        }
    }

    // A step that fails leaves the database as the step before it left it,
    // on the connection that ran it as on any other: its changes undone and
    // the version of the step before (a transaction left open would show its
    // own changes to that connection, or refuse to read on the server); the
    // program then opens the database and upgrades it from there.
    void failedStepLeavesVersionAndRows_data() {
        QTest::addColumn<bool>("refusedMidway");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a statement refused after others changed rows")
            << true << QStringLiteral("no_such_table");
        QTest::newRow("refused after its statements") << false << QStringLiteral("отказ внутри шага");
    }
    void failedStepLeavesVersionAndRows() {
        QFETCH(bool, refusedMidway);
        QFETCH(QString, shown);
        OldDatabase old;
        const Snapshot before = old.anotherSnapshot();
        SchemaStep planted{3,
                           QStringLiteral("проба"),
                           {QStringLiteral("UPDATE vidplat SET name_vidplat = 'Изменено'"),
                            QStringLiteral("DELETE FROM journal_platej"),
                            QStringLiteral("INSERT INTO amount (TABLE_NAME, id) VALUES ('PROBA', 1)")}};
        std::function<void(int)> inside;
        if (refusedMidway)
            planted.statements << QStringLiteral("INSERT INTO no_such_table (x) VALUES (1)")
                               << QStringLiteral("DELETE FROM taxpayer");
        else
            inside = [](int version) {
                if (version == 3)
                    throw Error(QStringLiteral("отказ внутри шага"));
            };
        QSqlDatabase db = old.db();
        try {
            upgradeSchemaBy({schemaSteps().constFirst(), planted}, db, old.path(), kFirstSchemaVersion, kNow,
                            inside);
            QFAIL("the planted step did not fail");
        } catch (const SchemaError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("с версии 2 до версии 3 (проба)")),
                     qPrintable(e.text()));
            QVERIFY2(e.text().contains(shown), qPrintable(e.text()));
        }
        // The connection that ran the step reads the database as committed.
        try {
            QCOMPARE(storedSchemaVersion(db), 2);
        } catch (const Error& e) {
            QFAIL(qPrintable(QStringLiteral("the connection that ran the step cannot read: ") + e.text()));
        }
        QCOMPARE(snapshotOf(db), before);
        QCOMPARE(old.anotherVersion(), 2);
        QCOMPARE(old.anotherSnapshot(), before);

        QString error;
        Store::OpenReport report;
        std::unique_ptr<Store> store = old.open(&error, &report);
        QVERIFY2(store, qPrintable(error));
        QVERIFY(report.upgraded);
        QCOMPARE(report.upgraded->from, 2);
        QCOMPARE(store->schemaVersion(), currentSchemaVersion());
        QCOMPARE(store->count(QStringLiteral("journal_platej")), 3);
    }

    // The directory of БИК comes as an empty table: every row of the first
    // version stays as it was, the bank dialogs find nothing in it (and so
    // work as before), and an import fills it and replaces it whole.
    void upgradeAddsAnEmptyBikDirectory() {
        try {
            bikDirectoryOnTheUpgradedDatabase();
        } catch (const Error& e) {
            QFAIL(qPrintable(e.text()));
        }
    }

private:
    void bikDirectoryOnTheUpgradedDatabase() {
        OldDatabase old;
        const Snapshot before = old.anotherSnapshot();
        {
            QString error;
            Store::OpenReport report;
            std::unique_ptr<Store> store = old.open(&error, &report);
            QVERIFY2(store, qPrintable(error));
            QVERIFY(report.upgraded);
            QCOMPARE(report.upgraded->from, kFirstSchemaVersion);
            QCOMPARE(store->schemaVersion(), currentSchemaVersion());
            QCOMPARE(store->count(QStringLiteral("bik_directory")), 0);
            QCOMPARE(store->width(QStringLiteral("bik_directory"), QStringLiteral("bik")), 9);
            QCOMPARE(store->width(QStringLiteral("bik_directory"), QStringLiteral("name_p")), 160);
            QVERIFY(bikDirectoryState(*store).empty());
            QVERIFY(!findBik(*store, QStringLiteral("044525225")));
            for (const QString& table : kVersion1Tables)
                QCOMPARE(store->walk(table).size(), before.value(table).size());

            const auto import = [&](const QStringList& biks, const QDate& day) {
                return replaceBikDirectory(*store, [&](const BikSink& sink) {
                    for (const QString& bik : biks) {
                        BikEntry e;
                        e.bik = bik;
                        e.name = QStringLiteral("БАНК «%1»").arg(bik);
                        e.account = QStringLiteral("30101810400000000225");
                        e.dateIn = QDate(2001, 2, 3);
                        sink(e);
                    }
                    return BikDirectoryDate{day, day};
                });
            };
            QCOMPARE(import({QStringLiteral("044525225"), QStringLiteral("044525593")}, QDate(2027, 1, 4)),
                     2);
            QCOMPARE(import({QStringLiteral("044525593")}, QDate(2027, 1, 5)), 1);
            const BikDirectoryState state = bikDirectoryState(*store);
            QCOMPARE(state.entries, 1);
            QCOMPARE(state.date, QDate(2027, 1, 5));
            QVERIFY(!findBik(*store, QStringLiteral("044525225")));
            const std::optional<BikEntry> kept = findBik(*store, QStringLiteral("044525593"));
            QVERIFY(kept);
            QCOMPARE(kept->name, QStringLiteral("БАНК «044525593»"));
            QCOMPARE(kept->dateIn, QDate(2001, 2, 3));
            QVERIFY(!kept->dateOut.isValid());
        }
        QCOMPARE(old.anotherSnapshot(), before);
        QCOMPARE(old.anotherVersion(), currentSchemaVersion());
    }
};

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "test_schema_upgrade.moc"
