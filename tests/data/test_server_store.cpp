// The store on a shared PostgreSQL database: creating it, opening it and
// the failures of opening, its upgrade in place, numbers issued under two
// writers, two editors of one record and the locks of the reference checks,
// the reader's login, the others' notifications, mass print's claim
// and a connection lost in the middle of a save. They need the private test
// server (scripts/pg-server: TARVENA_TEST_PG_HOST, _PORT, _ADMIN) and are
// skipped without it; the mapping of the schema's statements needs none.

#include "core/error.h"
#include "data/browse_cursor.h"
#include "data/record_errors.h"
#include "data/schema_names.h"
#include "data/schema_upgrades.h"
#include "data/server_engine.h"
#include "data/server_setup.h"
#include "data/sql_support.h"
#include "data/store.h"
#include "tests/fixtures/test_server.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <memory>
#include <set>

using namespace tarvena;
using tarvena::test::ServerAdmin;
using tarvena::test::testServerAddress;

namespace {

// Id128 prints the UUID as 32 hexadecimal digits without braces or hyphens, and the first 12 are
// kept. The result needs no escaping inside a quoted SQL name, and "tarvena_test_" with its tail
// is 25 bytes, well under the server's 63-byte limit for names.
QString uniqueName(const char* prefix) {
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A database of the test's own on the test server, dropped when it goes,
// with the logins made for it.
class ServerDatabase {
public:
    // With create off, nothing is made on the server, but the name is still reserved in address_,
    // so a database that a test makes itself under that name is dropped by the destructor as well.
    // An empty name asks for a generated one.
    explicit ServerDatabase(bool create = true, int version = 0, const QString& name = {}) {
        address_ = testServerAddress();
        address_.database = name.isEmpty() ? uniqueName("tarvena_test_") : name;
        if (create)
            report_ = createServerDatabase(address_, version);
    }
    // Errors are caught and logged because an exception leaving a destructor would end the whole
    // test run. FORCE disconnects sessions still open on the database, which would otherwise block
    // the drop, and IF EXISTS covers the tests that never created it.
    ~ServerDatabase() {
        try {
            ServerAdmin admin;
            // The name quoted by the server, whatever it holds.
            admin.runFormatted(QStringLiteral("'DROP DATABASE IF EXISTS %I WITH (FORCE)', ?::text"),
                               {address_.database});
            // Logins go after the database, since PostgreSQL refuses to drop a role while objects
            // or privileges still depend on it. Their names come from uniqueName, so plain double
            // quotes are enough here.
            for (const QString& login : logins_)
                admin.run(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(login));
        } catch (const Error& e) {
            qWarning("%s", qPrintable(e.text()));
        }
    }
    const ServerAddress& address() const { return address_; }
    const ServerSetupReport& report() const { return report_; }

    // A login of its own with a password, member of the group role.
    ServerAddress login(const char* groupRole) {
        // Host, port and database are copied from the owner's address. Only the user and password
        // differ, so the result opens the same database under another role.
        ServerAddress address = address_;
        address.user = uniqueName("login_");
        // The Cyrillic prefix makes every connection with such a login carry a password outside
        // ASCII. A wrong encoding on the way to the server would show up as a refused login.
        address.password = QStringLiteral("пароль-") + address.user;
        // CREATE ROLE takes no bound parameters, so the statement is put together as text. That
        // works because the name and the password are generated here and hold no quotes; groupRole
        // goes in unquoted and must be a plain identifier.
        ServerAdmin().run(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2' IN ROLE %3")
                              .arg(address.user, address.password, QLatin1String(groupRole)));
        // Recorded only once the role exists; the destructor works from this list.
        logins_ << address.user;
        return address;
    }

    // For tests that need a working store: qFatal ends the process with the cause, so callers
    // never have to check for null. Tests that expect a refusal call Store::openServer themselves.
    std::unique_ptr<Store> open(const ServerAddress& address) const {
        QString error;
        std::unique_ptr<Store> store = Store::openServer(address, &error);
        if (!store)
            qFatal("open: %s", qPrintable(error));
        return store;
    }
    std::unique_ptr<Store> open() const { return open(address_); }

private:
    ServerAddress address_;
    ServerSetupReport report_;
    QStringList logins_;
};

// A payment order without its number, which insertJournalNext issues or insertJournal is given.
// The sum is in kopecks, so 150000 is 1500.00 roubles, and the default date lies in 2026, the year
// whose counter the tests use.
Values order(int taxpayer = 1, const QDate& date = QDate(2026, 3, 15)) {
    return {{QString(db::journal_platej::data_plat), date},
            {QString(db::journal_platej::summa_plat), qint64(150000)},
            {QString(db::journal_platej::id_taxpayer), taxpayer},
            {QString(db::journal_platej::nazn_plat), QStringLiteral("Налог на доходы физических лиц")}};
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a _data partner
// runs once for each row of it. A test that needs the server makes its own ServerDatabase inside
// the slot, so each row starts from a fresh database and no test relies on what another left
// behind.
class TestServerStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mapsTheSchemaToTheServer_data();
    void mapsTheSchemaToTheServer();
    void numbersTheMarks_data();
    void numbersTheMarks();

    void createsThenOpens();
    void refusesToCreateOverTheProgramsTables();
    void createsUnderAnyName_data();
    void createsUnderAnyName();
    void readsValuesAsTheFileDoes();
    void failsToOpenWithTheCause_data();
    void failsToOpenWithTheCause();
    void upgradesInPlaceKeepingEveryRow();
    void onlyTheOwnerUpgrades();
    void twoWritersNeverShareANumber();
    void loginsWriteByTheirRole_data();
    void loginsWriteByTheirRole();
    void aRefusalNamesTheActionOfItsCall();
    void aSaveLeavesNoTransactionOpen_data();
    void aSaveLeavesNoTransactionOpen();
    void othersChangesArrive();
    void manyChangesAtOnceArrive_data();
    void manyChangesAtOnceArrive();
    void twoEditorsOfOneRecord();
    void referenceChecksHoldTheirTables();
    void twoMassPrintsNeverShareAnOrder();
    void lostConnectionLosesNothingAndReconnects();
};

// The expected texts are compared to the character, white space included. The rowid column goes in
// straight after the opening parenthesis and repeats the break found there: a statement with one
// column per line keeps that layout, while one written on a single line stays on it.
void TestServerStore::mapsTheSchemaToTheServer_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("mapped");
    QTest::newRow("table: rowid first, CHAR in byte order, INTEGER as BIGINT")
        << "CREATE TABLE taxpayer (\n    id_taxpayer INTEGER,\n    name CHAR(50),\n    mark CHAR(1)\n)"
        << "CREATE TABLE taxpayer (\n    rowid BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
           "    id_taxpayer BIGINT,\n    name CHAR(50) COLLATE \"C\",\n    mark CHAR(1) COLLATE \"C\"\n)";
    // All three columns are declared TEXT, yet only data_plat and data_print become DATE. The
    // choice therefore rests on the column's name, not on its declared type.
    QTest::newRow("dates as DATE, other text as TEXT")
        << "CREATE TABLE journal_platej (data_plat TEXT, note TEXT, data_print TEXT)"
        << "CREATE TABLE journal_platej (rowid BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
           "data_plat DATE, note TEXT, data_print DATE)";
    // A table can have only one primary key and rowid takes it, so the table's own key becomes
    // UNIQUE. NOT NULL is kept, because UNIQUE alone would let nulls in. The collation has to
    // stand before both constraints.
    QTest::newRow("a key of the table's own is unique beside rowid")
        << "CREATE TABLE settings (\n    name CHAR(40) NOT NULL PRIMARY KEY,\n    value CHAR(200)\n)"
        << "CREATE TABLE settings (\n    rowid BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
           "    name CHAR(40) COLLATE \"C\" NOT NULL UNIQUE,\n    value CHAR(200) COLLATE \"C\"\n)";
    // An added column gets the same type mapping as one in CREATE TABLE, but no rowid is put in,
    // since the table has had one from its creation.
    QTest::newRow("added column") << "ALTER TABLE journal_platej ADD COLUMN kod CHAR(25)"
                                  << "ALTER TABLE journal_platej ADD COLUMN kod CHAR(25) COLLATE \"C\"";
    QTest::newRow("added counter column")
        << "ALTER TABLE taxpayer ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0"
        << "ALTER TABLE taxpayer ADD COLUMN row_version BIGINT NOT NULL DEFAULT 0";
    QTest::newRow("index as it is") << "CREATE UNIQUE INDEX amount_key ON amount (TABLE_NAME)"
                                    << "CREATE UNIQUE INDEX amount_key ON amount (TABLE_NAME)";
    // The word INTEGER is here a value inside quotes. Replacing types without regard to the kind
    // of statement would turn this key into 'BIGINT', and the counter would no longer be found
    // under its name.
    QTest::newRow("supplied row as it is") << "INSERT INTO amount (TABLE_NAME, id) VALUES ('INTEGER', 0)"
                                           << "INSERT INTO amount (TABLE_NAME, id) VALUES ('INTEGER', 0)";
}

void TestServerStore::mapsTheSchemaToTheServer() {
    QFETCH(QString, statement);
    QFETCH(QString, mapped);
    QCOMPARE(pg::serverStatement(statement), mapped);
}

// PostgreSQL's own placeholders are $1, $2 and so on, while the program's statements use question
// marks. Only marks that stand for a value may be numbered; those in texts, quoted names and
// comments must stay, or the server would expect more values than are bound.
void TestServerStore::numbersTheMarks_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("numbered");
    QTest::addColumn<int>("count");
    QTest::newRow("plain") << "SELECT a FROM t WHERE b = ? AND c < ?"
                           << "SELECT a FROM t WHERE b = $1 AND c < $2" << 2;
    QTest::newRow("quoted text and name") << "SELECT '?', \"a?\" FROM t WHERE b = ?"
                                          << "SELECT '?', \"a?\" FROM t WHERE b = $1" << 1;
    // The doubled quote is an escaped apostrophe, so the text runs on to the quote after the
    // question mark. A scan that took it for the end of the text would number the mark inside, and
    // the two real ones would become $2 and $3.
    QTest::newRow("doubled quote") << "SELECT 'it''s ?' WHERE x IN (?, ?)"
                                   << "SELECT 'it''s ?' WHERE x IN ($1, $2)" << 2;
    // The comment ends at the line break, so the mark on the next line is a real one and gets $1.
    QTest::newRow("comment") << "SELECT 1 -- why?\nWHERE a = ?"
                             << "SELECT 1 -- why?\nWHERE a = $1" << 1;
}

