#include "core/error.h"
#include "data/record_errors.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "tests/fixtures/test_database.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvena;
using tarvena::test::JournalRow;
using tarvena::test::TestDatabase;

namespace {

qint64 versionOf(const Store& store, const QString& table, qint64 rowid) {
    const std::optional<Record> row = store.findRow(table, rowid);
    return row ? row->rowVersion() : -100;
}

qint64 rowidOf(const Store& store, const db::Column& key, int value) {
    return store.find(key.table, key, value)->rowid();
}

} // namespace

// Two stores opened on one database stand for two bookkeepers: what one
// writes the other meets only in the database.
class TestRowVersions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void versionIsASystemColumn();
    void everyWriteCountsTheVersionUp();
    void updateNamingAnOlderVersionIsRefused();
    void updateOfARowDeletedMeanwhileIsRefused_data();
    void updateOfARowDeletedMeanwhileIsRefused();
    void unreadVersionIsRefused();
    void tablesAreLockedOnlyInsideATransaction();
    void aCopiedRowKeepsItsRowidAndVersion();
};

// Every table has the column, and no list of columns shows it.
void TestRowVersions::versionIsASystemColumn() {
    TestDatabase db;
    const int payer = db.addTaxpayer(QStringLiteral("ООО Ромашка"));
    QStringList tables;
    for (const db::Table& table : db::tables)
        tables << table;
    tables << db::settings::table;
    for (const QString& table : tables) {
        QVERIFY2(!db.store().columns(table).contains(QString(db::row_version)), qPrintable(table));
        for (const Record& row : db.store().walk(table))
            QVERIFY2(!row.has(db::row_version), qPrintable(table));
    }
    const Record row = *db.store().find(db::taxpayer::table, db::taxpayer::id_taxpayer, payer);
    QCOMPARE(row.rowVersion(), 0);
    QVERIFY(!row.has(db::row_version));
    QVERIFY_THROWS_EXCEPTION(Error, row.value(db::row_version));
    // A browse window's row is read without it.
    QCOMPARE(Record().rowVersion(), -1);
}

void TestRowVersions::everyWriteCountsTheVersionUp() {
    TestDatabase db;
    Store& store = db.store();
    const int first = db.addTaxpayer(QStringLiteral("Первый"), QStringLiteral("7701234567"), 0, "*");
    const int second = db.addTaxpayer(QStringLiteral("Второй"));
    const qint64 a = rowidOf(store, db::taxpayer::id_taxpayer, first);
    const qint64 b = rowidOf(store, db::taxpayer::id_taxpayer, second);
    QCOMPARE(versionOf(store, db::taxpayer::table, a), 0);

    store.update(db::taxpayer::table, a, {{db::taxpayer::name, QStringLiteral("Первый и лучший")}});
    QCOMPARE(versionOf(store, db::taxpayer::table, a), 1);
    store.update(db::taxpayer::table, a, {{db::taxpayer::inn, QStringLiteral("7707083893")}}, 1);
    QCOMPARE(versionOf(store, db::taxpayer::table, a), 2);
    QCOMPARE(store.findRow(db::taxpayer::table, a)->trimmed(db::taxpayer::inn), QStringLiteral("7707083893"));

    // The default mark moved as the book's dialogs move it: only the rows whose
    // mark changes are written.
    store.updateWhere(db::taxpayer::table, QString(), QVariant(), {{db::taxpayer::mark, QString()}});
    QCOMPARE(versionOf(store, db::taxpayer::table, a), 3);
    QCOMPARE(versionOf(store, db::taxpayer::table, b), 0);
    store.updateWhere(db::taxpayer::table, db::taxpayer::id_taxpayer, second, {{db::taxpayer::mark, "*"}});
    QCOMPARE(versionOf(store, db::taxpayer::table, a), 3);
    QCOMPARE(versionOf(store, db::taxpayer::table, b), 1);
    QCOMPARE(store.findRow(db::taxpayer::table, a)->trimmed(db::taxpayer::mark), QString());
    QCOMPARE(store.findRow(db::taxpayer::table, b)->trimmed(db::taxpayer::mark), QStringLiteral("*"));
    // A NULL is a value like any other there.
    store.updateWhere(db::taxpayer::table, QString(), QVariant(), {{db::taxpayer::name_p, QVariant()}});
    QCOMPARE(versionOf(store, db::taxpayer::table, b), 2);
    store.updateWhere(db::taxpayer::table, QString(), QVariant(), {{db::taxpayer::name_p, QVariant()}});
    QCOMPARE(versionOf(store, db::taxpayer::table, b), 2);
    QVERIFY(store.findRow(db::taxpayer::table, b)->value(db::taxpayer::name_p).isNull());

    // The counters too: a key issued writes its counter row.
    const qint64 counter = store.find(db::amount::table, db::amount::table_name, "TAXPAYER")->rowid();
    const qint64 before = versionOf(store, db::amount::table, counter);
    db.addTaxpayer(QStringLiteral("Третий"));
    QCOMPARE(versionOf(store, db::amount::table, counter), before + 1);
}

