#include "core/error.h"
#include "core/formats.h"
#include "data/record_errors.h"
#include "data/server_setup.h"
#include "data/store.h"
#include "tests/fixtures/failing_disk.h"
#include "tests/fixtures/test_database.h"
#include "tests/fixtures/unwritable_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <future>
#include <optional>
#include <sqlite3.h>

using namespace tarvena;
using tarvena::test::FailingDisk;
using tarvena::test::JournalRow;
using tarvena::test::TestDatabase;
using tarvena::test::UnwritableFolder;

namespace {

// Gives empty bytes when the path cannot be opened, so a missing file, a folder and an empty file
// look alike here. Tests that must tell them apart compare the folder's listing as well.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sorted by name so that two listings compare as plain lists. Hidden entries are included, and a
// log or index file left beside the database shows up as an extra name.
QStringList listing(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Reads the last issued key kept for a token in the amount table. The row must exist, because the
// search result is used without a check; missingCounterRow, which removes one, asks hasCounter
// instead.
int counter(Store& store, const QString& token) {
    return store.find(QStringLiteral("amount"), QStringLiteral("table_name"), token)
        ->integer(QStringLiteral("id"));
}

// The database file of a folder of its own, as the program leaves it when
// it closes: in write-ahead log mode, the log folded into the file and gone.
// A row of its own shows that what is read is that file.
QString closedDatabaseIn(const QTemporaryDir& dir) {
    // An empty result means that a step failed, and callers check for it before going on.
    const QString path = dir.filePath(QStringLiteral("db_plat.dbc"));
    // QFile::copy carries the source's permissions over, so a supplied file that is read-only
    // would give a copy that cannot be written. Owner read and write are set for that reason.
    if (!QFile::copy(QStringLiteral(TARVENA_SUPPLIED_DB), path) ||
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        return {};
    QString error;
    std::unique_ptr<Store> store = Store::open(path, &error);
    if (!store)
        return {};
    // The store is destroyed when the function returns, so the caller receives a file whose last
    // connection has already closed. Callers look for this name to prove which file was read.
    store->insert(QStringLiteral("vidplat"), {{QStringLiteral("name_vidplat"), QStringLiteral("ПОЧТОЙ")}});
    return path;
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void suppliedDatabaseContents();
    void embeddedDatabaseLoadsNoServerClient();
    void searchesTogetherPastTheKeptOnes();
    void openFails_data();
    void openFails();
    void openPathNeedingEncoding();
    void widths_data();
    void widths();
    void declaredWidths_data();
    void declaredWidths();
    void paddedTrimmedTexts();
    void namesIgnoreCase();
    void unknownNamesAreRefused();
    void lookupsAndWalks();
    void blankValue();
    void missingCounterRow();
    void newKeysAdvanceTheCounter();
    void keyIssuedPastRowsPutInBehindTheCounter_data();
    void keyIssuedPastRowsPutInBehindTheCounter();
    void failedInsertLeavesCounterAlone();
    void keptStatementsServeEveryCall();
    void textLongerThanItsColumnIsRefused_data();
    void textLongerThanItsColumnIsRefused();
    void engineFailuresAreToldInRussian_data();
    void engineFailuresAreToldInRussian();
    void readOnlyIsKnownWhenOpened();
    void opensReadOnlyFromAFolderThatCannotBeWritten_data();
    void opensReadOnlyFromAFolderThatCannotBeWritten();
    void refusesClearlyWhenTheLogsChangesCannotBeRead();
    void diskFailuresInWords_data();
    void diskFailuresInWords();
    void fileReplacedWhileOpenRefusesWrites_data();
    void fileReplacedWhileOpenRefusesWrites();
    void yearCounters();
    void journalRowAdvancesItsYear();
    void failedJournalInsertLeavesCounterAlone();
    void amountRoundTrip_data();
    void amountRoundTrip();
    void dates_data();
    void dates();
    void writesOfMissingRowsFail();
    void changesAreAnnouncedAfterCommit();
    void storeOpenedOnAWorkerServesTheThreadItIsHandedTo();
    void eachTestHasADatabaseOfItsOwn();
};

void TestStore::suppliedDatabaseContents() {
    TestDatabase db(TestDatabase::SmallBooks::AsSupplied);
    QStringList counters;
    for (const Record& r : db.store().walk(QStringLiteral("amount")))
        counters << r.trimmed(QStringLiteral("TABLE_NAME")) + QLatin1Char('=') +
                        QString::number(r.integer(QStringLiteral("id")));
    // The small books' counters stand at the keys of their standard entries.
    QCOMPARE(counters, QStringList({"JOURNAL=0", "TAXPAYER=0", "NALOG=0", "BANK=0", "BANK_POLUCH=0",
                                    "POLUCH=0", "RASSCHET=0", "VID_OPER=1", "OCHER_PL=5", "VIDPLAT=2"}));
    const auto rows = [&](const QString& table, const QStringList& columns) {
        QStringList result;
        for (const Record& r : db.store().walk(table)) {
            QStringList values;
            for (const QString& column : columns)
                values << r.trimmed(column);
            result << values.join(QLatin1Char('|'));
        }
        return result;
    };
    QCOMPARE(rows(QStringLiteral("vid_oper"), {"id_vid", "cod_vid_oper", "vid_oper", "mark"}),
             QStringList({"1|01|Платежное поручение|*"}));
    QCOMPARE(
        rows(QStringLiteral("ocher_pl"), {"id_ocher", "cod_ocher_pl", "name_ocher", "mark"}),
        QStringList({"1|1|Вред жизни, алименты|", "2|2|Выходные пособия|", "3|3|Зарплата, взыскание налогов|",
                     "4|4|Прочие взыскания|", "5|5|Налоги и др. платежи|*"}));
    QCOMPARE(rows(QStringLiteral("vidplat"), {"id_vidplat", "name_vidplat", "mark"}),
             QStringList({"1|Электронно|*", "2|Срочно|"}));
    QStringList periods;
    for (const Record& r : db.store().walk(QStringLiteral("nal_period")))
        periods << r.text(QStringLiteral("name"));
    QCOMPARE(periods, QStringList({"МС", "КВ", "ПЛ", "ГД"}));
    QCOMPARE(db.store().count(QStringLiteral("amount_plat")), 0);
    QCOMPARE(db.store().count(QStringLiteral("journal_platej")), 0);
}

// The kind selects what is put at the path before opening, and the cause is a fragment the message
// must contain.
void TestStore::openFails_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing file") << "missing"
                                  << "файла нет";
    QTest::newRow("text file") << "text"
                               << "не является базой данных";
    // SQLite accepts a file of zero length as a valid empty database, so this case passes the
    // engine and has to be caught by looking at the contents. That is why its cause differs from
    // that of the text file.
    QTest::newRow("empty file") << "empty"
                                << "это не база данных программы";
    QTest::newRow("database of another program") << "foreign"
                                                 << "это не база данных программы";
    QTest::newRow("directory") << "directory"
                               << "на месте файла стоит папка";
    // A link whose target does not exist must be reported like a missing file, and opening must
    // not create the target.
    QTest::newRow("link to nothing") << "dangling link"
                                     << "файла нет";
}

// A failed opening must leave no trace. The file's bytes and the folder's listing are taken before
// the attempt and compared after it, which matters most for the missing file, since SQLite by
// default creates what it cannot find.
void TestStore::openFails() {
    TARVENA_EMBEDDED_ONLY();
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("db_plat.dbc"));
    if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
        // For the empty kind, opening for writing is enough: it creates the file and nothing is
        // put in it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The line has 24 bytes, so 200 of them make 4800, well past SQLite's 100-byte header. The
        // engine therefore has a full header to reject.
        if (kind == QLatin1String("text"))
            file.write(QByteArray("This is not a database.\n").repeated(200));
    } else if (kind == QLatin1String("foreign")) {
        {
            // The connection and its query live in an inner block because removeDatabase must run
            // after the last object using the connection is gone. Otherwise Qt warns that the
            // connection is still in use.
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE notes (text CHAR(10))")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO notes VALUES ('x')")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("db_plat.dbc")));
    } else if (kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.dbc")), path));
    }
    // For a missing file, a folder and a dangling link this is empty, and the listing taken next
    // carries the check for them.
    const QByteArray before = readAll(path);
    const QStringList filesBefore = listing(dir.path());

    QString error;
    const std::unique_ptr<Store> store = Store::open(path, &error);
    QVERIFY(!store);
    // The message has to show the path in the platform's own form, with its native separators, as
    // the user would recognise it.
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QVERIFY2(error.contains(cause), qPrintable(error));
    QCOMPARE(readAll(path), before);
    QCOMPARE(listing(dir.path()), filesBefore);
}