void TestServerStore::numbersTheMarks() {
    QFETCH(QString, statement);
    QFETCH(QString, numbered);
    QFETCH(int, count);
    // Starts at a value no statement can give, so a call that never sets the count fails the
    // comparison instead of passing by chance.
    int n = -1;
    QCOMPARE(pg::numberedMarks(statement, &n), numbered);
    QCOMPARE(n, count);
}

void TestServerStore::createsThenOpens() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server;
    QVERIFY(server.report().databaseCreated);
    QCOMPARE(server.report().version, currentSchemaVersion());
    ServerAdmin admin;
    // Group roles belong to the whole server, not to one database, and ServerDatabase does not
    // drop them. Creating a later database therefore meets roles that already exist and must still
    // succeed. NOT rolcanlogin checks that nobody can log in as the group itself.
    for (const char* role : {kBookkeeperRole, kReaderRole})
        QCOMPARE(
            admin
                .value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ? AND NOT rolcanlogin"),
                       {QString::fromLatin1(role)})
                .toInt(),
            1);

    std::unique_ptr<Store> store = server.open();
    QCOMPARE(store->engine(), Store::Engine::PostgreSQL);
    QCOMPARE(store->schemaVersion(), currentSchemaVersion());
    // A store on a server has no file, so path() is empty and place() is what names the database
    // to the user.
    QVERIFY(store->path().isEmpty());
    QVERIFY(store->place().contains(server.address().database));
    QVERIFY(!store->readOnly());
    // The tables as the embedded file has them: rowid is no column of theirs.
    const QStringList columns = store->columns(QStringLiteral("taxpayer"));
    // The order counts too. Neither rowid nor the counter column row_version may appear here, or
    // code that walks the columns would treat them as data of the record.
    QCOMPARE(columns, (QStringList{"id_taxpayer", "name", "name_p", "inn", "type_taxpayer", "mark"}));
    // The width is the declared CHAR length as the server's catalogue gives it; a date column has
    // none and answers 0.
    QCOMPARE(store->width(QStringLiteral("taxpayer"), QStringLiteral("name_p")), 160);
    QCOMPARE(store->width(QStringLiteral("journal_platej"), QStringLiteral("kod")), 25);
    QCOMPARE(store->width(QStringLiteral("journal_platej"), QStringLiteral("data_plat")), 0);
    // The supplied rows.
    for (const char* token : {"JOURNAL", "TAXPAYER", "NALOG", "BANK", "BANK_POLUCH", "POLUCH", "RASSCHET",
                              "VID_OPER", "OCHER_PL", "VIDPLAT"})
        QVERIFY2(store->hasCounter(QString::fromLatin1(token)), token);
    // The values are compared as a list, so walk() must also return the supplied periods in the
    // order they were inserted.
    QStringList periods;
    for (const Record& r : store->walk(QStringLiteral("nal_period")))
        periods << r.trimmed(QStringLiteral("name"));
    QCOMPARE(periods, (QStringList{"МС", "КВ", "ПЛ", "ГД"}));
    // Asked of the catalogue because the database's encoding is fixed when it is created. The
    // Cyrillic texts and the byte counts of names in these tests rely on UTF-8.
    QCOMPARE(admin
                 .value(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ? AND "
                                       "pg_encoding_to_char(encoding) = 'UTF8'"),
                        {server.address().database})
                 .toInt(),
             1);
}

void TestServerStore::refusesToCreateOverTheProgramsTables() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server;
    {
        // The block closes this store before the refused creation is tried. The row it leaves is
        // what the last line counts, to show that the refusal did not replace the tables with
        // empty ones.
        std::unique_ptr<Store> store = server.open();
        store->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                                QStringLiteral("id_taxpayer"),
                                {{QStringLiteral("name"), QStringLiteral("ООО Ромашка")}});
    }
    // A name the server would cut is refused before anything is made.
    ServerAddress tooLong = server.address();
    // U+0411 takes two bytes in UTF-8, so 32 of them make 64 bytes, one more than PostgreSQL keeps
    // of a name. Counted in letters the name looks short enough, so the check has to count bytes.
    tooLong.database = QString(32, QChar(0x0411)); // 64 bytes
    try {
        createServerDatabase(tooLong);
        QFAIL("made under a name the server cuts");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains(QStringLiteral("длиннее 63 байт")), qPrintable(e.text()));
    }
    // Had the server cut the name, it would have kept whole letters only: 31 of them, 62 bytes, as
    // the 32nd does not fit into 63. The pattern of 31 letters and a wildcard finds a database
    // made under the cut name as well as one under the full name.
    QCOMPARE(ServerAdmin()
                 .value(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname LIKE ?"),
                        {QString(31, QChar(0x0411)) + QLatin1Char('%')})
                 .toInt(),
             0);
    try {
        createServerDatabase(server.address());
        QFAIL("made over the program's tables");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains(QStringLiteral("уже есть таблицы программы")), qPrintable(e.text()));
        QVERIFY(e.text().contains(server.address().database));
    }
    // Opened anew, the store still holds the one taxpayer, so the refused creation left both the
    // tables and their rows alone.
    QCOMPARE(server.open()->count(QStringLiteral("taxpayer")), 1);
}