// The second bookkeeper saves over a record the first changed since the
// second read it: refused, with the row as the first stored it, which stays.
void TestRowVersions::updateNamingAnOlderVersionIsRefused() {
    TestDatabase db;
    const int payer = db.addTaxpayer(QStringLiteral("ООО Ромашка"));
    qint64 rowid = 0;
    JournalRow order;
    order.idTaxpayer = payer;
    db.addJournal(order, &rowid);
    Store& first = db.store();
    std::unique_ptr<Store> second = db.openAnother();
    const Record read = *second->findRow(db::journal_platej::table, rowid);

    first.update(db::journal_platej::table, rowid, {{db::journal_platej::summa_plat, qint64(200000)}},
                 read.rowVersion());
    QSignalSpy changes(second.get(), &Store::changed);
    try {
        second->update(db::journal_platej::table, rowid,
                       {{db::journal_platej::nazn_plat, QStringLiteral("Налог за апрель")}},
                       read.rowVersion());
        QFAIL("the older version was written over");
    } catch (const RecordChangedError& e) {
        QCOMPARE(e.table(), QStringLiteral("journal_platej"));
        QCOMPARE(e.stored().rowid(), rowid);
        QCOMPARE(e.stored().rowVersion(), read.rowVersion() + 1);
        QCOMPARE(e.stored().kopecks(db::journal_platej::summa_plat), qint64(200000));
        QVERIFY2(e.text().contains(QStringLiteral("другой пользователь")), qPrintable(e.text()));
    }
    QCOMPARE(changes.count(), 0);
    const Record now = *first.findRow(db::journal_platej::table, rowid);
    QCOMPARE(now.kopecks(db::journal_platej::summa_plat), qint64(200000));
    QCOMPARE(now.trimmed(db::journal_platej::nazn_plat), read.trimmed(db::journal_platej::nazn_plat));

    // Inside a transaction the refusal rolls back what came before it.
    QVERIFY_THROWS_EXCEPTION(RecordChangedError, second->transaction([&] {
        second->update(db::journal_platej::table, rowid, {{db::journal_platej::kbk, QStringLiteral("0")}});
        second->update(db::journal_platej::table, rowid, {{db::journal_platej::okato, QStringLiteral("0")}},
                       read.rowVersion());
    }));
    QCOMPARE(first.findRow(db::journal_platej::table, rowid)->trimmed(db::journal_platej::kbk),
             read.trimmed(db::journal_platej::kbk));

    // Named with the version stored now, the save goes through.
    second->update(db::journal_platej::table, rowid,
                   {{db::journal_platej::nazn_plat, QStringLiteral("Налог за апрель")}}, now.rowVersion());
    const Record saved = *first.findRow(db::journal_platej::table, rowid);
    QCOMPARE(saved.trimmed(db::journal_platej::nazn_plat), QStringLiteral("Налог за апрель"));
    QCOMPARE(saved.kopecks(db::journal_platej::summa_plat), qint64(200000));
    QCOMPARE(saved.rowVersion(), now.rowVersion() + 1);
}

void TestRowVersions::updateOfARowDeletedMeanwhileIsRefused_data() {
    QTest::addColumn<bool>("namingTheVersion");
    QTest::newRow("naming the version read") << true;
    QTest::newRow("naming no version") << false;
}