// The embedded database never loads PostgreSQL's client library: a
// bookkeeper on the file does not wait for it at every start.
void TestStore::embeddedDatabaseLoadsNoServerClient() {
    TARVENA_EMBEDDED_ONLY();
    TestDatabase db;
    // A write and a read come first, so that the database driver has really worked by the time the
    // loaded libraries are examined.
    db.addTaxpayer(QStringLiteral("Ромашка"));
    QCOMPARE(db.store().walk(QStringLiteral("taxpayer")).size(), 1);
    // On Linux this file lists what is mapped into the running process, shared libraries included.
    // It covers the whole process, so a library loaded by an earlier test in the same run would be
    // seen too.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY(!maps.readAll().contains("libpq.so"));
}

// The store keeps a bounded number of searches and lets them all go when
// full; a search of several columns that fills it midway still answers each
// column from its own search, whatever was kept before it.
void TestStore::searchesTogetherPastTheKeptOnes() {
    // Fresh stores with more and more searches kept before the one of three
    // columns, so that in one of them the store lets its searches go midway.
    for (int kept = 40; kept < 72; ++kept) {
        // Each round needs a new store, since searches kept in an earlier round would shift the
        // point at which this one fills up. The count grows by one from 40 to 71, so a limit
        // inside that range is approached from just below.
        TestDatabase db;
        Store& s = db.store();
        const int payer = db.addTaxpayer(QStringLiteral("Ромашка"));
        db.addNalog(payer);
        QList<QPair<QString, QString>> columns;
        // Table and column pairs come from the store's own schema, so the names are known to it
        // and each pair asks for a different search.
        for (const char* table :
             {"journal_platej", "taxpayer", "nalog", "bank", "bank_poluch", "poluch", "rasschet", "vid_oper",
              "ocher_pl", "vidplat", "nal_period", "amount", "amount_plat"})
            for (const QString& column : s.columns(QString::fromLatin1(table)))
                columns.append({QString::fromLatin1(table), column});
        // The loop below indexes the first kept pairs, so the list must be at least that long; the
        // last round needs 71.
        QVERIFY(columns.size() >= kept);
        // The answers do not matter. Each call is made to leave one more search in the store
        // before the one under test.
        for (int i = 0; i < kept; ++i)
            s.exists(columns[i].first, columns[i].second, QVariant());
        // The payer exists and has a nalog row but no rasschet row. An answer taken from the wrong
        // search would break the pattern true, true, false.
        QCOMPARE(
            s.existsIn({db::taxpayer::id_taxpayer, db::nalog::id_taxpayer, db::rasschet::id_taxpayer}, payer),
            QList<bool>({true, true, false}));
    }
}

void TestStore::openPathNeedingEncoding() {
    TARVENA_EMBEDDED_ONLY();
    QTemporaryDir dir;
    // The folder name is full of characters with a meaning in a URI: # starts a fragment, ? starts
    // the parameters, & separates them and %20 stands for a blank. If the path reached SQLite as a
    // URI without encoding, it would be cut or altered and another file would be meant.
    const QString folder = dir.filePath(QStringLiteral("Мои данные #1 ?x=%20&mode=rwc"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/db plat.dbc");
    QVERIFY(QFile::copy(QStringLiteral(TARVENA_SUPPLIED_DB), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The inner block closes the first store before the second opens, so the row has to come
        // back from disk.
        QString error;
        std::unique_ptr<Store> store = Store::open(path, &error);
        QVERIFY2(store, qPrintable(error));
        store->insert(QStringLiteral("vidplat"), {{QStringLiteral("id_vidplat"), 7}});
    }
    QString error;
    std::unique_ptr<Store> again = Store::open(path, &error);
    QVERIFY2(again, qPrintable(error));
    // Finding the row with key 7 proves that both openings reached the same file, not two files
    // under differently read names.
    QVERIFY(again->exists(QStringLiteral("vidplat"), QStringLiteral("id_vidplat"), 7));
    again.reset(); // the write-ahead log goes with the last connection
    QCOMPARE(listing(folder), QStringList{QStringLiteral("db plat.dbc")});
}

// A width of 0 means that the column has no text width, as for keys, dates and amounts. Some names
// are in mixed case on purpose, because the lookup must not depend on it.
void TestStore::widths_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("width");
    QTest::newRow("taxpayer name") << "taxpayer"
                                   << "name" << 50;
    QTest::newRow("taxpayer inn") << "taxpayer"
                                  << "inn" << 12;
    QTest::newRow("bank address") << "bank"
                                  << "adress_bank" << 160;
    // The two bank tables spell this column differently, bik_banl here and bik_bank in
    // bank_poluch. The spellings are part of the schema and cannot be exchanged.
    QTest::newRow("bank bik_banl") << "bank"
                                   << "BIK_BANL" << 9;
    QTest::newRow("recipient bank bik_bank") << "bank_poluch"
                                             << "bik_bank" << 9;
    QTest::newRow("kind of payment name") << "vidplat"
                                          << "name_vidplat" << 50;
    QTest::newRow("journal document number") << "journal_platej"
                                             << "ndocument" << 15;
    QTest::newRow("journal purpose") << "journal_platej"
                                     << "Nazn_plat" << 210;
    QTest::newRow("journal status") << "journal_platej"
                                    << "status" << 2;
    QTest::newRow("journal date has none") << "journal_platej"
                                           << "data_plat" << 0;
    QTest::newRow("journal amount has none") << "journal_platej"
                                             << "summa_plat" << 0;
    QTest::newRow("key has none") << "taxpayer"
                                  << "id_taxpayer" << 0;
    QTest::newRow("tax period code") << "nal_period"
                                     << "NAME" << 2;
}

void TestStore::widths() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, width);
    TestDatabase db;
    QCOMPARE(db.store().width(table, column), width);
}

// A text column's width is n of its declared CHAR(n), however the declaration
// is spelled (the embedded engine keeps the declaration's own text).
void TestStore::declaredWidths_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("width");
    QTest::newRow("CHAR(n)") << "CHAR(7)" << 7;
    QTest::newRow("lower case and blanks") << "char ( 12 )" << 12;
    QTest::newRow("VARCHAR(n)") << "VARCHAR(3)" << 3;
    // The declaration must be matched as a whole word: CHARACTER starts with CHAR and has a number
    // in brackets, yet gives 0.
    QTest::newRow("CHARACTER(n) is not CHAR(n)") << "CHARACTER(5)" << 0;
    QTest::newRow("NUMERIC(p,s)") << "NUMERIC(10,2)" << 0;
    QTest::newRow("CHAR without a width") << "CHAR" << 0;
}

void TestStore::declaredWidths() {
    TARVENA_EMBEDDED_ONLY();
    QFETCH(QString, type);
    QFETCH(int, width);
    TestDatabase db;
    QSqlQuery alter(db.store().database());
    // The column is added with plain SQL on the store's own connection, because the declaration's
    // exact spelling is what is being tested.
    QVERIFY(alter.exec(QStringLiteral("ALTER TABLE vidplat ADD COLUMN probe %1").arg(type)));
    // Ends the statement so that it holds nothing open on the database when a second connection
    // reads the schema.
    alter.finish();
    QString error;
    // The first store was opened before the column existed. A store opened now meets the altered
    // schema from the beginning.
    const std::unique_ptr<Store> reopened = db.openAgain(&error);
    QVERIFY2(reopened, qPrintable(error));
    QCOMPARE(reopened->width(QStringLiteral("vidplat"), QStringLiteral("probe")), width);
}