void TestServerStore::createsUnderAnyName_data() {
    QTest::addColumn<QString>("name");
    // The tail is made once for all rows and keeps the names apart from those of other runs. The
    // longest name is the first: 38 bytes of text with 12 of tail make 50, so the 63-byte limit
    // does not get in the way of what is tested.
    const QString tail = uniqueName("");
    QTest::newRow("Cyrillic and blanks") << QStringLiteral("Бухгалтерия ТАРВЕНА ") + tail;
    QTest::newRow("quotes") << QStringLiteral("tarvena \"учёт\" ' ") + tail;
    // If the name were pasted into a statement unescaped, its quote would close the identifier and
    // the rest would run as a statement of its own. The test then looks for the postgres database
    // to see that this did not happen.
    QTest::newRow("a statement") << QStringLiteral("x\"; DROP DATABASE postgres; --") + tail;
}

// The name from the command line is only ever a quoted identifier.
void TestServerStore::createsUnderAnyName() {
    TARVENA_NEEDS_TEST_SERVER();
    QFETCH(QString, name);
    ServerDatabase server(true, 0, name);
    QVERIFY(server.report().databaseCreated);
    ServerAdmin admin;
    // The name is bound as a value here, so it is compared exactly as given. A database made under
    // an altered name, for example with doubled quotes, would not be found.
    QCOMPARE(
        admin.value(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"), {name}).toInt(), 1);
    QCOMPARE(
        admin.value(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = 'postgres'")).toInt(),
        1);
    std::unique_ptr<Store> store = server.open();
    QCOMPARE(store->schemaVersion(), currentSchemaVersion());
    QVERIFY(store->place().contains(name));
}

void TestServerStore::readsValuesAsTheFileDoes() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server;
    std::unique_ptr<Store> store = server.open();
    // Nothing has used the year yet, so its counter is made on the way and the first number issued
    // is 1.
    const Store::IssuedOrder issued = store->insertJournalNext(QStringLiteral("2026"), order());
    QCOMPARE(issued.number, 1);
    // Through Qt SQL...
    const std::optional<Record> row = store->findRow(QStringLiteral("journal_platej"), issued.rowid);
    QVERIFY(row);
    // The date was written as a QDate into a DATE column and comes back as ISO text, the form in
    // which the file keeps it. date() turns that text into a QDate again.
    QCOMPARE(row->value(QStringLiteral("data_plat")), QVariant(QStringLiteral("2026-03-15")));
    QCOMPARE(row->date(QStringLiteral("data_plat")), QDate(2026, 3, 15));
    QCOMPARE(row->kopecks(QStringLiteral("summa_plat")), qint64(150000));
    QCOMPARE(row->value(QStringLiteral("status")).toString(), QString());
    QVERIFY(row->value(QStringLiteral("data_print")).isNull());
    // value() gives the text without the blanks that pad a CHAR column, while text() below gives
    // the full width of 210. Code that compares or shows values can rely on the first, code that
    // needs fixed fields on the second.
    QCOMPARE(row->value(QStringLiteral("nazn_plat")),
             QVariant(QStringLiteral("Налог на доходы физических лиц")));
    QCOMPARE(row->text(QStringLiteral("nazn_plat")).size(), 210);
    // ... and through libpq, as the SQLite C API reads them.
    sql::Statement statement(
        store->database(),
        QStringLiteral("SELECT id_journal, data_plat, nazn_plat, data_print, '?', "
                       "1.5::float8 FROM journal_platej WHERE rowid = ? AND id_journal = ?"),
        QStringLiteral("проверка"));
    // Only two values are bound although three question marks appear in the statement, because the
    // quoted '?' is plain text. Taking it for a mark would leave the statement one value short.
    statement.bind({issued.rowid, 1});
    QVERIFY(statement.step());
    // The type is checked as well as the number, because two QVariants can compare equal after a
    // conversion. A BIGINT must arrive as a 64-bit integer, not as text.
    QCOMPARE(statement.value(0).metaType().id(), QMetaType::LongLong);
    QCOMPARE(statement.int64(0), qint64(1));
    QCOMPARE(statement.value(1), QVariant(QStringLiteral("2026-03-15")));
    QCOMPARE(statement.value(2), QVariant(QStringLiteral("Налог на доходы физических лиц")));
    QVERIFY(statement.value(3).isNull());
    // A null keeps the type its column would have had, and dates are read as text, so a null date
    // is a null QString rather than an invalid QVariant.
    QCOMPARE(statement.value(3).metaType().id(), QMetaType::QString);
    QCOMPARE(statement.value(4), QVariant(QStringLiteral("?")));
    QCOMPARE(statement.value(5), QVariant(1.5));
    QVERIFY(!statement.step());
    // The statement stays prepared: reset() ends the finished run and bind() gives new values for
    // the next. The rowid is the same but the number is 2, so no row fits both conditions.
    statement.reset();
    statement.bind({issued.rowid, 2});
    QVERIFY(!statement.step());
    // A failure names what was done, the server's text apart.
    try {
        // PostgreSQL resolves column names while preparing, so the error comes from the
        // constructor and QFAIL is reached only if it does not.
        sql::Statement wrong(store->database(), QStringLiteral("SELECT nothing FROM journal_platej"),
                             QStringLiteral("чтение журнала"));
        QFAIL("prepared");
    } catch (const sql::EngineError& e) {
        QVERIFY(e.summary().startsWith(QStringLiteral("Ошибка базы данных: чтение журнала.")));
        // 42703 is PostgreSQL's code for an undefined column. The code does not change with the
        // server's language, unlike the message text, so it is what code can test.
        QCOMPARE(e.sqlState(), QStringLiteral("42703"));
        QVERIFY(e.detail().contains(QStringLiteral("nothing")));
    }
}

// The setup text picks the branch in the test that brings the failure about. Both password cases
// set passwordNeeded, whether the password is absent or wrong, and only the newer version sets
// schemaRefused; the other causes show in the error text alone.
void TestServerStore::failsToOpenWithTheCause_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("passwordNeeded");
    QTest::addColumn<bool>("schemaRefused");
    QTest::newRow("no such database") << "missing"
                                      << "нет базы данных" << false << false;
    QTest::newRow("not the program's") << "foreign"
                                       << "это не база данных программы" << false << false;
    QTest::newRow("newer version") << "newer"
                                   << "эта программа знает версии не новее" << false << true;
    QTest::newRow("no password") << "no password"
                                 << "требует пароль" << true << false;
    QTest::newRow("wrong password") << "wrong password"
                                    << "неверное имя пользователя или пароль" << true << false;
    QTest::newRow("no server") << "no server"
                               << "не отвечает" << false << false;
}

void TestServerStore::failsToOpenWithTheCause() {
    TARVENA_NEEDS_TEST_SERVER();
    QFETCH(QString, setup);
    QFETCH(QString, cause);
    QFETCH(bool, passwordNeeded);
    QFETCH(bool, schemaRefused);
    // These two cases must start without the program's tables: "missing" leaves the name unused,
    // and "foreign" makes a database of its own below.
    const bool made = setup != QLatin1String("missing") && setup != QLatin1String("foreign");
    ServerDatabase server(made);
    ServerAddress address = server.address();
    if (setup == QLatin1String("foreign")) {
        ServerAdmin().run(QStringLiteral("CREATE DATABASE \"%1\"").arg(address.database));
        // A PostgreSQL session is tied to one database, so a second connection is needed to make a
        // table in the one just created. That table is not among the program's, and this is what
        // the store has to notice.
        ServerAdmin(address.database).run(QStringLiteral("CREATE TABLE accounts (id BIGINT)"));
    } else if (setup == QLatin1String("newer")) {
        // Only the recorded number is raised by one; the tables stay as they are. The refusal
        // therefore rests on the version alone.
        ServerAdmin(address.database)
            .run(QStringLiteral("UPDATE schema_version SET version = ?"), {currentSchemaVersion() + 1});
    } else if (setup == QLatin1String("no password")) {
        address = server.login(kBookkeeperRole);
        address.password.clear();
    } else if (setup == QLatin1String("wrong password")) {
        address = server.login(kBookkeeperRole);
        address.password += QStringLiteral("x");
    } else if (setup == QLatin1String("no server")) {
        // Nothing is expected to listen on port 1, so the connection itself fails, before any
        // login or schema check.
        address.port = 1;
    }

    QString error;
    Store::OpenReport report;
    // The report is filled although no store is returned. A caller learns from it what kind of
    // failure it was without searching the error text.
    QVERIFY(!Store::openServer(address, &error, &report));
    QVERIFY2(error.contains(cause), qPrintable(error));
    QVERIFY2(error.contains(address.database), qPrintable(error));
    // The database named as the verb's object, the server beside it.
    QVERIFY2(error.startsWith(
                 QStringLiteral("Не удалось открыть базу данных «%1» на сервере ").arg(address.database)),
             qPrintable(error));
    QCOMPARE(report.passwordNeeded, passwordNeeded);
    QCOMPARE(report.schemaRefused, schemaRefused);
    if (setup == QLatin1String("newer")) {
        // Untouched: the version and the tables as they were.
        ServerAdmin admin(address.database);
        QCOMPARE(admin.value(QStringLiteral("SELECT version FROM schema_version")).toInt(),
                 currentSchemaVersion() + 1);
        // The ten rows are the supplied counters, one for each token that createsThenOpens looks
        // up.
        QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM amount")).toInt(), 10);
    }
}

void TestServerStore::upgradesInPlaceKeepingEveryRow() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server(true, kFirstSchemaVersion);
    QCOMPARE(server.report().version, kFirstSchemaVersion);
    QHash<QString, int> before;
    {
        ServerAdmin admin(server.address().database);
        QCOMPARE(admin.value(QStringLiteral("SELECT version FROM schema_version")).toInt(),
                 kFirstSchemaVersion);
        QVERIFY(!admin.value(QStringLiteral("SELECT to_regclass('settings') IS NOT NULL")).toBool());
        // A row in every table, the journal's with its values.
        for (const QString table : db::tables) {
            if (table == db::journal_platej::table.view())
                admin.run(QStringLiteral(
                              "INSERT INTO journal_platej (id_journal, data_plat, summa_plat, nazn_plat) "
                              "VALUES (7, '2025-12-31', 99, ?)"),
                          {QStringLiteral("Налог")});
            else if (table != QLatin1String("settings"))
                admin.run(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(sql::quoted(table)));
        }
        for (const QString table : db::tables)
            if (table != QLatin1String("settings"))
                before.insert(
                    table,
                    admin.value(QStringLiteral("SELECT count(*) FROM %1").arg(sql::quoted(table))).toInt());
    }
    QString error;
    Store::OpenReport report;
    std::unique_ptr<Store> store = Store::openServer(server.address(), &error, &report);
    QVERIFY2(store, qPrintable(error));
    QVERIFY(report.upgraded);
    QCOMPARE(report.upgraded->from, kFirstSchemaVersion);
    QCOMPARE(report.upgraded->to, currentSchemaVersion());
    QVERIFY(report.upgraded->backupPath.isEmpty());
    QCOMPARE(store->schemaVersion(), currentSchemaVersion());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(store->count(it.key()), it.value());
    const std::optional<Record> kept =
        store->find(QStringLiteral("journal_platej"), QStringLiteral("id_journal"), 7);
    QVERIFY(kept);
    QCOMPARE(kept->date(QStringLiteral("data_plat")), QDate(2025, 12, 31));
    QCOMPARE(kept->kopecks(QStringLiteral("summa_plat")), qint64(99));
    QCOMPARE(kept->trimmed(QStringLiteral("nazn_plat")), QStringLiteral("Налог"));
    QVERIFY(kept->value(QStringLiteral("kod")).isNull());
    QVERIFY(kept->value(QStringLiteral("data_spis")).isNull()); // not debited
    QCOMPARE(ServerAdmin(server.address().database)
                 .value(QStringLiteral("SELECT version FROM schema_version"))
                 .toInt(),
             currentSchemaVersion());
    // A bookkeeper may use the tables the steps made.
    ServerAddress bookkeeper = server.login(kBookkeeperRole);
    std::unique_ptr<Store> other = server.open(bookkeeper);
    other->insert(QStringLiteral("settings"), {{QStringLiteral("name"), QStringLiteral("rules")}});
    QCOMPARE(store->count(QStringLiteral("settings")), 1);
}

