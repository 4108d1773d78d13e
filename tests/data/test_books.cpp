#include "core/error.h"
#include "data/books.h"
#include "data/browse_cursor.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "tests/fixtures/test_database.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace tarvena;
using tarvena::test::TestDatabase;

namespace {

// Keeps the order of db::columns, which matters: the caller compares the result with the store's
// column list, and lists are equal only in the same order.
QStringList typedColumnsOf(const db::Table& table) {
    QStringList names;
    for (const db::Column& column : db::columns)
        if (column.table.view() == table.view())
            names << column;
    return names;
}

// One row in every book, the journal included, so every join query shows one.
void fillBooks(TestDatabase& db) {
    // The keys returned here are passed on, so that the rows of nalog, poluch and rasschet refer
    // to rows that exist; a join would leave them out otherwise.
    const int payer = db.addTaxpayer(QStringLiteral("ООО Ромашка"));
    const int bank = db.addBank(QStringLiteral("Банк"));
    const int bankPoluch = db.addBankPoluch(QStringLiteral("Банк получателя"));
    db.addNalog(payer);
    db.addPoluch(QStringLiteral("УФК"), bankPoluch);
    db.addRasschet(payer, bank);
    db.addVidOper();
    db.addOcher();
    db.addVidPlat();
    db.addJournal();
}

} // namespace

class TestBooks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedNamesAreTheSchemasNames();
    void everyBookIsDescribedOnce();
    void anUndescribedBookIsAnError();
    void descriptionsNameTheirOwnTables();
    void referringColumnsLieInOtherTables();
    void gridColumnsAreInTheBrowseData();
    void addNeedsNameEmptyBooksInOrder();
    void tablesAreShownByTheirRussianNames_data();
    void tablesAreShownByTheirRussianNames();
    void everyTableHasARussianName();
};

void TestBooks::typedNamesAreTheSchemasNames() {
    // Each table's typed columns are exactly the supplied database's, in order:
    // a name missing here, misspelt or left over fails.
    TestDatabase db;
    QSet<QString> tables;
    for (const db::Table& table : db::tables) {
        // A table listed twice in db::tables fails at its second entry.
        QVERIFY2(!tables.contains(table), table.name);
        tables.insert(table);
        QCOMPARE(typedColumnsOf(table), db.store().columns(table));
    }
}

void TestBooks::everyBookIsDescribedOnce() {
    const QList<Book>& all = books();
    QStringList tokens;
    QSet<int> ids;
    QSet<QString> items;
    QSet<int> shortcuts;
    for (const Book& b : all) {
        // Tokens need no set of their own: a double would show when the whole list is compared
        // after the loop.
        tokens << b.token;
        QVERIFY2(!ids.contains(int(b.id)), qPrintable(b.token));
        ids.insert(int(b.id));
        // Addresses are compared, not contents: both lookups must return this entry of books() and
        // not a copy or another one.
        QCOMPARE(&book(b.id), &b);
        QCOMPARE(bookByToken(b.token), &b);
        QVERIFY2(!items.contains(b.menuItem), qPrintable(b.menuItem));
        items.insert(b.menuItem);
        // Key_unknown means that the book has no shortcut. Several books may have none, so these
        // stay out of the check for doubles.
        if (b.shortcut.key() != Qt::Key_unknown) {
            QVERIFY2(!shortcuts.contains(b.shortcut.toCombined()), qPrintable(b.token));
            shortcuts.insert(b.shortcut.toCombined());
        }
        QVERIFY(!b.caption.isEmpty());
        QVERIFY(!b.columns.isEmpty());
        QVERIFY(!b.dialog.isEmpty());
    }
    QCOMPARE(tokens, QStringList({"JOURNAL", "TAXPAYER", "NALOG", "BANK_POLUCH", "BANK", "POLUCH", "RASSCHET",
                                  "VID_OPER", "OCHER_PL", "VIDPLAT"}));
    // The cursors must offer the same tokens in the same order as the books.
    QCOMPARE(BrowseCursors::tokens(), tokens);
    // Blanks round a token are dropped but its case counts: " NALOG " finds the book, while
    // "nalog" and an empty token give null.
    QCOMPARE(bookByToken(QStringLiteral(" NALOG ")), &book(BookId::Nalog));
    QVERIFY(!bookByToken(QStringLiteral("nalog")));
    QVERIFY(!bookByToken(QString()));
}

void TestBooks::anUndescribedBookIsAnError() {
    try {
        // book() returns a reference and has no null to give back, so an id without a description
        // must throw.
        book(static_cast<BookId>(99));
        QFAIL("no error for an undescribed book");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains(QStringLiteral("не описан")), qPrintable(e.text()));
    }
}

void TestBooks::descriptionsNameTheirOwnTables() {
    TestDatabase db;
    for (const Book& b : books()) {
        // The key has to be declared for the book's own table; the next check makes sure that the
        // database has the column too.
        QCOMPARE(b.key.table.view(), b.table.view());
        QVERIFY2(db.store().columns(b.table).contains(b.key), qPrintable(b.token));
        // A book may have no mark column, and then both checks are passed over.
        if (b.mark) {
            QCOMPARE(b.mark->table.view(), b.table.view());
            QVERIFY2(db.store().columns(b.table).contains(*b.mark), qPrintable(b.token));
        }
        // Its counter row is in the supplied database.
        QVERIFY2(db.store().hasCounter(b.counter), qPrintable(b.token));
        QCOMPARE(BrowseCursors(db.store()).byToken(b.token)->table(), QString(b.table));
    }
}