void TestStore::paddedTrimmedTexts() {
    TestDatabase db;
    const int id = db.addTaxpayer(QStringLiteral("  Ромашка  "), QStringLiteral(" 7701 "));
    // One record serves for the three ways of reading a text: value() gives it as stored, text()
    // pads it with blanks to the column's width, and trimmed() gives it without blanks.
    const Record r = *db.store().find(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), id);
    QCOMPARE(r.value(QStringLiteral("name")).toString(), QStringLiteral("Ромашка")); // stored trimmed
    QCOMPARE(r.text(QStringLiteral("name")), QStringLiteral("Ромашка").leftJustified(50));
    // The inn column is 12 wide, so the four digits are followed by eight blanks. The blanks
    // passed around them on writing are gone.
    QCOMPARE(r.text(QStringLiteral("inn")), QStringLiteral("7701        "));
    QCOMPARE(r.trimmed(QStringLiteral("inn")), QStringLiteral("7701"));
    QCOMPARE(r.text(QStringLiteral("mark")), QStringLiteral(" ")); // empty text is kept as text, padded
    // This was not passed to addTaxpayer above, so it is the value that the fixture or the schema
    // supplies.
    QCOMPARE(r.text(QStringLiteral("type_taxpayer")), QStringLiteral("0"));
    // A padded value, as read, finds its row again.
    QVERIFY(db.store().exists(QStringLiteral("taxpayer"), QStringLiteral("name"),
                              r.text(QStringLiteral("name"))));
}

void TestStore::namesIgnoreCase() {
    TestDatabase db;
    // addJournal fills this in; its return value is the journal number, which is a different thing
    // from the row's identity.
    qint64 rowid = 0;
    JournalRow row;
    row.naznPlat = QStringLiteral("Налог");
    db.addJournal(row, &rowid);
    Store& s = db.store();
    // The table name is given in capitals throughout, while the column changes case, and each
    // spelling must lead to the same row. The record is then read with that same spelling.
    for (const QString& name :
         {QStringLiteral("Nazn_plat"), QStringLiteral("NAZN_PLAT"), QStringLiteral("nazn_plat")}) {
        const std::optional<Record> r =
            s.find(QStringLiteral("JOURNAL_PLATEJ"), name, QStringLiteral("Налог"));
        QVERIFY2(r, qPrintable(name));
        QCOMPARE(r->rowid(), rowid);
        QCOMPARE(r->trimmed(name), QStringLiteral("Налог"));
    }
    // Writing must ignore case in the same way, and the change is read back with both names in
    // lower case.
    s.update(QStringLiteral("Journal_Platej"), rowid,
             {{QStringLiteral("NAZN_PLAT"), QStringLiteral("Пени")}});
    QCOMPARE(s.findRow(QStringLiteral("journal_platej"), rowid)->trimmed(QStringLiteral("nazn_plat")),
             QStringLiteral("Пени"));
    // The names that columns() returns are those of the schema, not an echo of the caller's
    // spelling: asked for BANK, it still gives this one in lower case.
    QCOMPARE(s.columns(QStringLiteral("BANK")).at(5), QStringLiteral("bik_banl"));
}

void TestStore::unknownNamesAreRefused() {
    TestDatabase db;
    Store& s = db.store();
    // An unknown table or column is an error, not an empty answer, so a misspelt name cannot pass
    // for a table without rows.
    QVERIFY_THROWS_EXCEPTION(Error, s.count(QStringLiteral("no_table")));
    QVERIFY_THROWS_EXCEPTION(Error, s.find(QStringLiteral("taxpayer"), QStringLiteral("no_column"), 1));
    // A name that is SQL rather than a column never reaches the database.
    QVERIFY_THROWS_EXCEPTION(
        Error, s.insert(QStringLiteral("taxpayer"), {{QStringLiteral("name) VALUES ('x'); --"), 1}}));
    // Here the table, the token and the key column are right and just one value's column is
    // misspelt. The call must fail as a whole, leaving the counter at 0 as checked below.
    QVERIFY_THROWS_EXCEPTION(Error, s.insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                                                       QStringLiteral("id_taxpayer"),
                                                       {{QStringLiteral("nam"), QStringLiteral("x")}}));
    QCOMPARE(s.count(QStringLiteral("taxpayer")), 0);
    QCOMPARE(counter(s, QStringLiteral("TAXPAYER")), 0);
    // Values are bound, never spliced: a quote is just a character of the name.
    const int id = db.addTaxpayer(QStringLiteral("O'Brien\"; DROP TABLE taxpayer; --"));
    QCOMPARE(s.find(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), id)
                 ->trimmed(QStringLiteral("name")),
             QStringLiteral("O'Brien\"; DROP TABLE taxpayer; --"));
}

void TestStore::lookupsAndWalks() {
    TestDatabase db;
    Store& s = db.store();
    const int a = db.addTaxpayer(QStringLiteral("А"), QStringLiteral("111"));
    const int b = db.addTaxpayer(QStringLiteral("Б"), QStringLiteral("222"));
    const int c = db.addTaxpayer(QStringLiteral("В"), QStringLiteral("111"));
    // The counter starts at 0, so three additions give 1, 2 and 3. The expected lists further down
    // rely on it.
    QCOMPARE(QList<int>({a, b, c}), QList<int>({1, 2, 3}));

    // Two rows have this inn. find() gives the first in stored order, while walk() gives both.
    QCOMPARE(s.find(QStringLiteral("taxpayer"), QStringLiteral("inn"), QStringLiteral("111"))
                 ->integer(QStringLiteral("id_taxpayer")),
             a);
    QVERIFY(!s.find(QStringLiteral("taxpayer"), QStringLiteral("inn"), QStringLiteral("999")));
    QList<int> same;
    for (const Record& r : s.walk(QStringLiteral("taxpayer"), QStringLiteral("inn"), QStringLiteral("111")))
        same << r.integer(QStringLiteral("id_taxpayer"));
    QCOMPARE(same, QList<int>({a, c}));
    QCOMPARE(s.walk(QStringLiteral("taxpayer")).size(), 3);
    QVERIFY(s.exists(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), b));
    // 4 is the next key the counter would issue, so no row has it yet.
    QVERIFY(!s.exists(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), 4));
    // Searched together, each column answered for itself, a column asked twice too.
    QCOMPARE(
        s.existsIn({db::taxpayer::inn, db::taxpayer::id_taxpayer, db::taxpayer::inn}, QStringLiteral("111")),
        QList<bool>({true, false, true}));
    // Payer 2 exists but nothing in nalog refers to it, so the same value gives two different
    // answers.
    QCOMPARE(s.existsIn({db::taxpayer::id_taxpayer, db::nalog::id_taxpayer}, b), QList<bool>({true, false}));
    QCOMPARE(s.existsIn({}, b), QList<bool>());
    QCOMPARE(s.count(QStringLiteral("taxpayer")), 3);
    QCOMPARE(s.maxValue(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer")), std::optional<qint64>(3));
    // An empty table gives no value at all, not 0, so a caller can tell it from a table whose
    // highest key is 0.
    QCOMPARE(s.maxValue(QStringLiteral("journal_platej"), QStringLiteral("id_journal")), std::nullopt);

    // Stored order is the order of writing, not of keys.
    const Record middle = *s.find(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), b);
    // Removal goes by the row's own identity and not by its key, so the record has to be found
    // first.
    s.remove(QStringLiteral("taxpayer"), middle.rowid());
    // Key 0 is lower than the keys still there, 1 and 3. If walk() sorted by key this row would
    // come first, but it must come last.
    s.insert(QStringLiteral("taxpayer"),
             {{QStringLiteral("id_taxpayer"), 0}, {QStringLiteral("name"), QStringLiteral("Г")}});
    QStringList names;
    for (const Record& r : s.walk(QStringLiteral("taxpayer")))
        names << r.trimmed(QStringLiteral("name"));
    QCOMPARE(names, QStringList({"А", "В", "Г"}));

    // Marks: set on every row, then on the rows of one column value.
    s.updateWhere(QStringLiteral("taxpayer"), {}, {}, {{QStringLiteral("mark"), QStringLiteral("*")}});
    // The previous call passed an empty column name, which means the whole table. This one clears
    // the mark of the two rows with inn 111, while the row added last has no inn and keeps its
    // asterisk.
    s.updateWhere(QStringLiteral("taxpayer"), QStringLiteral("inn"), QStringLiteral("111"),
                  {{QStringLiteral("mark"), QString()}});
    QStringList marks;
    for (const Record& r : s.walk(QStringLiteral("taxpayer")))
        marks << r.trimmed(QStringLiteral("mark"));
    QCOMPARE(marks, QStringList({"", "", "*"}));
}