// A bookkeeper's login after a program update: told who may upgrade, nothing changed.
void TestServerStore::onlyTheOwnerUpgrades() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server(true, kFirstSchemaVersion);
    const ServerAddress bookkeeper = server.login(kBookkeeperRole);
    QString error;
    Store::OpenReport report;
    QVERIFY(!Store::openServer(bookkeeper, &error, &report));
    QVERIFY(report.schemaRefused);
    // The message names the owner, the user who created the database, and the login that was
    // refused, so that the bookkeeper knows whom to ask.
    QVERIFY2(
        error.contains(QStringLiteral("обновить её может только владелец «%1»").arg(server.address().user)),
        qPrintable(error));
    QVERIFY(error.contains(bookkeeper.user));
    ServerAdmin admin(server.address().database);
    QCOMPARE(admin.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), kFirstSchemaVersion);
    QVERIFY(!admin.value(QStringLiteral("SELECT to_regclass('settings') IS NOT NULL")).toBool());
    // The owner's start upgrades it; the bookkeeper works on it then.
    QVERIFY(server.open()->schemaVersion() == currentSchemaVersion());
    // The order matters: the same login was refused above and gets in only because the line before
    // has brought the schema up to date.
    QVERIFY(server.open(bookkeeper));
}

void TestServerStore::twoWritersNeverShareANumber() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server;
    const ServerAddress& a = server.address();
    // Enough orders for the two writers to overlap many times; a few could be over in one process
    // before the other had begun.
    const int each = 1000;
    QList<std::shared_ptr<QProcess>> children;
    for (int i = 0; i < 2; ++i) {
        // Separate processes give real simultaneous writers, each with its own connection.
        // QProcess cannot be copied, so the list holds shared pointers.
        auto child = std::make_shared<QProcess>();
        // Standard error goes straight to the test's own output, which leaves standard output free
        // for the "ready" line read below.
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QStringLiteral(TARVENA_SERVER_CHILD),
                     {QStringLiteral("add-orders"), QString::number(each), a.host, QString::number(a.port),
                      a.database, a.user});
        QVERIFY(child->waitForStarted());
        children << child;
    }
    // Both connected, then both go at once.
    for (const auto& child : children) {
        QVERIFY(child->waitForReadyRead(60000));
        QCOMPARE(child->readLine().trimmed(), QByteArray("ready"));
    }
    // The start signal is sent only after both have reported. Sent one at a time as each became
    // ready, it could let the first finish its orders while the second was still connecting.
    for (const auto& child : children) {
        child->write("go\n");
        QVERIFY(child->waitForBytesWritten());
    }
    for (const auto& child : children) {
        QVERIFY(child->waitForFinished(300000));
        QCOMPARE(child->exitCode(), 0);
    }
    ServerAdmin admin(a.database);
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM journal_platej")).toInt(), 2 * each);
    // Together the four checks leave no room for a duplicate or a gap: 2000 rows with 2000
    // different numbers, the least 1 and the greatest 2000, are exactly the numbers 1 to 2000.
    QCOMPARE(admin.value(QStringLiteral("SELECT count(DISTINCT id_journal) FROM journal_platej")).toInt(),
             2 * each);
    QCOMPARE(admin.value(QStringLiteral("SELECT min(id_journal) FROM journal_platej")).toInt(), 1);
    QCOMPARE(admin.value(QStringLiteral("SELECT max(id_journal) FROM journal_platej")).toInt(), 2 * each);
    // The counter holds the next number to issue, not the last one issued, so after 2000 orders it
    // stands at 2001.
    QCOMPARE(admin.value(QStringLiteral("SELECT id_journal FROM amount_plat WHERE id_year = '2026'")).toInt(),
             2 * each + 1);
    // The year's counter was made once, though both wanted it at the same moment.
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM amount_plat")).toInt(), 1);
    // The book keys issued along the way.
    QCOMPARE(admin.value(QStringLiteral("SELECT count(DISTINCT id_taxpayer) FROM taxpayer")).toInt(),
             2 * each / 10);
    QCOMPARE(admin.value(QStringLiteral("SELECT max(id_taxpayer) FROM taxpayer")).toInt(), 2 * each / 10);
}