void TestRowVersions::updateOfARowDeletedMeanwhileIsRefused() {
    QFETCH(bool, namingTheVersion);
    TestDatabase db;
    const int bank = db.addBank(QStringLiteral("Банк"));
    std::unique_ptr<Store> second = db.openAnother();
    const Record read = *second->find(db::bank::table, db::bank::id_bank, bank);
    db.store().remove(db::bank::table, read.rowid());
    const Values values{{db::bank::name_bank, QStringLiteral("Банк и сын")}};
    try {
        if (namingTheVersion)
            second->update(db::bank::table, read.rowid(), values, read.rowVersion());
        else
            second->update(db::bank::table, read.rowid(), values);
        QFAIL("a deleted row was written");
    } catch (const RecordGoneError& e) {
        QCOMPARE(e.table(), QStringLiteral("bank"));
        QCOMPARE(e.rowid(), read.rowid());
        QVERIFY2(e.text().contains(QStringLiteral("записи больше нет")), qPrintable(e.text()));
    }
    QCOMPARE(db.store().count(db::bank::table), 0);
    QVERIFY_THROWS_EXCEPTION(RecordGoneError, second->remove(db::bank::table, read.rowid()));
}

// A version never read (a browse window's row) is no version: a fault of
// the caller, told before anything is written.
void TestRowVersions::unreadVersionIsRefused() {
    TestDatabase db;
    const int bank = db.addBank(QStringLiteral("Банк"));
    const qint64 rowid = rowidOf(db.store(), db::bank::id_bank, bank);
    QVERIFY_THROWS_EXCEPTION(Error, db.store().update(db::bank::table, rowid,
                                                      {{db::bank::name_bank, QStringLiteral("Другой")}}, -1));
    QCOMPARE(db.store().findRow(db::bank::table, rowid)->trimmed(db::bank::name_bank),
             QStringLiteral("Банк"));
    QCOMPARE(versionOf(db.store(), db::bank::table, rowid), 0);
}

void TestRowVersions::tablesAreLockedOnlyInsideATransaction() {
    TestDatabase db;
    Store& store = db.store();
    const QStringList referring{db::journal_platej::table, db::nalog::table, db::taxpayer::table};
    QVERIFY_THROWS_EXCEPTION(Error, store.lockTables(referring, Store::TableLock::Referred));
    store.transaction([&] {
        store.lockTables(referring, Store::TableLock::Referred);
        store.lockTables({db::journal_platej::table}, Store::TableLock::Referring);
        db.addTaxpayer(QStringLiteral("Внутри"));
    });
    QCOMPARE(store.count(db::taxpayer::table), 1);
    // A name the schema lacks is refused, and the transaction rolls back.
    QVERIFY_THROWS_EXCEPTION(Error, store.transaction([&] {
        db.addTaxpayer(QStringLiteral("Не сохранится"));
        store.lockTables({QStringLiteral("no_such_table")}, Store::TableLock::Referring);
    }));
    QCOMPARE(store.count(db::taxpayer::table), 1);
}

QTEST_GUILESS_MAIN(TestRowVersions)
#include "test_row_versions.moc"

// A row written as another database holds it (the copy to a server): its
// rowid and version as given, its values bound as they are; the next new row
// comes after the largest rowid once the rowids are continued.
void TestRowVersions::aCopiedRowKeepsItsRowidAndVersion() {
    TestDatabase db;
    Store& store = db.store();
    QVERIFY(store.tables().contains(QString(db::taxpayer::table)));
    QVERIFY(store.tables().contains(QString(db::settings::table)));
    QVERIFY(!store.tables().contains(QStringLiteral("schema_version")));
    const QString name = QStringLiteral("ООО «Д'Артаньян»; DROP TABLE bank; -- $1 ?");
    QSignalSpy changed(&store, &Store::changed);
    store.transaction([&] {
        store.insertRow(
            db::taxpayer::table, 40, 7,
            {{db::taxpayer::id_taxpayer, 5}, {db::taxpayer::name, name}, {db::taxpayer::inn, QVariant()}});
        store.continueRowids(db::taxpayer::table);
    });
    QCOMPARE(changed.count(), 1);
    const std::optional<Record> row = store.findRow(db::taxpayer::table, 40);
    QVERIFY(row);
    QCOMPARE(row->rowVersion(), 7);
    QCOMPARE(row->integer(db::taxpayer::id_taxpayer), 5);
    QCOMPARE(row->trimmed(db::taxpayer::name), name);
    QVERIFY(row->value(db::taxpayer::inn).isNull());
    QCOMPARE(store.insert(db::taxpayer::table, {{db::taxpayer::id_taxpayer, 6}}), 41);
    // A row of that rowid is there already: refused, nothing written.
    QVERIFY_THROWS_EXCEPTION(Error,
                             store.insertRow(db::taxpayer::table, 40, 0, {{db::taxpayer::id_taxpayer, 9}}));
    QCOMPARE(store.count(db::taxpayer::table), 2);
}