void TestStore::blankValue() {
    TestDatabase db;
    // With no row in the table, blank() gives an empty string. Once there is a row it gives as
    // many blanks as the column is wide: 210 here and two for osnplat.
    QCOMPARE(db.store().blank(QStringLiteral("journal_platej"), QStringLiteral("nazn_plat")), QString());
    db.addJournal();
    QCOMPARE(db.store().blank(QStringLiteral("journal_platej"), QStringLiteral("nazn_plat")),
             QString(210, QLatin1Char(' ')));
    QCOMPARE(db.store().blank(QStringLiteral("journal_platej"), QStringLiteral("osnplat")),
             QStringLiteral("  "));
}

void TestStore::missingCounterRow() {
    TestDatabase db;
    Store& s = db.store();
    QVERIFY(s.hasCounter(QStringLiteral("JOURNAL")));
    QVERIFY(s.hasCounter(QStringLiteral("VIDPLAT")));
    QVERIFY(!s.hasCounter(QStringLiteral("vidplat"))); // the token must match exactly
    s.remove(
        QStringLiteral("amount"),
        s.find(QStringLiteral("amount"), QStringLiteral("table_name"), QStringLiteral("VIDPLAT"))->rowid());
    // A missing counter is not taken as zero. Asking for a new key then fails, and the row that
    // needed the key is not written.
    QVERIFY(!s.hasCounter(QStringLiteral("VIDPLAT")));
    QVERIFY_THROWS_EXCEPTION(Error, db.addVidPlat());
    QCOMPARE(s.count(QStringLiteral("vidplat")), 0);
}

void TestStore::newKeysAdvanceTheCounter() {
    TestDatabase db;
    Store& s = db.store();
    QCOMPARE(db.addVidOper(), 1);
    QCOMPARE(counter(s, QStringLiteral("VID_OPER")), 1);
    // Keys are issued one after another, and the counter afterwards equals the key just issued,
    // not the next one. The counters of other tables stay where they were.
    QCOMPARE(db.addVidOper(QStringLiteral("02")), 2);
    QCOMPARE(counter(s, QStringLiteral("VID_OPER")), 2);
    QCOMPARE(counter(s, QStringLiteral("OCHER_PL")), 0);
    // A deleted key is not issued again.
    s.remove(QStringLiteral("vid_oper"),
             s.find(QStringLiteral("vid_oper"), QStringLiteral("id_vid"), 2)->rowid());
    // After the removal the highest key in the table is 1 but the counter still stands at 2, so
    // the next key is 3. Counting from the rows alone would give 2 a second time.
    QCOMPARE(db.addVidOper(QStringLiteral("03")), 3);
    // The key column given among the values is the issued one, whatever was passed.
    QCOMPARE(s.insertWithNewKey(QStringLiteral("VID_OPER"), QStringLiteral("vid_oper"),
                                QStringLiteral("ID_VID"), {{QStringLiteral("id_vid"), 99}}),
             4);
    QVERIFY(!s.exists(QStringLiteral("vid_oper"), QStringLiteral("id_vid"), 99));
}

// Rows put in by other means (a hand-made import, a repaired file) with the
// counter left behind: the next key is past both, and the counter follows it.
void TestStore::keyIssuedPastRowsPutInBehindTheCounter_data() {
    // The issued key is one more than the larger of the counter and the highest key present. With
    // the counter at 3 and keys 2 and 7 that is 7 + 1 = 8; with the counter at 5 and key 2 it is 5
    // + 1 = 6.
    QTest::addColumn<int>("counterBefore");
    QTest::addColumn<QList<int>>("keysThere");
    QTest::addColumn<int>("issued");
    QTest::newRow("row 1 with the counter at 0") << 0 << QList<int>{1} << 2;
    QTest::newRow("rows far ahead of the counter") << 3 << QList<int>{2, 7} << 8;
    QTest::newRow("counter ahead of the rows") << 5 << QList<int>{2} << 6;
    QTest::newRow("empty book") << 0 << QList<int>{} << 1;
}

void TestStore::keyIssuedPastRowsPutInBehindTheCounter() {
    QFETCH(int, counterBefore);
    QFETCH(QList<int>, keysThere);
    QFETCH(int, issued);
    TestDatabase db;
    Store& s = db.store();
    // The counter is set by a plain update of its row, which puts it out of step with the table as
    // an outside change would.
    s.updateWhere(QStringLiteral("amount"), QStringLiteral("table_name"), QStringLiteral("TAXPAYER"),
                  {{QStringLiteral("id"), counterBefore}});
    // insert() with an explicit key does not move the counter, and this is what makes the starting
    // state possible.
    for (const int key : keysThere)
        s.insert(QStringLiteral("taxpayer"),
                 {{QStringLiteral("id_taxpayer"), key}, {QStringLiteral("name"), QStringLiteral("Старый")}});
    QCOMPARE(db.addTaxpayer(QStringLiteral("Новый")), issued);
    QCOMPARE(counter(s, QStringLiteral("TAXPAYER")), issued);
    // A second key shows that the counter was really carried forward by the first: without it, the
    // number would again have to be worked out from the rows.
    QCOMPARE(db.addTaxpayer(QStringLiteral("Ещё один")), issued + 1);
    // The rows that were there and the two added here; nothing was overwritten.
    QCOMPARE(s.count(QStringLiteral("taxpayer")), keysThere.size() + 2);
}

// A key is issued by moving the counter and inserting the row as one unit of work. The name column
// is 50 wide, so 51 characters is the shortest text that makes the insert fail, and the counter
// must then be back at 0.
void TestStore::failedInsertLeavesCounterAlone() {
    TestDatabase db;
    Store& s = db.store();
    QSignalSpy spy(&s, &Store::changed);
    // The row cannot be written (its name is longer than the column) after the counter moved.
    QVERIFY_THROWS_EXCEPTION(Error, db.addTaxpayer(QString(51, QLatin1Char('x'))));
    QCOMPARE(counter(s, QStringLiteral("TAXPAYER")), 0);
    QCOMPARE(s.count(QStringLiteral("taxpayer")), 0);
    QCOMPARE(spy.count(), 0); // nothing was announced for the rolled-back writes
}

// The store's statements are kept prepared and run again with other values:
// a NULL in one call and a text in the next, a refusal by the database (a key
// taken twice) in the middle, alone or inside a transaction; each call writes
// and reads exactly its own values.
void TestStore::keptStatementsServeEveryCall() {
    TestDatabase db;
    Store& s = db.store();
    const QString table = QStringLiteral("taxpayer");
    // The calls differ in their values but have the same columns in the same order, so they can
    // share one prepared statement. A value left over from an earlier run would show up in a later
    // row.
    const auto row = [](int key, const QVariant& inn) {
        return Values{{QStringLiteral("id_taxpayer"), key},
                      {QStringLiteral("name"), QStringLiteral("ООО Ключ %1").arg(key)},
                      {QStringLiteral("inn"), inn}};
    };
    // A missing row gives a marker text instead of a null, because a null is a valid answer here:
    // it means that the row exists and its inn is empty.
    const auto innOf = [&](int key) {
        const std::optional<Record> found = s.find(table, QStringLiteral("id_taxpayer"), key);
        return found ? found->value(QStringLiteral("inn")) : QVariant(QStringLiteral("нет записи"));
    };
    const qint64 first = s.insert(table, row(1, QVariant()));
    const qint64 second = s.insert(table, row(2, QStringLiteral("7701234567")));
    // Row identities are positive and grow with each insert.
    QVERIFY(first > 0 && second > first);
    QVERIFY(innOf(1).isNull());
    QCOMPARE(innOf(2), QVariant(QStringLiteral("7701234567")));
    try {
        // Key 1 is taken, so the database itself refuses the row. The statement has failed during
        // a run and must still be usable afterwards.
        s.insert(table, row(1, QStringLiteral("7709999999")));
        QFAIL("a key written twice");
    } catch (const Error& e) {
        // The message names the reference book in the user's words instead of giving the table
        // name.
        QVERIFY2(e.summary().contains(QStringLiteral("справочник налогоплательщиков")), qPrintable(e.text()));
    }
    try {
        // The third write repeats key 2 and fails, and the exception leaving the function takes
        // the two writes before it back as well. Afterwards key 3 must be absent and the inn of
        // row 1 still null.
        s.transaction([&] {
            s.insert(table, row(3, QStringLiteral("7703333333")));
            s.update(table, first, {{QStringLiteral("inn"), QStringLiteral("7701111111")}});
            s.insert(table, row(2, QVariant()));
        });
        QFAIL("a key written twice inside a transaction");
    } catch (const Error&) {
    }
    QCOMPARE(s.count(table), 2);
    QVERIFY(innOf(1).isNull());
    QCOMPARE(innOf(3), QVariant(QStringLiteral("нет записи")));
    // The same statements again, the values of this call only.
    const qint64 third = s.insert(table, row(3, QVariant()));
    s.update(table, first, {{QStringLiteral("inn"), QStringLiteral("7701111111")}});
    s.update(table, second, {{QStringLiteral("inn"), QVariant()}});
    QCOMPARE(s.findRow(table, third)->integer(QStringLiteral("id_taxpayer")), 3);
    QVERIFY(innOf(3).isNull());
    QCOMPARE(innOf(1), QVariant(QStringLiteral("7701111111")));
    QVERIFY(innOf(2).isNull());
    s.remove(table, third);
    // Removing a row that is already gone has an error type of its own, so a caller can tell it
    // from other failures. The count shows that no other row was removed in its place.
    QVERIFY_THROWS_EXCEPTION(RecordGoneError, s.remove(table, third));
    QCOMPARE(s.count(table), 2);
}