void TestBooks::referringColumnsLieInOtherTables() {
    TestDatabase db;
    int referred = 0;
    for (const Book& b : books()) {
        QSet<QString> columns;
        for (const BookReferrer& r : b.referrers) {
            QVERIFY2(r.column.table.view() != b.table.view(), qPrintable(b.token));
            QVERIFY2(db.store().columns(r.column.table).contains(r.column), r.column.name);
            // The set holds table and column name joined, because one column name occurs in
            // several tables, as id_taxpayer does in taxpayer and journal_platej.
            QVERIFY2(!columns.contains(QString(r.column.table) + QString(r.column)), r.column.name);
            columns.insert(QString(r.column.table) + QString(r.column));
            QVERIFY(!r.place.isEmpty());
        }
        // The one-place message names one place.
        if (b.refusalIndent >= 0)
            QCOMPARE(b.referrers.size(), 1);
        // Counts books with at least one referrer, not the referrers themselves: with ten books
        // the sum must be 9.
        referred += b.referrers.isEmpty() ? 0 : 1;
    }
    // Every reference book is referred to; the journal is not.
    QVERIFY(book(BookId::Journal).referrers.isEmpty());
    QCOMPARE(referred, int(books().size()) - 1);
}

void TestBooks::gridColumnsAreInTheBrowseData() {
    TestDatabase db;
    // One row in each book makes the count below exactly 1, so a join that loses or doubles its
    // row shows.
    fillBooks(db);
    BrowseCursors cursors(db.store());
    for (const Book& b : books()) {
        BrowseCursor* cursor = cursors.byToken(b.token);
        QVERIFY(cursor);
        QCOMPARE(cursor->source(), b.source);
        // A closed cursor counts 0 rows, so it has to be opened before the count.
        cursor->open();
        QCOMPARE(cursor->count(), 1);
        const Record row = cursor->recordAt(0);
        // The field is looked up in the row as read, so columns that come from a joined table are
        // covered too.
        for (const BrowseCursor::Column& c : b.columns)
            QVERIFY2(row.has(c.field), qPrintable(b.token + QLatin1Char(' ') + c.field));
    }
}

void TestBooks::addNeedsNameEmptyBooksInOrder() {
    TestDatabase db;
    const Book& accounts = book(BookId::Rasschet);
    // With nothing filled in, both needs are listed, each ending in a line break. Filling one book
    // takes away its line and leaves the other.
    QCOMPARE(addRefusal(db.store(), accounts), QStringLiteral("ДОБАВИТЬ ЗАПИСЬ НЕВОЗМОЖНО, ТАК КАК:\n"
                                                              "- НЕ ЗАПОЛНЕН СПРАВОЧНИК БАНКОВ\n"
                                                              "- - НЕТ ИНФОРМАЦИИ ПО НАЛОГОПЛАТЕЛЬЩИКАМ.\n"));
    db.addBank(QStringLiteral("Банк"));
    QCOMPARE(
        addRefusal(db.store(), accounts),
        QStringLiteral("ДОБАВИТЬ ЗАПИСЬ НЕВОЗМОЖНО, ТАК КАК:\n- - НЕТ ИНФОРМАЦИИ ПО НАЛОГОПЛАТЕЛЬЩИКАМ.\n"));
    db.addTaxpayer(QStringLiteral("ООО Ромашка"));
    // Empty text means that a record may be added; the heading goes with the last open need.
    QCOMPARE(addRefusal(db.store(), accounts), QString());
    // A book that needs none is never refused.
    QCOMPARE(addRefusal(db.store(), book(BookId::VidPlat)), QString());
    // A book that needed itself could never get its first record, and a need without a heading
    // would show a list that says nothing of what was refused.
    for (const Book& b : books())
        for (const BookNeed& need : b.addNeeds) {
            QVERIFY(need.book != b.id);
            QVERIFY(!need.line.isEmpty());
            QVERIFY(!b.addRefusalHeading.isEmpty());
        }
}

QTEST_GUILESS_MAIN(TestBooks)
// Summaries name each table as the bookkeeper knows it; every table of the
// schema has such a name, with no Latin letter in it.
void TestBooks::tablesAreShownByTheirRussianNames_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the journal") << "journal_platej"
                                 << "Журнал платежных документов";
    QTest::newRow("a book") << "taxpayer"
                            << "Справочник «Налогоплательщик»";
    QTest::newRow("a book whose caption has a comma")
        << "nalog"
        << "Справочник «Налоги, уплачиваемые налогоплательщиком»";
    QTest::newRow("a table of no book") << "nal_period"
                                        << "Таблица налоговых периодов";
    QTest::newRow("the settings") << "settings"
                                  << "Таблица настроек базы данных";
    QTest::newRow("the directory of БИК") << "bik_directory"
                                          << "Справочник БИК Банка России";
    QTest::newRow("in capitals, with blanks") << " AMOUNT_PLAT "
                                              << "Счетчики номеров платежных поручений";
    QTest::newRow("not the program's") << "other"
                                       << "other";
}

void TestBooks::tablesAreShownByTheirRussianNames() {
    QFETCH(QString, table);
    QFETCH(QString, shown);
    QCOMPARE(tableShownName(table), shown);
}

void TestBooks::everyTableHasARussianName() {
    // Looking for a Latin letter also catches a table without a description, since its schema name
    // would come back unchanged.
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const db::Table& table : db::tables)
        QVERIFY2(!tableShownName(table).contains(latin), qPrintable(tableShownName(table)));
}

#include "test_books.moc"