void TestServerStore::loginsWriteByTheirRole_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("writes");
    QTest::newRow("bookkeeper") << QString::fromLatin1(kBookkeeperRole) << true;
    QTest::newRow("reader") << QString::fromLatin1(kReaderRole) << false;
}

void TestServerStore::loginsWriteByTheirRole() {
    TARVENA_NEEDS_TEST_SERVER();
    QFETCH(QString, role);
    QFETCH(bool, writes);
    // A refused write leaves no statement behind on the server that the
    // driver could not free.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Unable to free statement")));
    ServerDatabase server;
    const ServerAddress login = server.login(role.toLatin1().constData());
    std::unique_ptr<Store> store = server.open(login);
    QCOMPARE(store->readOnly(), !writes);
    if (!writes)
        QCOMPARE(store->readOnlyReason(),
                 QStringLiteral("вы вошли на сервер как «%1» с правом только на чтение").arg(login.user));
    // The small books' counters stand at their standard entries.
    const int counters =
        ServerAdmin(server.address().database).value(QStringLiteral("SELECT sum(id) FROM amount")).toInt();
    QStringList failures;
    const auto attempt = [&](const std::function<void()>& write) {
        try {
            write();
        } catch (const Error& e) {
            failures << e.text();
        }
    };
    attempt([&] {
        store->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                                QStringLiteral("id_taxpayer"),
                                {{QStringLiteral("name"), QStringLiteral("ООО Ромашка")}});
    });
    attempt([&] { store->insertJournalNext(QStringLiteral("2026"), order()); });
    attempt([&] {
        store->updateWhere(QStringLiteral("amount"), QString(), QVariant(), {{QStringLiteral("id"), 5}});
    });
    attempt([&] { store->remove(QStringLiteral("nal_period"), 1); });
    ServerAdmin admin(server.address().database);
    if (writes) {
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM journal_platej")).toInt(), 1);
        return;
    }
    QCOMPARE(failures.size(), 4);
    for (const QString& text : failures)
        QVERIFY2(text.contains(QStringLiteral("сервер не дал вашему входу права на это действие")),
                 qPrintable(text));
    // Nothing changed.
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM taxpayer")).toInt(), 0);
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM journal_platej")).toInt(), 0);
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM amount_plat")).toInt(), 0);
    QCOMPARE(admin.value(QStringLiteral("SELECT sum(id) FROM amount")).toInt(), counters);
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM nal_period")).toInt(), 4);
    // Reading goes on.
    QCOMPARE(store->count(QStringLiteral("amount")), 10);
}

// One statement serves several actions (the year's counter moved alone, or
// by a new order): the server's refusal names the action of that call.
void TestServerStore::aRefusalNamesTheActionOfItsCall() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server;
    // The row is put in by the administrator, since a reader could not make it. With it there,
    // setYearCounter has a row to change, and it is that change the server refuses.
    ServerAdmin(server.address().database)
        .run(QStringLiteral("INSERT INTO amount_plat (id_year, id_journal) VALUES (?, ?)"),
             {QStringLiteral("2026"), 5});
    std::unique_ptr<Store> store = server.open(server.login(kReaderRole));
    // Returns the code with the summary, or "written" if the call went through. In that case the
    // comparison below fails and shows the word, so a write that was wrongly allowed is seen at
    // once.
    const auto refusal = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const sql::EngineError& e) {
            return e.sqlState() + QLatin1Char(' ') + e.summary();
        }
        return QStringLiteral("written");
    };
    // 42501 is PostgreSQL's code for insufficient privilege. The summary after it names the action
    // and the table, and these differ between the two expected texts.
    const QString counter =
        QStringLiteral("42501 Ошибка базы данных: изменение записи (счетчики номеров платежных поручений).");
    const QString added = QStringLiteral(
        "42501 Ошибка базы данных: добавление платежного поручения (журнал платежных поручений).");
    const QString year = QStringLiteral("2026");
    // The order of the three calls is the point: the counter alone, an order that moves it, the
    // counter alone again. An action remembered from the first use of the shared statement would
    // give the second call the wrong text, and one overwritten by the second would spoil the
    // third.
    QString text = refusal([&] { store->setYearCounter(year, 6); });
    QVERIFY2(text.startsWith(counter), qPrintable(text));
    text = refusal([&] { store->insertJournal(year, 7, order()); });
    QVERIFY2(text.startsWith(added), qPrintable(text));
    text = refusal([&] { store->setYearCounter(year, 8); });
    QVERIFY2(text.startsWith(counter), qPrintable(text));
    QCOMPARE(store->yearCounter(year), 5);
    QCOMPARE(store->count(QStringLiteral("journal_platej")), 0);
}

// However a save ends (nothing sent in it, refused before its first
// statement or after its writes, only reads), no transaction stays open on
// the server, and the next save is committed for everyone to see.
void TestServerStore::aSaveLeavesNoTransactionOpen_data() {
    // The test looks for words in the body, so "write, throw" does both things while "throw" fails
    // before anything is sent.
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("fails");
    QTest::newRow("nothing sent") << "empty" << false;
    QTest::newRow("refused before any statement") << "throw" << true;
    QTest::newRow("refused after its writes") << "write, throw" << true;
    QTest::newRow("the row to delete is gone") << "remove missing" << true;
    QTest::newRow("only reads") << "read" << false;
}