// A text longer than its column is refused, with a message naming the field
// and the width; nothing is cut and nothing is written. The full width, and
// blanks around the text, pass.
void TestStore::textLongerThanItsColumnIsRefused_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("width");
    // The title is the field's name as the user sees it. The message must show it in quotation
    // marks together with the width.
    QTest::addColumn<QString>("title");
    QTest::newRow("purpose of payment") << "journal_platej"
                                        << "nazn_plat" << 210 << "НАЗНАЧЕНИЕ ПЛАТЕЖА";
    QTest::newRow("document number") << "journal_platej"
                                     << "ndocument" << 15 << "НОМЕР ДОКУМЕНТА";
    QTest::newRow("taxpayer's full details") << "taxpayer"
                                             << "name_p" << 160 << "ПОЛНЫЕ ДАННЫЕ О НАЛОГОПЛАТЕЛЬЩИКЕ";
    QTest::newRow("kind of payment") << "vidplat"
                                     << "name_vidplat" << 50 << "ВИД ПЛАТЕЖА";
}

void TestStore::textLongerThanItsColumnIsRefused() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, width);
    QFETCH(QString, title);
    TestDatabase db;
    Store& s = db.store();
    // A letter outside ASCII shows whether the width is counted in characters or in bytes: for a
    // width of 210 the text has 420 bytes in UTF-8 and must still fit.
    const QString full = QString(width, QChar(0x0416)); // Ж: one character, two bytes
    // Four blanks more than the width allows, two on each side. They are dropped before the length
    // is checked, so the row is accepted and the stored text has exactly the full width.
    const qint64 row = s.insert(table, {{column, QStringLiteral("  ") + full + QStringLiteral("  ")}});
    QCOMPARE(s.findRow(table, row)->trimmed(column), full);

    const QString longer = full + QStringLiteral("Ж");
    // Three ways of writing, each of which must check the length by itself. The first two are a
    // single character over; the third goes through updateWhere with an empty column, meaning all
    // rows, and a very long text.
    for (int write = 0; write < 3; ++write) {
        try {
            if (write == 0)
                s.insert(table, {{column, longer}});
            else if (write == 1)
                s.update(table, row, {{column, longer}});
            else
                s.updateWhere(table, QString(), QVariant(), {{column, QString(10000, QLatin1Char('x'))}});
            QFAIL("a longer text was written");
        } catch (const Error& e) {
            QVERIFY2(e.text().contains(QStringLiteral("«%1»").arg(title)), qPrintable(e.text()));
            QVERIFY2(e.text().contains(QString::number(width)), qPrintable(e.text()));
        }
    }
    // The refused insert added no row, and neither refused update touched the one that was there.
    QCOMPARE(s.count(table), 1);
    QCOMPARE(s.findRow(table, row)->trimmed(column), full);
}

// No text of the engine reaches the user as it is: the main text says in
// Russian what failed, why and what to do; the engine's words follow as the
// technical detail.
void TestStore::engineFailuresAreToldInRussian_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("engineText");
    QTest::addColumn<QString>("serverCause"); // on the server: a login of the reader role
    QTest::addColumn<QString>("serverEngineText");
    QTest::newRow("read-only database") << "read-only"
                                        << "только для чтения"
                                        << "readonly"
                                        << "права на это действие"
                                        << "42501";
    // The server columns are empty because this case is skipped there.
    QTest::newRow("full disk") << "full"
                               << "нет свободного места"
                               << "full" << QString() << QString();
}

void TestStore::engineFailuresAreToldInRussian() {
    QFETCH(QString, situation);
    QFETCH(QString, cause);
    QFETCH(QString, engineText);
    // The same situation has another cause on a server, where the login's rights decide and not
    // the file, so both expected texts are exchanged before the common checks.
    if (TestDatabase::onServer()) {
        QFETCH(QString, serverCause);
        QFETCH(QString, serverEngineText);
        cause = serverCause;
        engineText = serverEngineText;
    }
    if (situation == QLatin1String("full"))
        TARVENA_EMBEDDED_ONLY(); // a file's size limit
    TestDatabase db;
    std::unique_ptr<Store> readOnly;
    // The checks at the end work on whichever store cannot be written: a second one opened for
    // reading, or the fixture's own with no room left.
    Store* s = &db.store();
    if (situation == QLatin1String("read-only")) {
        QString error;
        readOnly = db.openReadOnly(&error);
        QVERIFY2(readOnly, qPrintable(error));
        s = readOnly.get();
    } else {
        // The file may grow no more: fill the book's last page.
        QSqlQuery q(s->database());
        // The limit is set to the present number of pages, so the file cannot grow. SQLite keeps
        // this limit per connection, so it has to be set through the store's own connection to
        // affect the store's writes.
        QVERIFY(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
        const int pages = q.value(0).toInt();
        q.finish();
        QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        q.finish();
        // Pages already in the file may still have free space, so rows go in until one is refused.
        // Keys start at 1000, well away from those the counter would issue.
        for (int key = 1000;; ++key) {
            q.prepare(QStringLiteral("INSERT INTO taxpayer (id_taxpayer, name, name_p) VALUES (?, ?, ?)"));
            q.addBindValue(key);
            q.addBindValue(QString(50, QLatin1Char('n')));
            q.addBindValue(QString(160, QLatin1Char('p')));
            if (!q.exec())
                break;
            // Stops the test if the limit has no effect, since the loop would otherwise have no
            // end.
            QVERIFY(key < 5000);
        }
        // The refused statement is ended before the store writes on the same connection.
        q.finish();
    }
    // Taken after the filling, so the filler rows are part of the number that must not change.
    const int before = s->count(QStringLiteral("taxpayer"));
    try {
        // The name and details are as long as those of the filler rows, so this row finds no room
        // either.
        s->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                            QStringLiteral("id_taxpayer"),
                            {{QStringLiteral("name"), QString(50, QLatin1Char('n'))},
                             {QStringLiteral("name_p"), QString(160, QLatin1Char('p'))}});
        QFAIL("the row was written");
    } catch (const Error& e) {
        const QString main = e.summary();
        QVERIFY2(main.contains(QStringLiteral("справочник налогоплательщиков")), qPrintable(main));
        QVERIFY2(main.contains(cause), qPrintable(main));
        QVERIFY2(main.contains(QStringLiteral("Что делать:")), qPrintable(main));
        // The group roles are names the server's administrator gives, no engine's words.
        QString words = main;
        // Role names may appear in the advice given for a server and are in Latin letters, so they
        // are taken out before the next check, which allows no run of four or more Latin letters.
        // Shorter abbreviations still pass.
        words.remove(QLatin1String(kBookkeeperRole)).remove(QLatin1String(kReaderRole));
        QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))), qPrintable(main));
        QVERIFY2(e.detail().contains(engineText), qPrintable(e.detail()));
        // The full text begins with the main message and has the technical detail after it, so a
        // caller may show either part by itself.
        QVERIFY2(e.text().startsWith(main) && e.text().contains(e.detail()), qPrintable(e.text()));
    }
    QCOMPARE(s->count(QStringLiteral("taxpayer")), before);
    // The counter may have moved before the insert failed; it must be back at 0 with the rest of
    // the unit of work.
    QCOMPARE(counter(*s, QStringLiteral("TAXPAYER")), 0);
}

// A database file moved away, deleted or replaced while the program works on
// it: a write would go to a file no one opens again, so it is refused with the
// cause; once the file is back, writing goes on.
void TestStore::fileReplacedWhileOpenRefusesWrites_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("cause");
    // In this case nothing takes the file's place, so the path itself is empty.
    QTest::newRow("moved away") << "moved"
                                << "файла базы данных больше нет на его месте";
    QTest::newRow("a folder in its place") << "folder"
                                           << "на месте файла базы данных теперь папка";
    QTest::newRow("another file in its place") << "other"
                                               << "на месте файла базы данных теперь другой файл";
}

void TestStore::fileReplacedWhileOpenRefusesWrites() {
    TARVENA_EMBEDDED_ONLY();
    QFETCH(QString, shape);
    QFETCH(QString, cause);
    TestDatabase db;
    Store& s = db.store();
    const QString path = db.dbPath();
    const QString away = path + QStringLiteral(".away");
    // The store keeps its file open across the renaming, so on its own the engine could go on
    // writing to the moved file without any error.
    QVERIFY(QFile::rename(path, away));
    if (shape == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else if (shape == QLatin1String("other"))
        QVERIFY(QFile::copy(QStringLiteral(TARVENA_SUPPLIED_DB), path));
    const Values row{{QStringLiteral("id_vidplat"), 5},
                     {QStringLiteral("name_vidplat"), QStringLiteral("Почтой")}};
    // Both ways of adding a row are tried, because the one that issues a key starts by moving the
    // counter and has to be stopped just as early.
    for (int write = 0; write < 2; ++write) {
        try {
            if (write == 0)
                s.insert(QStringLiteral("vidplat"), row);
            else
                s.insertWithNewKey(QStringLiteral("VIDPLAT"), QStringLiteral("vidplat"),
                                   QStringLiteral("id_vidplat"),
                                   {{QStringLiteral("name_vidplat"), QStringLiteral("Почтой")}});
            QFAIL("written to a file no longer in its place");
        } catch (const Error& e) {
            QVERIFY2(e.text().contains(cause) && e.text().contains(QDir::toNativeSeparators(path)),
                     qPrintable(e.text()));
        }
    }
    // The file back in its place: nothing was written, and writing goes on.
    if (shape == QLatin1String("folder"))
        QVERIFY(QDir().rmdir(path));
    else if (shape == QLatin1String("other"))
        QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(away, path));
    QCOMPARE(s.count(QStringLiteral("vidplat")), 0);
    // The same store is used without opening it again: it looks at the file afresh for a write and
    // does not stay refused.
    s.insert(QStringLiteral("vidplat"), row);
    QCOMPARE(s.count(QStringLiteral("vidplat")), 1);
}

// Whether the database can be written is known at once, with the reason.
void TestStore::readOnlyIsKnownWhenOpened() {
    TestDatabase db;
    // For a database that can be written the reason is empty, so the flag and the text agree.
    QVERIFY(!db.store().readOnly());
    QVERIFY(db.store().readOnlyReason().isEmpty());
    QString error;
    const std::unique_ptr<Store> readOnly = db.openReadOnly(&error);
    QVERIFY2(readOnly, qPrintable(error));
    QVERIFY(readOnly->readOnly());
    // The reason depends on the engine: on a server it speaks of the login's rights, for a file of
    // how the database was opened.
    if (TestDatabase::onServer())
        QVERIFY2(readOnly->readOnlyReason().contains(QStringLiteral("с правом только на чтение")),
                 qPrintable(readOnly->readOnlyReason()));
    else
        QCOMPARE(readOnly->readOnlyReason(), QStringLiteral("база данных открыта только для чтения"));
    QCOMPARE(readOnly->count(QStringLiteral("amount")), 10); // reading works
}

// Asking for writing must not turn into a failure when just reading is possible, so both requests
// have to end in the same read-only store.
void TestStore::opensReadOnlyFromAFolderThatCannotBeWritten_data() {
    QTest::addColumn<Store::Access>("access");
    QTest::newRow("as the program opens it") << Store::Access::ReadWrite;
    QTest::newRow("asked to read only") << Store::Access::ReadOnly;
}

// The engine makes its log and shared index beside the file: where the folder
// cannot be written and they are not there, the file still opens, for
// reading, and says so and why; nothing is made in the folder.
void TestStore::opensReadOnlyFromAFolderThatCannotBeWritten() {
    TARVENA_EMBEDDED_ONLY();
    QFETCH(Store::Access, access);
    QTemporaryDir dir;
    const QString path = closedDatabaseIn(dir);
    QVERIFY(!path.isEmpty());
    // Bytes 18 and 19 of an SQLite header are the write and read versions of the format, and 2 in
    // both means write-ahead logging. Without this mode the engine would need no files beside the
    // database, and the case would not arise.
    QCOMPARE(readAll(path).mid(18, 2), QByteArray("\2\2")); // write-ahead log mode
    QCOMPARE(listing(dir.path()), QStringList{QStringLiteral("db_plat.dbc")});
    const QByteArray before = readAll(path);
    {
        // Declared before the store and confined to this block, so the store closes before the
        // guard ends, and the guard ends before the temporary folder is removed.
        UnwritableFolder folder(dir.path());
        QString error;
        const std::unique_ptr<Store> store = Store::open(path, &error, access);
        QVERIFY2(store, qPrintable(error));
        QVERIFY(store->readOnly());
        QVERIFY2(store->readOnlyReason().contains(QStringLiteral("папк")) &&
                     store->readOnlyReason().contains(QStringLiteral("только для чтения")),
                 qPrintable(store->readOnlyReason()));
        QCOMPARE(store->count(QStringLiteral("amount")), 10);
        // The row was added when the file was prepared, so reading really reaches this file's
        // contents.
        QVERIFY(store->exists(QStringLiteral("vidplat"), QStringLiteral("name_vidplat"),
                              QStringLiteral("ПОЧТОЙ")));
        try {
            // The refusal must come from the store with its own wording, even when writing was
            // asked for at opening.
            store->insert(QStringLiteral("vidplat"),
                          {{QStringLiteral("name_vidplat"), QStringLiteral("НАРОЧНЫМ")}});
            QFAIL("written to a database opened for reading");
        } catch (const Error& e) {
            QVERIFY2(e.text().contains(QStringLiteral("только для чтения")), qPrintable(e.text()));
        }
        // Checked while the store is still open, when a log or index made for reading would be
        // lying there.
        QCOMPARE(listing(dir.path()), QStringList{QStringLiteral("db_plat.dbc")});
    }
    QCOMPARE(readAll(path), before);
}