void TestServerStore::aSaveLeavesNoTransactionOpen() {
    TARVENA_NEEDS_TEST_SERVER();
    QFETCH(QString, body);
    QFETCH(bool, fails);
    ServerDatabase server;
    std::unique_ptr<Store> store = server.open();
    // A second connection, which sees only what is committed, and which does not carry the
    // application name that sessions() looks for.
    ServerAdmin admin(server.address().database);
    const auto sessions = [&] {
        // The states of all the store's sessions are joined with commas, so "idle" as the whole
        // answer means one session and no transaction. An open one would read "idle in
        // transaction", a second session "idle,idle".
        return admin
            .value(QStringLiteral("SELECT string_agg(state, ',') FROM pg_stat_activity WHERE datname = ? AND "
                                  "application_name = 'tarvena'"),
                   {server.address().database})
            .toString();
    };
    const auto addTaxpayer = [&](const QString& name) {
        return store->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                                       QStringLiteral("id_taxpayer"), {{QStringLiteral("name"), name}});
    };
    bool failed = false;
    try {
        store->transaction([&] {
            if (body.contains(QLatin1String("write")))
                addTaxpayer(QStringLiteral("ООО Отменённое"));
            if (body == QLatin1String("read")) {
                QCOMPARE(store->count(QStringLiteral("taxpayer")), 0);
                QVERIFY(!store->find(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), 1));
            }
            // No row has this number. remove() reports that as an error, which has to roll the
            // save back like any other.
            if (body == QLatin1String("remove missing"))
                store->remove(QStringLiteral("taxpayer"), 12345);
            if (body.contains(QLatin1String("throw")))
                throw Error(QStringLiteral("отменено"));
        });
    } catch (const Error&) {
        failed = true;
    }
    QCOMPARE(failed, fails);
    QCOMPARE(sessions(), QStringLiteral("idle"));
    // A read outside a save may need a transaction on the server too, so the state is looked at
    // again after it.
    QCOMPARE(store->count(QStringLiteral("taxpayer")), 0);
    QCOMPARE(sessions(), QStringLiteral("idle"));
    // The key is 1 in every case, also after "write, throw" had taken it once: the counter moves
    // in the same transaction as the row and goes back with it.
    QCOMPARE(addTaxpayer(QStringLiteral("ООО Сохранённое")), 1);
    QCOMPARE(sessions(), QStringLiteral("idle"));
    QCOMPARE(admin.value(QStringLiteral("SELECT string_agg(trim(name), ',') FROM taxpayer")).toString(),
             QStringLiteral("ООО Сохранённое"));
}

void TestServerStore::othersChangesArrive() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server;
    std::unique_ptr<Store> mine = server.open();
    std::unique_ptr<Store> theirs = server.open();
    BrowseCursor cursor(*mine, BrowseCursor::Source::Table, QStringLiteral("taxpayer"));
    cursor.setColumns({{QStringLiteral("НАЛОГОПЛАТЕЛЬЩИК"), 100, QStringLiteral("name"), false}});
    cursor.open();
    QCOMPARE(cursor.count(), 0);
    // Both spies are set before the other store writes, or its notification could go unrecorded.
    QSignalSpy changed(mine.get(), &Store::changed);
    QSignalSpy elsewhere(mine.get(), &Store::changedElsewhere);

    theirs->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                             QStringLiteral("id_taxpayer"),
                             {{QStringLiteral("name"), QStringLiteral("ООО Чужое")}});
    QTRY_VERIFY(elsewhere.contains(QVariantList{QStringLiteral("taxpayer")}));
    // Can be read at once, because the server delivers a notification only after the transaction
    // that sent it has committed.
    const std::optional<Record> added =
        mine->find(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), 1);
    QVERIFY(added);
    // Another's change reaches the same signal as the store's own, with the table, the kind of
    // change and the row's number. Windows need only listen to changed; changedElsewhere tells in
    // addition that somebody else made it.
    QVERIFY(changed.contains(QVariantList{QStringLiteral("taxpayer"),
                                          QVariant::fromValue(Store::Change::Inserted), added->rowid()}));
    // The window shows it, as a row of its own would.
    QCOMPARE(cursor.count(), 1);
    QCOMPARE(cursor.current()->trimmed(QStringLiteral("name")), QStringLiteral("ООО Чужое"));

    // An edit arrives too; the store's own writes are not told as another's.
    theirs->update(QStringLiteral("taxpayer"), added->rowid(),
                   {{QStringLiteral("name"), QStringLiteral("ООО Новое")}});
    // Asks for what the cursor shows, not for the stored row, so it passes only once the cursor
    // has replaced the values it held.
    QTRY_COMPARE(cursor.data(cursor.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("ООО Новое"));
    elsewhere.clear();
    // The store's own write goes first and the other's after it. When the second has arrived, a
    // notification of the first would have arrived too, so its absence can be checked without
    // waiting a fixed time.
    mine->insert(QStringLiteral("nal_period"), {{QStringLiteral("name"), QStringLiteral("ПГ")}});
    theirs->insert(QStringLiteral("vidplat"), {{QStringLiteral("name_vidplat"), QStringLiteral("ПОЧТОЙ")}});
    QTRY_VERIFY(elsewhere.contains(QVariantList{QStringLiteral("vidplat")}));
    QVERIFY(!elsewhere.contains(QVariantList{QStringLiteral("nal_period")}));

    // A save rolled back tells nobody; the notes come in the order of the commits.
    elsewhere.clear();
    try {
        theirs->transaction([&] {
            theirs->insert(QStringLiteral("bank"), {{QStringLiteral("name_bank"), QStringLiteral("Банк")}});
            throw Error(QStringLiteral("отменено"));
        });
    } catch (const Error&) {
    }
    // Sent only as a marker: once this later insert is told, one from the save rolled back before
    // it would have been told as well.
    theirs->insert(QStringLiteral("ocher_pl"), {{QStringLiteral("name_ocher"), QStringLiteral("Пятая")}});
    QTRY_VERIFY(elsewhere.contains(QVariantList{QStringLiteral("ocher_pl")}));
    QVERIFY(!elsewhere.contains(QVariantList{QStringLiteral("bank")}));

    // Many rows at once are told as the table changed as a whole, to be read again.
    changed.clear();
    // Each insert here is a save of its own, so each is told with its row's number. The same 70 in
    // one transaction pass the limit for telling rows singly and come as one signal with the
    // number 0.
    for (int i = 0; i < 70; ++i)
        theirs->insert(QStringLiteral("vid_oper"), {{QStringLiteral("vid_oper"), QStringLiteral("Вид")}});
    theirs->transaction([&] {
        for (int i = 0; i < 70; ++i)
            theirs->insert(QStringLiteral("nal_period"), {{QStringLiteral("name"), QStringLiteral("ГД")}});
    });
    // This save was committed last, so when it has arrived the 70 single ones have too and can be
    // counted without further waiting.
    QTRY_VERIFY(changed.contains(
        QVariantList{QStringLiteral("nal_period"), QVariant::fromValue(Store::Change::Reread), qint64(0)}));
    int oneByOne = 0;
    for (const QVariantList& signal : std::as_const(changed)) {
        QVERIFY(signal[0] != QStringLiteral("nal_period") || signal[2].toLongLong() == 0);
        if (signal[0] == QStringLiteral("vid_oper") && signal[2].toLongLong() > 0)
            ++oneByOne;
    }
    QCOMPARE(oneByOne, 70);
}

void TestServerStore::manyChangesAtOnceArrive_data() {
    QTest::addColumn<QString>("save");
    QTest::addColumn<Store::Change>("told");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("last");
    // The counts start from the 4 supplied periods and the 70 rows the test makes first: 144 after
    // 70 more, 4 after deleting those made, 74 when only values change. The last name shows
    // whether the window holds the new rows, is back at the last supplied one or shows the new
    // values.
    QTest::newRow("rows added") << "insert" << Store::Change::Reread << 4 + 70 + 70 << "НВ";
    QTest::newRow("rows deleted") << "remove" << Store::Change::Reread << 4 << "ГД";
    QTest::newRow("values changed") << "update" << Store::Change::Updated << 4 + 70 << "ИЗ";
}

// A save that changes more rows of a table than are told one by one reaches
// the other user's window with the rows as they now are: rows added or gone
// are read again, not taken for the same rows with new values.
void TestServerStore::manyChangesAtOnceArrive() {
    TARVENA_NEEDS_TEST_SERVER();
    QFETCH(QString, save);
    QFETCH(Store::Change, told);
    QFETCH(int, rows);
    QFETCH(QString, last);
    ServerDatabase server;
    std::unique_ptr<Store> mine = server.open();
    std::unique_ptr<Store> theirs = server.open();
    QList<qint64> made;
    // Made before the spy is set, so the store's own signals do not count among those checked
    // below. The numbers are kept for the cases that delete or change these very rows.
    for (int i = 0; i < 70; ++i)
        made << mine->insert(QStringLiteral("nal_period"), {{QStringLiteral("name"), QStringLiteral("ПР")}});
    BrowseCursor cursor(*mine, BrowseCursor::Source::Table, QStringLiteral("nal_period"));
    cursor.setColumns({{QStringLiteral("ПЕРИОД"), 100, QStringLiteral("name"), false}});
    cursor.open();
    QCOMPARE(cursor.count(), 4 + 70);
    // Row 1 is the second supplied period, which none of the three cases touches, so its record
    // must still be the current one afterwards.
    cursor.setCurrentRow(1);
    const qint64 kept = cursor.current()->rowid();
    QSignalSpy changed(mine.get(), &Store::changed);

    theirs->transaction([&] {
        if (save == QLatin1String("insert")) {
            for (int i = 0; i < 70; ++i)
                theirs->insert(QStringLiteral("nal_period"),
                               {{QStringLiteral("name"), QStringLiteral("НВ")}});
        } else if (save == QLatin1String("remove")) {
            for (const qint64 rowid : std::as_const(made))
                theirs->remove(QStringLiteral("nal_period"), rowid);
        } else {
            for (const qint64 rowid : std::as_const(made))
                theirs->update(QStringLiteral("nal_period"), rowid,
                               {{QStringLiteral("name"), QStringLiteral("ИЗ")}});
        }
    });
    // The number 0 stands for the table as a whole, since no row has it. The kind of change tells
    // a window whether its list of rows still holds or has to be read again.
    const QVariantList whole{QStringLiteral("nal_period"), QVariant::fromValue(told), qint64(0)};
    QTRY_VERIFY(changed.contains(whole));
    // Exactly one signal for the whole save; one for each of the 70 rows besides would make the
    // window do the work over and over.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(cursor.count(), rows);
    QCOMPARE(cursor.recordAt(rows - 1).trimmed(QStringLiteral("name")), last);
    QCOMPARE(cursor.data(cursor.index(rows - 1, 0), Qt::DisplayRole).toString(), last);
    // The current row stays on its record.
    QCOMPARE(cursor.current()->rowid(), kept);
}

// The second of two editors saving the version both read is told, with the
// first one's row; a row deleted meanwhile is not made again; rows a mass
// write leaves as they were keep their versions.
void TestServerStore::twoEditorsOfOneRecord() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server;
    std::unique_ptr<Store> first = server.open();
    std::unique_ptr<Store> second = server.open();
    first->insertWithNewKey(
        QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"),
        {{QStringLiteral("name"), QStringLiteral("ООО Ромашка")}, {QStringLiteral("mark"), "*"}});
    first->insertWithNewKey(
        QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"),
        {{QStringLiteral("name"), QStringLiteral("ИП Иванов")}, {QStringLiteral("mark"), ""}});
    // Read before the first editor saves, so this copy keeps version 0 while the stored row moves
    // on.
    const Record read = *second->find(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), 1);
    QCOMPARE(read.rowVersion(), 0);
    QVERIFY(!second->columns(QStringLiteral("taxpayer")).contains(QStringLiteral("row_version")));

    // The last argument is the version the editor read. It still matches the stored 0, so the row
    // is written and its version becomes 1.
    first->update(QStringLiteral("taxpayer"), read.rowid(),
                  {{QStringLiteral("name"), QStringLiteral("ООО Луч")}}, read.rowVersion());
    try {
        // The second editor changes another column and is refused all the same, since 0 no longer
        // matches the stored 1. Versions are kept for the row, not for each column.
        second->update(QStringLiteral("taxpayer"), read.rowid(),
                       {{QStringLiteral("inn"), QStringLiteral("1")}}, read.rowVersion());
        QFAIL("the older version was written over");
    } catch (const RecordChangedError& e) {
        // The exception carries the row as it is stored now, so the caller can show the first
        // editor's values without another read.
        QCOMPARE(e.stored().trimmed(QStringLiteral("name")), QStringLiteral("ООО Луч"));
        QCOMPARE(e.stored().rowVersion(), 1);
    }
    QCOMPARE(first->findRow(QStringLiteral("taxpayer"), read.rowid())->trimmed(QStringLiteral("inn")),
             QString());

    // The default mark moved: only the rows whose mark changes are written.
    const qint64 other = second->find(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), 2)->rowid();
    second->updateWhere(QStringLiteral("taxpayer"), QString(), QVariant(),
                        {{QStringLiteral("mark"), QString()}});
    // The first row's mark was "*" and becomes empty, so its version goes from 1 to 2. The other's
    // was empty already, so it keeps 0, and someone editing it is not stopped by a change that was
    // none.
    QCOMPARE(first->findRow(QStringLiteral("taxpayer"), read.rowid())->rowVersion(), 2);
    QCOMPARE(first->findRow(QStringLiteral("taxpayer"), other)->rowVersion(), 0);

    first->remove(QStringLiteral("taxpayer"), other);
    // 0 is the version this row had when it was deleted, so the error can only come from the
    // missing row. It has a type of its own because there is no stored row to show.
    QVERIFY_THROWS_EXCEPTION(RecordGoneError,
                             second->update(QStringLiteral("taxpayer"), other,
                                            {{QStringLiteral("name"), QStringLiteral("ИП Петров")}}, 0));
    QCOMPARE(first->count(QStringLiteral("taxpayer")), 1);
}

// The locks of the reference checks are the server's table locks, held by
// the transaction that takes them.
void TestServerStore::referenceChecksHoldTheirTables() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server;
    std::unique_ptr<Store> store = server.open();
    ServerAdmin admin(server.address().database);
    // Counts the granted locks of one mode on a table, whichever session holds them. The admin
    // session must be connected to this database, since pg_class lists only the tables of its own.
    const auto held = [&](const char* table, const char* mode) {
        return admin
            .value(
                QStringLiteral("SELECT count(*) FROM pg_locks AS l JOIN pg_class AS c ON c.oid = l.relation "
                               "WHERE c.relname = ? AND l.mode = ? AND l.granted"),
                {QLatin1String(table), QLatin1String(mode)})
            .toInt();
    };
    // ShareRowExclusiveLock conflicts with itself and with the RowExclusiveLock that any insert,
    // update or delete takes. Others can go on reading these tables, but their writes wait until
    // this transaction ends, so what the check found stays true up to the commit.
    store->transaction([&] {
        store->lockTables(
            {QStringLiteral("journal_platej"), QStringLiteral("nalog"), QStringLiteral("taxpayer")},
            Store::TableLock::Referred);
        QCOMPARE(held("taxpayer", "ShareRowExclusiveLock"), 1);
        QCOMPARE(held("nalog", "ShareRowExclusiveLock"), 1);
        QCOMPARE(held("journal_platej", "ShareRowExclusiveLock"), 1);
        // A table not in the list stays free, so saves that do not concern the check are not held
        // up.
        QCOMPARE(held("rasschet", "ShareRowExclusiveLock"), 0);
    });
    QCOMPARE(held("taxpayer", "ShareRowExclusiveLock"), 0);
    store->transaction([&] {
        // The weaker lock does not conflict with itself, so several saves that refer to other
        // tables can run side by side. It does conflict with the Referred lock above, and so one
        // kind of check waits for the other.
        store->lockTables({QStringLiteral("journal_platej")}, Store::TableLock::Referring);
        QCOMPARE(held("journal_platej", "RowExclusiveLock"), 1);
    });
    QCOMPARE(held("journal_platej", "RowExclusiveLock"), 0);
}