// Changes a log holds that the file does not (the program stopped before it
// folded them in) cannot be read without the shared index the folder cannot
// hold: the file is not shown without them, and the message says why.
void TestStore::refusesClearlyWhenTheLogsChangesCannotBeRead() {
    TARVENA_EMBEDDED_ONLY();
    // Two folders are needed: one that can be written, where a store is at work, and one that
    // receives the copy and is then closed to writing.
    QTemporaryDir origin;
    const QString source = closedDatabaseIn(origin);
    QVERIFY(!source.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db_plat.dbc"));
    {
        QString error;
        std::unique_ptr<Store> store = Store::open(source, &error);
        QVERIFY2(store, qPrintable(error));
        // While the store is open this row can be in the log without being in the main file, which
        // is the state to be copied.
        store->insert(QStringLiteral("vidplat"),
                      {{QStringLiteral("name_vidplat"), QStringLiteral("НАРОЧНЫМ")}});
        // The file and its log as they are while the program works: the copy
        // a stop at this moment leaves.
        QVERIFY(QFile::copy(source, path));
        // Both files are copied before the block ends. Closing the store would fold the log into
        // the file and remove it, and the copy would then have nothing missing.
        QVERIFY(QFile::copy(source + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
    }
    // An empty log would hold no changes, and refusing to open would then be wrong; this makes
    // sure the case is the intended one.
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    UnwritableFolder folder(dir.path());
    for (const Store::Access access : {Store::Access::ReadWrite, Store::Access::ReadOnly}) {
        QString error;
        const std::unique_ptr<Store> store = Store::open(path, &error, access);
        QVERIFY2(!store, "opened without the changes its log holds");
        // The message must name the log file itself, mention the folder and tell the user to copy
        // the files elsewhere.
        QVERIFY2(error.contains(QDir::toNativeSeparators(path) + QStringLiteral("-wal")) &&
                     error.contains(QStringLiteral("папк")) && error.contains(QStringLiteral("Скопируйте")),
                 qPrintable(error));
        // The log must survive the refusal, since it holds the sole copy of those changes, and no
        // index may appear beside it.
        QCOMPARE(listing(dir.path()),
                 (QStringList{QStringLiteral("db_plat.dbc"), QStringLiteral("db_plat.dbc-wal")}));
    }
}

void TestStore::diskFailuresInWords_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("full") << SQLITE_FULL
                          << QStringLiteral(
                                 "Причина: на диске нет свободного места (или файл базы данных достиг "
                                 "своего предельного размера).\nЧто делать: освободите место на "
                                 "диске, где лежит база данных");
    QTest::newRow("broken") << SQLITE_IOERR_WRITE
                            << QStringLiteral("Причина: не удалось прочитать или записать файл базы данных "
                                              "(ошибка диска, сети или носителя).\nЧто делать: проверьте");
}

// A disk that fails while the program writes: the user reads the cause in
// words and what to do; the engine's own English only as the detail.
void TestStore::diskFailuresInWords() {
    TARVENA_EMBEDDED_ONLY();
    QFETCH(int, code);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = closedDatabaseIn(dir);
    QVERIFY(!path.isEmpty());
    FailingDisk disk(dir.path(), code, false);
    {
        QString error;
        const std::unique_ptr<Store> store = Store::open(path, &error);
        QVERIFY2(store, qPrintable(error));
        disk.setFailing(true);
        try {
            store->insert(QStringLiteral("vidplat"),
                          {{QStringLiteral("name_vidplat"), QStringLiteral("НАРОЧНЫМ")}});
            QFAIL("written to a failing disk");
        } catch (const Error& e) {
            QVERIFY2(e.summary().contains(said), qPrintable(e.text()));
            QVERIFY2(!e.summary().contains(QLatin1String("disk")) &&
                         !e.summary().contains(QLatin1String("I/O")),
                     qPrintable(e.summary()));
            QVERIFY2(e.detail().contains(QStringLiteral("(код %1)").arg(code)), qPrintable(e.detail()));
        }
        disk.setFailing(false);
        QVERIFY(!store->exists(QStringLiteral("vidplat"), QStringLiteral("name_vidplat"),
                               QStringLiteral("НАРОЧНЫМ")));
    }
}

void TestStore::yearCounters() {
    // Asking for a year is not a pure read: a year without a row gets one, which is why the count
    // goes from 0 to 1 on the first call and stays there on the second.
    TestDatabase db;
    Store& s = db.store();
    QCOMPARE(s.yearCounter(QStringLiteral("2026")), 0); // created with 0
    QCOMPARE(s.count(QStringLiteral("amount_plat")), 1);
    QCOMPARE(s.yearCounter(QStringLiteral("2026")), 0); // found, not created again
    QCOMPARE(s.count(QStringLiteral("amount_plat")), 1);
    s.setYearCounter(QStringLiteral("2026"), 57);
    QCOMPARE(s.yearCounter(QStringLiteral("2026")), 57);
    s.setYearCounter(QStringLiteral("2027"), 5); // a year not there yet
    QCOMPARE(s.yearCounter(QStringLiteral("2027")), 5);
    // Setting 2027 left 2026 alone: the years count separately.
    QCOMPARE(s.yearCounter(QStringLiteral("2026")), 57);
}

void TestStore::journalRowAdvancesItsYear() {
    TestDatabase db;
    Store& s = db.store();
    s.setYearCounter(QStringLiteral("2026"), 57);
    s.setYearCounter(QStringLiteral("2025"), 9);
    const qint64 rowid =
        s.insertJournal(QStringLiteral("2026"), 57, {{QStringLiteral("kbk"), QStringLiteral("1")}});
    // The number passed in becomes the row's id_journal, and the year's counter moves to one more.
    // The year counter thus holds the next number to use, unlike the key counters, which hold the
    // last one issued.
    QCOMPARE(s.findRow(QStringLiteral("journal_platej"), rowid)->integer(QStringLiteral("id_journal")), 57);
    QCOMPARE(s.yearCounter(QStringLiteral("2026")), 58);
    QCOMPARE(s.yearCounter(QStringLiteral("2025")), 9);
    // A year without a row gets one.
    s.insertJournal(QStringLiteral("2030"), 0, {});
    // The order took number 0, so the new year's counter stands at 1.
    QCOMPARE(s.yearCounter(QStringLiteral("2030")), 1);
    // Deleting the last order does not lower the counter.
    s.remove(QStringLiteral("journal_platej"), rowid);
    QCOMPARE(s.yearCounter(QStringLiteral("2026")), 58);
    // The builder takes the year's number as the program does.
    JournalRow row;
    // The payment date's year decides which counter is used. It stands at 58 for 2026, so two
    // additions take 58 and 59.
    row.dataPlat = QDate(2026, 12, 31);
    QCOMPARE(db.addJournal(row), 58);
    QCOMPARE(db.addJournal(row), 59);
}

void TestStore::failedJournalInsertLeavesCounterAlone() {
    TestDatabase db;
    Store& s = db.store();
    s.setYearCounter(QStringLiteral("2026"), 10);
    QSignalSpy spy(&s, &Store::changed);
    // The text has the form of a date but names a day that does not exist, so the row is refused.
    // The counter must stay at 10 and not move to 11, or a number would be lost.
    QVERIFY_THROWS_EXCEPTION(
        Error, s.insertJournal(QStringLiteral("2026"), 10,
                               {{QStringLiteral("datadocument"), QStringLiteral("31.02.2026")}}));
    QCOMPARE(s.yearCounter(QStringLiteral("2026")), 10);
    QCOMPARE(s.count(QStringLiteral("journal_platej")), 0);
    QCOMPARE(spy.count(), 0);
}

void TestStore::amountRoundTrip_data() {
    // A whole number is taken as kopecks and a text as roubles: 123450 and 1234.50 store the same
    // amount. On reading, text() gives roubles without trailing zeros, so 150000 becomes 1500 and
    // 123450 becomes 1234.5.
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<qint64>("kopecks");
    QTest::addColumn<QString>("text");
    QTest::newRow("one kopeck") << QVariant::fromValue<qint64>(1) << qint64(1) << "0.01";
    // Fourteen digits, twelve of them before the point. It checks that no kopeck is lost to
    // rounding at this size, and the text form further down checks the same on the way in.
    QTest::newRow("largest amount") << QVariant::fromValue<qint64>(99999999999999) << qint64(99999999999999)
                                    << "999999999999.99";
    QTest::newRow("whole roubles") << QVariant::fromValue<qint64>(150000) << qint64(150000) << "1500";
    QTest::newRow("one decimal") << QVariant::fromValue<qint64>(123450) << qint64(123450) << "1234.5";
    QTest::newRow("zero") << QVariant::fromValue<qint64>(0) << qint64(0) << "0";
    QTest::newRow("from text") << QVariant(QStringLiteral(" 1234.50 ")) << qint64(123450) << "1234.5";
    QTest::newRow("largest from text")
        << QVariant(QStringLiteral("999999999999.99")) << qint64(99999999999999) << "999999999999.99";
    // A null amount counts as 0 kopecks but reads as empty text, so it stays distinct from a real
    // zero, which reads as 0.
    QTest::newRow("empty") << QVariant() << qint64(0) << "";
}

void TestStore::amountRoundTrip() {
    QFETCH(QVariant, written);
    QFETCH(qint64, kopecks);
    QFETCH(QString, text);
    TestDatabase db;
    const qint64 rowid =
        db.store().insert(QStringLiteral("journal_platej"), {{QStringLiteral("summa_plat"), written}});
    const Record r = *db.store().findRow(QStringLiteral("journal_platej"), rowid);
    QCOMPARE(r.kopecks(QStringLiteral("summa_plat")), kopecks);
    QCOMPARE(r.text(QStringLiteral("Summa_Plat")), text);
}

void TestStore::dates_data() {
    // Dates may be given as a date or as text in day, month, year order, and both read back as
    // text in that order. Blank text, an invalid date and a null all end up as an empty field.
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QString>("text");
    QTest::newRow("date") << QVariant(QDate(2026, 3, 5)) << "05.03.2026";
    QTest::newRow("text dd.MM.yyyy") << QVariant(QStringLiteral("01.02.2026")) << "01.02.2026";
    QTest::newRow("blank text") << QVariant(QStringLiteral("          ")) << "";
    QTest::newRow("invalid date") << QVariant(QDate()) << "";
    QTest::newRow("null") << QVariant() << "";
}

void TestStore::dates() {
    QFETCH(QVariant, written);
    QFETCH(QString, text);
    TestDatabase db;
    const qint64 rowid =
        db.store().insert(QStringLiteral("journal_platej"), {{QStringLiteral("DataDocument"), written}});
    const Record r = *db.store().findRow(QStringLiteral("journal_platej"), rowid);
    QCOMPARE(r.text(QStringLiteral("datadocument")), text);
    // The expected date is made from the expected text with the program's own conversion, so the
    // empty cases compare what it gives for an empty text.
    QCOMPARE(r.date(QStringLiteral("datadocument")), dateFromText(text));
    // An empty date must be stored as a real null, not as blanks.
    QCOMPARE(r.value(QStringLiteral("datadocument")).isNull(), text.isEmpty());
    // Not a date: refused, nothing written.
    QVERIFY_THROWS_EXCEPTION(
        Error, db.store().update(QStringLiteral("journal_platej"), rowid,
                                 {{QStringLiteral("data_plat"), QStringLiteral("32.01.2026")}}));
    // The insert above left this column unset, so it was null before the refused update and must
    // still be null.
    QVERIFY(db.store()
                .findRow(QStringLiteral("journal_platej"), rowid)
                ->value(QStringLiteral("data_plat"))
                .isNull());
}

void TestStore::writesOfMissingRowsFail() {
    // The table is empty, so no row 42 exists. SQL itself would report success with no rows
    // affected; the store turns that into an error, and a caller learns that its change went
    // nowhere.
    TestDatabase db;
    QVERIFY_THROWS_EXCEPTION(Error, db.store().update(QStringLiteral("taxpayer"), 42,
                                                      {{QStringLiteral("name"), QStringLiteral("x")}}));
    QVERIFY_THROWS_EXCEPTION(Error, db.store().remove(QStringLiteral("taxpayer"), 42));
    QCOMPARE(db.store().count(QStringLiteral("taxpayer")), 0);
}

void TestStore::changesAreAnnouncedAfterCommit() {
    TestDatabase db;
    Store& s = db.store();
    QList<QPair<QString, int>> seen; // table and its row count when the change was announced
    // Emitter and receiver live on the same thread, so this runs inside the emit. The row count
    // taken here therefore shows what was readable at the moment of the notice.
    connect(&s, &Store::changed, this, [&](const QString& table, Store::Change, qint64) {
        seen.append({table, s.count(QStringLiteral("journal_platej"))});
    });
    db.addJournal();
    // First the year's counter row is created, before any order exists. The advance of the counter
    // and the new order then form one unit of work: both notices already see one row, so neither
    // was sent while the work was under way.
    QCOMPARE(seen,
             (QList<QPair<QString, int>>{{"amount_plat", 0}, {"amount_plat", 1}, {"journal_platej", 1}}));

    seen.clear();
    // An exception thrown by the caller's own function undoes the insert and reaches the caller
    // unchanged in type. The notice for the insert is dropped with it.
    QVERIFY_THROWS_EXCEPTION(Error, s.transaction([&] {
        s.insert(QStringLiteral("journal_platej"), {});
        throw Error(QStringLiteral("stop"));
    }));
    QVERIFY(seen.isEmpty());
    QCOMPARE(s.count(QStringLiteral("journal_platej")), 1);
}

// The program opens its store on a worker thread while the main window is
// built, then uses it on the GUI thread only: reads, writes and the change
// notice all work there, and Qt SQL finds nothing to warn about.
void TestStore::storeOpenedOnAWorkerServesTheThreadItIsHandedTo() {
    // Qt SQL reports use from the wrong thread as a warning and may carry on, so any warning at
    // all is made to fail the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    TestDatabase db;
    QThread* const here = QThread::currentThread();
    // The async policy forces a separate thread; with the default policy the work could run here
    // and prove nothing. get() waits for it to finish, so the two threads do not use the store at
    // the same time.
    std::unique_ptr<Store> store = std::async(std::launch::async, [&] {
                                       QString error;
                                       std::unique_ptr<Store> opened = db.openAgain(&error);
                                       // The worker hands the store over itself, because Qt lets
                                       // an object be moved to another thread just from the one it
                                       // lives in.
                                       if (opened)
                                           opened->handTo(here);
                                       return opened;
                                   }).get();
    QVERIFY(store);
    QCOMPARE(store->thread(), here);
    // The connection's driver is an object of its own with its own thread, so moving the store
    // alone would not be enough.
    QCOMPARE(store->database().driver()->thread(), here);

    int notices = 0;
    connect(store.get(), &Store::changed, this, [&] { ++notices; });
    const qint64 row = store->insert(
        QStringLiteral("vidplat"),
        {{QStringLiteral("id_vidplat"), 77}, {QStringLiteral("name_vidplat"), QStringLiteral("Почтой")}});
    QVERIFY(row > 0);
    // The count is right straight after the insert, with no event loop run in between, so the
    // notice was delivered directly on this thread.
    QCOMPARE(notices, 1);
    const std::optional<Record> found =
        store->find(QStringLiteral("vidplat"), QStringLiteral("id_vidplat"), 77);
    QVERIFY(found);
    QCOMPARE(found->trimmed(QStringLiteral("name_vidplat")), QStringLiteral("Почтой"));
}

// The tests' fixture: two at once never share a database, and a fixture's
// database goes with it (on the server too, where nothing else would remove it).
void TestStore::eachTestHasADatabaseOfItsOwn() {
    // Held in an optional so that the fixture can be destroyed in the middle of the test while the
    // second one lives on.
    std::optional<TestDatabase> first(std::in_place);
    TestDatabase second;
    first->addTaxpayer(QStringLiteral("ООО Ромашка"));
    QCOMPARE(second.store().count(QStringLiteral("taxpayer")), 0);
    QString error;
    std::unique_ptr<Store> again = first->openAgain(&error);
    QVERIFY2(again, qPrintable(error));
    // A second store opened through the same fixture sees the row, so it shares the first one's
    // database and did not receive a new one.
    QCOMPARE(again->count(QStringLiteral("taxpayer")), 1);
    QCOMPARE(again->engine(), TestDatabase::engine());
    QCOMPARE(first->store().engine(), TestDatabase::engine());

    // The folder and the address are copied out now, because the fixture that knows them is about
    // to be destroyed.
    const QString dir = first->dir();
    ServerAddress address;
    if (TestDatabase::onServer())
        address = first->address();
    // The extra connection is closed before the fixture goes, so that nothing is still using the
    // database when it is removed.
    again.reset();
    first.reset();
    QVERIFY(!QFileInfo::exists(dir));
    if (TestDatabase::onServer()) {
        // Opening must fail with a message that names the database, which shows that it is gone
        // from the server.
        QVERIFY(!Store::openServer(address, &error));
        QVERIFY2(error.contains(address.database), qPrintable(error));
    }
    // Removing the first database left the second one working and still empty.
    QCOMPARE(second.store().count(QStringLiteral("taxpayer")), 0);
}

// Supplies main() with the Qt application object and runs the slots. The generated moc source is
// included below it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestStore)
#include "test_store.moc"