void TestServerStore::twoMassPrintsNeverShareAnOrder() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server;
    std::unique_ptr<Store> first = server.open();
    std::unique_ptr<Store> second = server.open();
    // Odd i goes to taxpayer 1 and even i to taxpayer 2, so each has five of the ten orders.
    for (int i = 0; i < 10; ++i)
        first->insertJournalNext(QStringLiteral("2026"), order(i % 2 ? 1 : 2));
    JournalFilter payerOne;
    FilterClause clause;
    clause.comparisons << FilterComparison{FilterComparison::Column::IdTaxpayer, FilterComparison::Op::Equal,
                                           1};
    payerOne.add(clause);
    // An order counts as unprinted while data_print is null; setting the date is what takes it out
    // of later claims.
    const auto stamp = [](Store& store, const QVector<qint64>& rows) {
        for (qint64 rowid : rows)
            store.update(QStringLiteral("journal_platej"), rowid,
                         {{QStringLiteral("data_print"), QDate(2026, 3, 16)}});
    };
    QVector<qint64> printedFirst;
    QVector<qint64> printedSecond;
    QVector<qint64> printedMeanwhile;
    // The first prints one taxpayer's orders; while it holds them the second
    // takes everything not yet printed, and a third try finds nothing left.
    first->claimUnprinted(payerOne, [&](const QVector<qint64>& rows) {
        printedFirst = rows;
        // This runs inside the first claim, on the same thread. The second store must pass over
        // the orders held there: if it waited for them the test would hang, because the first
        // claim ends only when this call returns.
        second->claimUnprinted({}, [&](const QVector<qint64>& others) {
            printedSecond = others;
            stamp(*second, others);
        });
        // Five orders are held by the first store and the other five are stamped, so nothing is
        // left to claim.
        second->claimUnprinted({}, [&](const QVector<qint64>& others) { printedMeanwhile = others; });
        stamp(*first, rows);
    });
    QCOMPARE(printedFirst.size(), 5);
    QCOMPARE(printedSecond.size(), 5);
    QVERIFY(printedMeanwhile.isEmpty());
    // Five and five give ten different rows only if no order is in both lists.
    std::set<qint64> all(printedFirst.cbegin(), printedFirst.cend());
    all.insert(printedSecond.cbegin(), printedSecond.cend());
    QCOMPARE(all.size(), size_t(10));
    QVERIFY(first->unprintedJournalRows({}).isEmpty());
    // A print given up frees its orders.
    ServerAdmin(server.address().database).run(QStringLiteral("UPDATE journal_platej SET data_print = NULL"));
    // The error thrown inside the claim reaches the caller and ends the claim with it, with
    // nothing stamped.
    try {
        first->claimUnprinted({}, [&](const QVector<qint64>& rows) {
            QCOMPARE(rows.size(), 10);
            throw Error(QStringLiteral("печать отменена"));
        });
    } catch (const Error&) {
    }
    QCOMPARE(second->unprintedJournalRows({}).size(), 10);
    // Asking for the unprinted rows does not show whether they are free. Claiming them does:
    // orders still held by the first store would be passed over, and fewer than ten would come.
    second->claimUnprinted({}, [&](const QVector<qint64>& rows) { QCOMPARE(rows.size(), 10); });
}

void TestServerStore::lostConnectionLosesNothingAndReconnects() {
    TARVENA_NEEDS_TEST_SERVER();
    ServerDatabase server;
    std::unique_ptr<Store> store = server.open();
    QSignalSpy changed(store.get(), &Store::changed);
    // Ends only the sessions with the program's application name on this database, so the
    // administrator's own connection is left alone. Without the wait the next call could still
    // find the old session alive, and the test would depend on timing.
    const auto dropConnection = [&] {
        // Waits until the sessions are gone.
        ServerAdmin().run(
            QStringLiteral("SELECT pg_terminate_backend(pid, 60000) FROM pg_stat_activity WHERE "
                           "datname = ? AND application_name = 'tarvena'"),
            {server.address().database});
    };
    try {
        store->transaction([&] {
            store->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                                    QStringLiteral("id_taxpayer"),
                                    {{QStringLiteral("name"), QStringLiteral("ООО Первое")}});
            dropConnection(); // the server ends the session in the middle of the save
            // Finds the connection gone. The store must not reconnect and carry on here: the
            // taxpayer added before went with the old session, and the order alone would be saved
            // as half of the work.
            store->insertJournalNext(QStringLiteral("2026"), order());
        });
        QFAIL("saved without a connection");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains(QStringLiteral("нет связи с сервером базы данных, запись не сохранена")),
                 qPrintable(e.text()));
    }
    // The taxpayer was inserted without an error, yet nothing was told: changes are announced only
    // once the save is committed.
    QVERIFY(changed.isEmpty());
    // The next call connects again; nothing of the save is there.
    QCOMPARE(store->count(QStringLiteral("taxpayer")), 0);
    QCOMPARE(store->count(QStringLiteral("journal_platej")), 0);
    // The key issued in the lost save has gone back as well, so the next one is 1 again and no
    // number is skipped.
    QCOMPARE(store->find(QStringLiteral("amount"), QStringLiteral("table_name"), QStringLiteral("TAXPAYER"))
                 ->integer(QStringLiteral("id")),
             0);
    // And saving works again, the others' notifications too.
    QCOMPARE(store->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                                     QStringLiteral("id_taxpayer"),
                                     {{QStringLiteral("name"), QStringLiteral("ООО Второе")}}),
             1);
    QCOMPARE(store->insertJournalNext(QStringLiteral("2026"), order()).number, 1);
    // A connection lost between calls: the next save and the next read
    // connect again at once.
    dropConnection();
    // No save was under way when the connection went, so nothing can be half done and connecting
    // again needs no error. The key is 2 because the taxpayer before it was committed.
    QCOMPARE(store->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                                     QStringLiteral("id_taxpayer"),
                                     {{QStringLiteral("name"), QStringLiteral("ООО Третье")}}),
             2);
    dropConnection();
    // Here the first thing to meet the lost connection is a read, which takes another path than a
    // save.
    BrowseCursor cursor(*store, BrowseCursor::Source::Table, QStringLiteral("journal_platej"));
    cursor.open();
    QCOMPARE(cursor.count(), 1);
    std::unique_ptr<Store> other = server.open();
    // PostgreSQL keeps a LISTEN with the session that made it, so after reconnecting the store has
    // to subscribe again. Without that, reads and saves would work while others' changes silently
    // stopped arriving, which only this part would reveal.
    QSignalSpy elsewhere(store.get(), &Store::changedElsewhere);
    other->insertJournalNext(QStringLiteral("2026"), order());
    QTRY_VERIFY(!elsewhere.isEmpty());
    QTRY_COMPARE(cursor.count(), 2);
}

// The class is declared in this source file, so the code moc makes for it is included below;
// without it the slots could not be found and the program would not link.
QTEST_MAIN(TestServerStore)
#include "test_server_store.moc"
