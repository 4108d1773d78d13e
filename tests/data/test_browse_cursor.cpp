#include "core/error.h"
#include "core/formats.h"
#include "data/browse_cursor.h"
#include "data/store.h"
#include "tests/fixtures/test_database.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace tarvena;
using tarvena::test::JournalRow;
using tarvena::test::TestDatabase;
using Source = BrowseCursor::Source;

// A filter is one of the columns of filterSelectsRows_data and travels to the test in a QVariant.
Q_DECLARE_METATYPE(tarvena::JournalFilter)

namespace {

const QString kTaxpayer = QStringLiteral("taxpayer");

// Five taxpayers, keys 1 to 5, named T1 ... T5.
void addTaxpayers(TestDatabase& db, int n = 5) {
    // Needs an empty taxpayer table: the keys are given out by addTaxpayer and not set here.
    for (int i = 1; i <= n; ++i)
        db.addTaxpayer(QStringLiteral("T%1").arg(i), QStringLiteral("77%1").arg(i));
}

// Gives -1 when no row is current; the keys written in these tests start at 0, so the two cannot
// be confused.
int key(const BrowseCursor& cursor, const QString& column) {
    const std::optional<Record> r = cursor.current();
    return r ? r->integer(column) : -1;
}

// The row asked for has to exist, as the result of find() is used without a check.
qint64 rowidOf(TestDatabase& db, const QString& table, const QString& column, int value) {
    return db.store().find(table, column, value)->rowid();
}

// Goes through recordAt, so the list is complete even while a grid would still show blanks. An
// empty cursor gives an empty list.
QList<int> numbers(const BrowseCursor& cursor) {
    QList<int> result;
    for (int i = 0; i < cursor.count(); ++i)
        result << cursor.recordAt(i).integer(QStringLiteral("id_journal"));
    return result;
}

// The selection test journal: numbers 0 to 4 of 2026.
//   number  date        amount            taxpayer  account  recipient
//   0       01.03.2026  1500              1         1        1
//   1       15.03.2026  1234.5            2         2        1
//   2       31.03.2026  0.01              1         3        2
//   3       01.04.2026  1500              2         0        2
//   4       28.02.2026  999999999999.99   1         1        3
void addSelectionJournal(TestDatabase& db) {
    // Amounts are whole kopecks: 1234.5 is written as 123450. Account 0 in the fourth row makes it
    // an order without an account.
    const struct {
        QDate date;
        qint64 kopecks;
        int taxpayer, account, recipient;
    } rows[] = {
        {{2026, 3, 1}, 150000, 1, 1, 1},
        {{2026, 3, 15}, 123450, 2, 2, 1},
        {{2026, 3, 31}, 1, 1, 3, 2},
        {{2026, 4, 1}, 150000, 2, 0, 2},
        {{2026, 2, 28}, 99999999999999, 1, 1, 3},
    };
    // The order numbers are not set here: addJournal counts from 0 in the order of writing, and
    // the expected lists rely on that.
    for (const auto& r : rows) {
        JournalRow row;
        row.dataPlat = r.date;
        row.kopecks = r.kopecks;
        row.idTaxpayer = r.taxpayer;
        row.idRasschet = r.account;
        row.idPoluch = r.recipient;
        db.addJournal(row);
    }
}

JournalFilter filterOf(const QList<FilterClause>& clauses) {
    JournalFilter f;
    for (const FilterClause& c : clauses)
        f.add(c);
    return f;
}

// Both ends belong to the range: order 2 of 31.03 is selected and order 3 of 01.04 is not.
FilterClause march() {
    return FilterClause::dateRange(QDate(2026, 3, 1), QDate(2026, 3, 31));
}

// The sign and the amount in the text are made from the same op and kopecks that are compared, so
// the two cannot disagree.
FilterClause amount(FilterComparison::Op op, qint64 kopecks) {
    return FilterClause::amount(op, kopecks, filterOpText(op), kopecksToText(kopecks));
}

} // namespace

class TestBrowseCursor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensInStoredOrder();
    void closedCursorShowsNothing();
    void followsStoreWrites_data();
    void followsStoreWrites();
    void writesThroughOneCursorDoNotMoveAnother();
    void appendInsideTransaction();
    void largeJournalReadsInPages();
    void sparseSelectionReadsItsRows();
    void journalWithGapsShowsItsEndsAtOnce();
    void rowsComeAndGoBetweenPages();
    void selectionOfALargeJournal();
    void readsValuesAsTheStoreDoes();
    void readsInsideTheStoresTransaction();
    void failedReadNamesItsCause();
    void recordsOfOneCursorAreIndependent();
    void locate();
    void requeryKeepsTheRecord();
    void joinsShowOnlyResolvedRows();
    void joinFollowsItsTables();
    void filterSelectsRows_data();
    void filterSelectsRows();
    void filterFollowsWrites();
    void filterOnTableWithoutItsColumnsIsRefused();
    void gridRoles();
    void cursorsByToken();
};

void TestBrowseCursor::opensInStoredOrder() {
    TestDatabase db;
    // The table name is in capitals here and in small letters elsewhere; both must find the table.
    BrowseCursor cursor(db.store(), Source::Table, QStringLiteral("TAXPAYER"));
    cursor.open();
    QVERIFY(cursor.isOpen());
    // An open cursor on an empty table has no current row: -1 and no record, not row 0.
    QCOMPARE(cursor.count(), 0);
    QCOMPARE(cursor.currentRow(), -1);
    QVERIFY(!cursor.current());
    cursor.close();

    addTaxpayers(db, 3);
    // Stored order is the order of writing: the row written last comes last whatever its key.
    db.store().insert(kTaxpayer,
                      {{QStringLiteral("id_taxpayer"), 0}, {QStringLiteral("name"), QStringLiteral("T0")}});
    // Opening again reads the table afresh and makes the first row current.
    cursor.open();
    QCOMPARE(cursor.count(), 4);
    QCOMPARE(cursor.currentRow(), 0);
    QStringList names;
    for (int i = 0; i < cursor.count(); ++i)
        names << cursor.recordAt(i).trimmed(QStringLiteral("NAME"));
    QCOMPARE(names, QStringList({"T1", "T2", "T3", "T0"}));
    QCOMPARE(cursor.recordAt(0).text(QStringLiteral("name")).size(), 50); // padded as the store reads it
    // One row past the end gives an invalid record, not an error.
    QVERIFY(!cursor.recordAt(4).isValid());
}

void TestBrowseCursor::closedCursorShowsNothing() {
    TestDatabase db;
    addTaxpayers(db, 2);
    BrowseCursor cursor(db.store(), Source::Table, kTaxpayer);
    QCOMPARE(cursor.count(), 0);
    QCOMPARE(cursor.rowCount(), 0);
    db.addTaxpayer(QStringLiteral("T3")); // a closed cursor does not follow
    // locate() does not open the cursor; on a closed one it finds nothing.
    QVERIFY(!cursor.locate(QStringLiteral("id_taxpayer"), 1));
    cursor.open();
    // The row written while the cursor was closed is there once it opens, which makes 3 and not 2.
    QCOMPARE(cursor.count(), 3);
}

void TestBrowseCursor::followsStoreWrites_data() {
    QTest::addColumn<int>("startRow");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("target"); // key of the row written
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<int>("currentKey");
    // Rows count from 0 and keys from 1, so row 2 starts on key 3. Deleting key 1 leaves 4 rows
    // and moves that same record to row 1.
    QTest::newRow("insert after the current row") << 2 << "insert" << 6 << 6 << 2 << 3;
    QTest::newRow("insert into an empty-looking start") << 0 << "insert" << 6 << 6 << 0 << 1;
    QTest::newRow("delete before the current row") << 2 << "delete" << 1 << 4 << 1 << 3;
    QTest::newRow("delete after the current row") << 2 << "delete" << 5 << 4 << 2 << 3;
    QTest::newRow("delete the current row: the next takes its place") << 2 << "delete" << 3 << 4 << 2 << 4;
    // There is no row 4 among the four rows left, so the current row falls back to 3, which holds
    // key 4.
    QTest::newRow("delete the current last row: the previous one") << 4 << "delete" << 5 << 4 << 3 << 4;
    QTest::newRow("update the current row") << 2 << "update" << 3 << 5 << 2 << 3;
    QTest::newRow("update another row") << 2 << "update" << 1 << 5 << 2 << 3;
}

void TestBrowseCursor::followsStoreWrites() {
    QFETCH(int, startRow);
    QFETCH(QString, operation);
    QFETCH(int, target);
    QFETCH(int, count);
    QFETCH(int, currentRow);
    QFETCH(int, currentKey);
    TestDatabase db;
    addTaxpayers(db);
    BrowseCursor cursor(db.store(), Source::Table, kTaxpayer);
    // The update case reads the changed name back through data(), which needs a column to show it
    // in.
    cursor.setColumns({{QStringLiteral("НАЛОГОПЛАТЕЛЬЩИК"), 350, QStringLiteral("NAME"), false}});
    cursor.open();
    cursor.setCurrentRow(startRow);
    // Attached after open() and setCurrentRow(), so that the spies count only what the write sets
    // off.
    QSignalSpy resets(&cursor, &QAbstractItemModel::modelReset);
    QSignalSpy changedRows(&cursor, &QAbstractItemModel::dataChanged);

    if (operation == QLatin1String("insert"))
        QCOMPARE(db.addTaxpayer(QStringLiteral("T6")), target);
    else if (operation == QLatin1String("delete"))
        db.store().remove(kTaxpayer, rowidOf(db, kTaxpayer, QStringLiteral("id_taxpayer"), target));
    else
        db.store().update(kTaxpayer, rowidOf(db, kTaxpayer, QStringLiteral("id_taxpayer"), target),
                          {{QStringLiteral("name"), QStringLiteral("Изменён")}});

    QCOMPARE(cursor.count(), count);
    QCOMPARE(cursor.rowCount(), count);
    QCOMPARE(cursor.currentRow(), currentRow);
    QCOMPARE(key(cursor, QStringLiteral("id_taxpayer")), currentKey);
    QCOMPARE(resets.count(), 0); // one row at a time, not a new query
    if (operation == QLatin1String("update")) {
        QCOMPARE(changedRows.count(), 1);
        // The first argument of dataChanged is the top left index of the changed cells; its row
        // must be the row of the record written.
        const int row = changedRows.at(0).at(0).value<QModelIndex>().row();
        QCOMPARE(cursor.recordAt(row).integer(QStringLiteral("id_taxpayer")), target);
        QCOMPARE(cursor.data(cursor.index(row, 0), Qt::DisplayRole).toString(), QStringLiteral("Изменён"));
    }
}

void TestBrowseCursor::writesThroughOneCursorDoNotMoveAnother() {
    TestDatabase db;
    addTaxpayers(db);
    BrowseCursor first(db.store(), Source::Table, kTaxpayer);
    BrowseCursor second(db.store(), Source::Table, kTaxpayer);
    first.open();
    second.open();
    second.setCurrentRow(3); // T4
    // Attached once second stands on T4, so a signal counted here can only come from what is done
    // through first.
    QSignalSpy moved(&second, &BrowseCursor::currentRowChanged);

    // append() makes the new row current in the cursor it is called on and in no other: first goes
    // to row 5, while second gains a row and stays on T4.
    const qint64 rowid =
        first.append({{QStringLiteral("id_taxpayer"), 6}, {QStringLiteral("name"), QStringLiteral("T6")}});
    QCOMPARE(first.currentRow(), 5);
    QCOMPARE(first.current()->rowid(), rowid);
    first.setCurrentRow(1);
    first.editCurrent({{QStringLiteral("name"), QStringLiteral("T2*")}});
    QCOMPARE(first.currentRow(), 1);
    QCOMPARE(first.current()->trimmed(QStringLiteral("name")), QStringLiteral("T2*"));
    QCOMPARE(second.count(), 6);
    QCOMPARE(second.currentRow(), 3);
    // No signal, although second has grown to six rows: the new row came after its current one,
    // and T2 was changed in place.
    QVERIFY(moved.isEmpty());

    first.setCurrentRow(0);
    first.deleteCurrent();
    QCOMPARE(first.currentRow(), 0);
    QCOMPARE(key(first, QStringLiteral("id_taxpayer")), 2);
    QCOMPARE(key(second, QStringLiteral("id_taxpayer")), 4); // its row number moved up, its record did not
    QCOMPARE(second.currentRow(), 2);
    // Five taxpayers written, one appended, one deleted.
    QCOMPARE(db.store().count(kTaxpayer), 5);
}

void TestBrowseCursor::appendInsideTransaction() {
    TestDatabase db;
    addTaxpayers(db, 3);
    const int bank = db.addBankPoluch(QStringLiteral("Банк"));
    db.addPoluch(QStringLiteral("П1"), bank);
    db.addPoluch(QStringLiteral("П2"), bank);
    BrowseCursor taxpayer(db.store(), Source::Table, kTaxpayer);
    BrowseCursor poluch(db.store(), Source::PoluchBank, QStringLiteral("poluch"));
    taxpayer.open();
    poluch.open();
    // The row shows after the commit, and becomes current then.
    qint64 newTaxpayer = 0;
    // append() returns the rowid while the transaction is still open. Kept outside the lambda, it
    // can be compared with the current record after the commit.
    qint64 newPoluch = 0;
    db.store().transaction([&] {
        // An update of the same table goes before the append, so more than one change is waiting
        // when the commit comes.
        db.store().updateWhere(kTaxpayer, {}, {}, {{QStringLiteral("mark"), QString()}});
        newTaxpayer = taxpayer.append(
            {{QStringLiteral("id_taxpayer"), 4}, {QStringLiteral("mark"), QStringLiteral("*")}});
        newPoluch = poluch.append({{QStringLiteral("id_poluch"), 3}, {QStringLiteral("id_bank"), bank}});
    });
    QCOMPARE(taxpayer.count(), 4);
    QCOMPARE(taxpayer.current()->rowid(), newTaxpayer);
    // The joined cursor can show its new row because id_bank names a bank that exists.
    QCOMPARE(poluch.count(), 3);
    QCOMPARE(poluch.current()->rowid(), newPoluch);
}

void TestBrowseCursor::largeJournalReadsInPages() {
    TestDatabase db;
    const int n = 1000;
    // One transaction for the thousand inserts, in place of a commit after each.
    db.store().transaction([&] {
        for (int i = 0; i < n; ++i)
            db.store().insertJournal(QStringLiteral("2026"), i,
                                     {{QStringLiteral("data_plat"), QDate(2026, 1, 1).addDays(i % 365)},
                                      {QStringLiteral("summa_plat"), QVariant::fromValue<qint64>(i + 1)}});
    });
    BrowseCursor journal(db.store(), Source::Table, QStringLiteral("journal_platej"));
    journal.setColumns({{QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false},
                        {QStringLiteral("СУММА"), 100, QStringLiteral("SUMMA_PLAT"), false}});
    journal.open();
    QCOMPARE(journal.count(), n);
    for (int row : {0, 127, 128, 500, n - 1}) {
        // Order i was written in place i with i + 1 kopecks, so row, number and amount check one
        // another: row 127 holds number 127 and shows 1,28.
        QCOMPARE(journal.recordAt(row).integer(QStringLiteral("id_journal")), row);
        // the grid shows amounts with two decimals
        QCOMPARE(journal.data(journal.index(row, 1), Qt::DisplayRole).toString(),
                 QStringLiteral("%1,%2").arg((row + 1) / 100).arg((row + 1) % 100, 2, 10, QLatin1Char('0')));
    }
    journal.setCurrentRow(700);
    db.addJournal();
    QCOMPARE(journal.count(), n + 1);
    // addJournal takes the next number, 1000, and stored order puts the new row last.
    QCOMPARE(journal.recordAt(n).integer(QStringLiteral("id_journal")), n);
    QCOMPARE(journal.currentRow(), 700);
    // Row 10 lies before the current one, so row 700 becomes 699 and still holds order 700.
    db.store().remove(QStringLiteral("journal_platej"), journal.recordAt(10).rowid());
    QCOMPARE(journal.currentRow(), 699);
    QCOMPARE(key(journal, QStringLiteral("id_journal")), 700);
}

void TestBrowseCursor::sparseSelectionReadsItsRows() {
    TestDatabase db;
    const int n = 400;
    QList<int> mine; // numbers of taxpayer 1's orders: every seventh, spread over the journal
    db.store().transaction([&] {
        for (int i = 0; i < n; ++i) {
            JournalRow row;
            row.idTaxpayer = i % 7 == 3 ? 1 : 2;
            row.kopecks = i + 1;
            if (row.idTaxpayer == 1)
                mine << db.addJournal(row);
            else
                db.addJournal(row);
        }
    });
    BrowseCursor journal(db.store(), Source::Table, QStringLiteral("journal_platej"));
    journal.setColumns({{QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false},
                        {QStringLiteral("СУММА"), 100, QStringLiteral("SUMMA_PLAT"), false}});
    journal.open();
    QList<int> all;
    for (int i = 0; i < n; ++i)
        all << i;
    QCOMPARE(numbers(journal), all); // every page boundary of the whole journal

    journal.setFilter(filterOf({FilterClause::taxpayer(1)}));
    QCOMPARE(numbers(journal), mine);
    // Read from the end first, so each page comes from its own query.
    for (int row : {int(mine.size()) - 1, 20, 19, 0}) {
        const int number = mine[row];
        QCOMPARE(journal.data(journal.index(row, 0), Qt::DisplayRole).toString(), QString::number(number));
        QCOMPARE(
            journal.data(journal.index(row, 1), Qt::DisplayRole).toString(),
            QStringLiteral("%1,%2").arg((number + 1) / 100).arg((number + 1) % 100, 2, 10, QLatin1Char('0')));
    }

    // Fewer rows than a page, still spread: a query of its own size.
    journal.setFilter(filterOf({FilterClause::taxpayer(1), FilterClause::numberRange(0, 100)}));
    const QList<int> few = mine.mid(0, 14);
    QCOMPARE(few.last(), 94);
    // The grid's page first: a whole record read would answer the grid from its own cache.
    QCOMPARE(journal.data(journal.index(13, 0), Qt::DisplayRole).toString(), QString::number(few[13]));
    // Other grid columns: the page is read with them, not with the text made for the old ones.
    journal.setColumns({{QStringLiteral("СУММА"), 100, QStringLiteral("SUMMA_PLAT"), false},
                        {QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false}});
    for (int row : {13, 0}) {
        QCOMPARE(journal.data(journal.index(row, 1), Qt::DisplayRole).toString(), QString::number(few[row]));
        QCOMPARE(journal.data(journal.index(row, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("0,%1").arg(few[row] + 1, 2, 10, QLatin1Char('0')));
    }
    QCOMPARE(numbers(journal), few);
    // Pages of twenty again after the short one.
    journal.setFilter(filterOf({FilterClause::taxpayer(1)}));
    for (int row : {int(mine.size()) - 1, 20, 0})
        QCOMPARE(journal.data(journal.index(row, 1), Qt::DisplayRole).toString(), QString::number(mine[row]));
}

namespace {

// A journal of n orders numbered 0 ... n - 1 in stored order.
void addOrders(TestDatabase& db, int n) {
    // Taxpayers take turns: order i belongs to 1 + i % 3, so orders 1, 4 and 7 are taxpayer 2's.
    // The amount is i + 1 kopecks.
    db.store().transaction([&] {
        for (int i = 0; i < n; ++i)
            db.store().insertJournal(QStringLiteral("2026"), i,
                                     {{QStringLiteral("data_plat"), QDate(2026, 1, 1).addDays(i % 365)},
                                      {QStringLiteral("summa_plat"), QVariant::fromValue<qint64>(i + 1)},
                                      {QStringLiteral("id_taxpayer"), 1 + i % 3}});
    });
}

// What a grid would paint in its first column. A row not placed yet gives empty text here, where
// recordAt() would read it.
QString shown(const BrowseCursor& cursor, int row) {
    return cursor.data(cursor.index(row, 0), Qt::DisplayRole).toString();
}

} // namespace

void TestBrowseCursor::journalWithGapsShowsItsEndsAtOnce() {
    TestDatabase db;
    const int n = 2000;
    addOrders(db, n);
    // Every tenth order deleted: the keys have gaps, so they are read in a pass of their own.
    QList<int> left;
    for (int i = 0; i < n; ++i) {
        // Takes out 4, 14 and so on up to 1994, 200 orders in all. Of the 1800 left, row 4 already
        // shows number 5.
        if (i % 10 == 4)
            db.store().remove(
                QStringLiteral("journal_platej"),
                db.store().find(QStringLiteral("journal_platej"), QStringLiteral("id_journal"), i)->rowid());
        else
            left << i;
    }
    BrowseCursor journal(db.store(), Source::Table, QStringLiteral("journal_platej"));
    journal.setColumns({{QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false}});
    // Attached before open(), so that a signal sent while opening would be counted too.
    QSignalSpy changed(&journal, &QAbstractItemModel::dataChanged);
    journal.open();
    const int count = int(left.size());
    QCOMPARE(journal.count(), count);
    // The first and the last screens, and the pages next to them, are there at once.
    for (int row : {0, 19, 20, 45, count - 1, count - 20, count - 21, count - 50})
        QCOMPARE(shown(journal, row), QString::number(left[row]));
    // A row in the middle shows once the pass has placed it; the grid is told.
    const int middle = count / 2;
    // With 1800 rows left this is row 900, order 1000, far from both ends. It is still empty, and
    // no dataChanged has been sent so far.
    QCOMPARE(shown(journal, middle), QString());
    QVERIFY(changed.isEmpty());
    // QTRY_COMPARE asks again and again and processes events in between, so the pass can go on and
    // the cell fills in the end.
    QTRY_COMPARE(shown(journal, middle), QString::number(left[middle]));
    QVERIFY(!changed.isEmpty());
    // A command needs no waiting: it reads every row by its number.
    BrowseCursor other(db.store(), Source::Table, QStringLiteral("journal_platej"));
    // Read straight after open(), with no events processed in between, so nothing here can depend
    // on the pass having finished.
    other.open();
    QCOMPARE(numbers(other), left);
    QVERIFY(other.locate(QStringLiteral("id_journal"), left[middle]));
    QCOMPARE(other.currentRow(), middle);
}

void TestBrowseCursor::rowsComeAndGoBetweenPages() {
    TestDatabase db;
    addOrders(db, 300);
    BrowseCursor journal(db.store(), Source::Table, QStringLiteral("journal_platej"));
    journal.setColumns({{QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false}});
    journal.open();
    QList<int> expected;
    for (int i = 0; i < 300; ++i)
        expected << i;
    // A page read in the middle, and the one at the end.
    QCOMPARE(shown(journal, 150), QStringLiteral("150"));
    QCOMPARE(shown(journal, 299), QStringLiteral("299"));
    journal.setCurrentRow(160);
    // Looks an order up by its number each time, because row numbers in the cursor shift with each
    // deletion.
    const auto rowidOfNumber = [&](int number) {
        return db.store()
            .find(QStringLiteral("journal_platej"), QStringLiteral("id_journal"), number)
            ->rowid();
    };
    // Deleted: one inside the page read, one in a page not read yet, one before both.
    for (int number : {155, 200, 3}) {
        db.store().remove(QStringLiteral("journal_platej"), rowidOfNumber(number));
        expected.removeOne(number);
    }
    // Orders 155 and 3 stood before row 160 and order 200 after it, so the current row is 160 - 2
    // = 158, with the same order in it.
    QCOMPARE(journal.currentRow(), 158);
    QCOMPARE(key(journal, QStringLiteral("id_journal")), 160);
    db.addJournal(); // number 300 at the end
    expected << 300;
    // 300 orders less the three deleted, plus the new one.
    QCOMPARE(journal.count(), 298);
    QCOMPARE(numbers(journal), expected);
    // Rows beside the gaps. Row 2 shows 2 and row 3 already 4; row 153 shows 154, the last before
    // the missing 155; row 197 shows 199, the last before the missing 200; row 297 is the new
    // order 300.
    for (int row : {0, 2, 3, 151, 152, 153, 196, 197, 297})
        QCOMPARE(shown(journal, row), QString::number(expected[row]));
    // The row deleted last in stored order comes back as a new row: it shows at the end.
    db.store().remove(QStringLiteral("journal_platej"), rowidOfNumber(300));
    expected.removeLast();
    QCOMPARE(numbers(journal), expected);
    // Order 300 stood after the current row, so its going moves nothing.
    QCOMPARE(journal.currentRow(), 158);
}

void TestBrowseCursor::selectionOfALargeJournal() {
    TestDatabase db;
    addOrders(db, 600);
    BrowseCursor journal(db.store(), Source::Table, QStringLiteral("journal_platej"));
    journal.setColumns({{QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false}});
    journal.open();
    journal.setCurrentRow(400);
    // Order 400 is in this selection itself, as 1 + 400 % 3 is 2, yet it does not stay current: a
    // new filter starts at its first row.
    journal.setFilter(filterOf({FilterClause::taxpayer(2), FilterClause::numberRange(100, 499)}));
    QList<int> mine;
    // Gives 100, 103 and so on up to 499, 134 orders.
    for (int i = 100; i <= 499; ++i)
        if (1 + i % 3 == 2)
            mine << i;
    QCOMPARE(journal.count(), int(mine.size()));
    QCOMPARE(journal.currentRow(), 0);
    // Its last screen, then its first, then the middle.
    for (int row : {int(mine.size()) - 1, int(mine.size()) - 20, 0, 19, int(mine.size()) / 2})
        QCOMPARE(shown(journal, row), QString::number(mine[row]));
    QCOMPARE(numbers(journal), mine);
    // An order changed into the selection joins it in its place; one changed out leaves.
    journal.setCurrentRow(10);
    // Row 10 is order 130. The order that joins at row 1 below pushes it to row 11, so the number
    // is remembered and not the row.
    const int current = key(journal, QStringLiteral("id_journal"));
    // Order 102 was taxpayer 1's, as 102 % 3 is 0, and lies within the number range. As taxpayer
    // 2's it comes between 100 and 103, at index 1.
    db.store().updateWhere(QStringLiteral("journal_platej"), QStringLiteral("id_journal"), 102,
                           {{QStringLiteral("id_taxpayer"), 2}});
    db.store().updateWhere(QStringLiteral("journal_platej"), QStringLiteral("id_journal"), mine.last(),
                           {{QStringLiteral("id_taxpayer"), 1}});
    mine.insert(1, 102);
    mine.removeLast();
    QCOMPARE(numbers(journal), mine);
    QCOMPARE(key(journal, QStringLiteral("id_journal")), current);
    journal.clearFilter();
    QCOMPARE(journal.count(), 600);
    QCOMPARE(shown(journal, 599), QStringLiteral("599"));
}

void TestBrowseCursor::readsValuesAsTheStoreDoes() {
    TestDatabase db;
    // Quotes of several kinds here, and a semicolon with SQL words in the order below, must come
    // back as plain text, character for character.
    db.addTaxpayer(QStringLiteral("ООО «Ромашка» \"Дом\" 'и' сад"), QStringLiteral("7701234567"), 0,
                   QStringLiteral("*"));
    JournalRow row;
    row.kopecks = 99999999999999;
    row.dopNazv = QString(); // stored as empty text
    row.naznPlat = QStringLiteral("Налог; DROP TABLE journal_platej; --");
    row.dataPrint = QDate(2026, 3, 20);
    qint64 rowid = 0;
    db.addJournal(row, &rowid);
    // A second order, so that locateRowid() has to pick the right one of two rows.
    db.addJournal(JournalRow(), nullptr);

    const struct {
        const char* table;
        qint64 rowid;
    } rows[] = {{"journal_platej", rowid}, {"taxpayer", 1}};
    for (const auto& r : rows) {
        const QString table = QString::fromLatin1(r.table);
        BrowseCursor cursor(db.store(), Source::Table, table);
        cursor.open();
        QVERIFY(cursor.locateRowid(r.rowid));
        const Record shown = *cursor.current();
        const Record stored = *db.store().findRow(table, r.rowid);
        QCOMPARE(shown.rowid(), stored.rowid());
        for (const QString& column : db.store().columns(table)) {
            const QByteArray name = (table + QLatin1Char('.') + column).toUtf8();
            // Type and null state are compared apart from the value, because a QVariant can equal
            // one of another number type, and a null text equals an empty one.
            QVERIFY2(shown.value(column).metaType() == stored.value(column).metaType(), name.constData());
            QVERIFY2(shown.value(column).isNull() == stored.value(column).isNull(), name.constData());
            QVERIFY2(shown.value(column) == stored.value(column), name.constData());
            QVERIFY2(shown.text(column) == stored.text(column), name.constData());
            QVERIFY2(shown.trimmed(column) == stored.trimmed(column), name.constData());
        }
    }
}

void TestBrowseCursor::readsInsideTheStoresTransaction() {
    TestDatabase db;
    addTaxpayers(db, 3);
    BrowseCursor cursor(db.store(), Source::Table, kTaxpayer);
    cursor.open();
    // The cursor reads on the store's own connection: it sees a write not yet committed.
    QVERIFY_THROWS_EXCEPTION(Error, db.store().transaction([&] {
        db.addTaxpayer(QStringLiteral("T4"));
        cursor.requery();
        // A check that fails inside the lambda only returns from it. No Error is thrown then, so
        // the macro round the transaction fails as well.
        QCOMPARE(cursor.count(), 4);
        QVERIFY(cursor.locate(QStringLiteral("name"), QStringLiteral("T4")));
        QCOMPARE(cursor.currentRow(), 3);
        // An exception that leaves the lambda makes the store roll back, and it comes on to the
        // caller, where the macro expects it.
        throw Error(QStringLiteral("отказ"));
    }));
    // Rolled back: the row gone reads as an empty record until the keys are read again.
    QVERIFY(!cursor.recordAt(3).isValid());
    QCOMPARE(cursor.data(cursor.index(3, 0), Qt::DisplayRole), QVariant());
    cursor.requery();
    QCOMPARE(cursor.count(), 3);
    // Row 3 was current since locate() and is gone, so the last row left takes its place.
    QCOMPARE(cursor.currentRow(), 2);
}

void TestBrowseCursor::failedReadNamesItsCause() {
    TestDatabase db;
    db.addVidPlat(QStringLiteral("ПОЧТОЙ"));
    BrowseCursor cursor(db.store(), Source::Table, QStringLiteral("vidplat"));
    cursor.setColumns({{QStringLiteral("ВИД"), 100, QStringLiteral("NAME"), false}});
    cursor.open();
    QCOMPARE(cursor.count(), 1);
    // Another program takes the table away behind the cursor's back.
    if (TestDatabase::onServer()) {
        QString error;
        // A second store on the same server database plays the other program.
        const std::unique_ptr<Store> other = db.openAgain(&error);
        QVERIFY2(other, qPrintable(error));
        QSqlQuery q(other->database());
        QVERIFY(q.exec(QStringLiteral("DROP TABLE vidplat")));
    } else {
        {
            // The block lets the connection and its query go before removeDatabase, which must not
            // run while they are in use.
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(db.dbPath());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("DROP TABLE vidplat")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }
    // The engine's own words for it.
    const QString gone =
        TestDatabase::onServer() ? QStringLiteral("does not exist") : QStringLiteral("no such table");

    // Painting never throws: the cell is empty.
    QCOMPARE(cursor.data(cursor.index(0, 0), Qt::DisplayRole).toString(), QString());
    // An empty record would look like a row that has been deleted, so a failed read must throw.
    // The text has to name both what was being read and the engine's reason.
    try {
        cursor.recordAt(0);
        QFAIL("a failed read must throw");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains(QStringLiteral("чтение таблицы vidplat")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(gone), qPrintable(e.text()));
    }
    // Both run queries of their own and must fail in the same way, not answer as if the table were
    // empty.
    QVERIFY_THROWS_EXCEPTION(Error, cursor.requery());
    QVERIFY_THROWS_EXCEPTION(Error, cursor.locate(QStringLiteral("name"), QStringLiteral("ПОЧТОЙ")));
}

void TestBrowseCursor::recordsOfOneCursorAreIndependent() {
    TestDatabase db;
    addTaxpayers(db, 2);
    BrowseCursor cursor(db.store(), Source::Table, kTaxpayer);
    cursor.open();
    const Record first = cursor.recordAt(0);
    // Whatever the copy shares with its original inside, a change to the copy must not reach it.
    Record changed = first;
    changed.set(QStringLiteral("NAME"), QStringLiteral("Другой"), 50);
    // set() adds a name that the record lacks, and names are matched whatever their case: extra is
    // read back as Extra.
    changed.set(QStringLiteral("extra"), 7, 0);
    QCOMPARE(changed.trimmed(QStringLiteral("name")), QStringLiteral("Другой"));
    QCOMPARE(changed.integer(QStringLiteral("Extra")), 7);
    // The record it was copied from, and the other records of the cursor, stay as read.
    QCOMPARE(first.trimmed(QStringLiteral("Name")), QStringLiteral("T1"));
    QVERIFY(!first.has(QStringLiteral("extra")));
    // A record that was read throws for a name it lacks; an empty record, further down, gives
    // empty text for one.
    QVERIFY_THROWS_EXCEPTION(Error, first.value(QStringLiteral("extra")));
    QVERIFY(!cursor.recordAt(1).has(QStringLiteral("extra")));
    QCOMPARE(cursor.recordAt(0).trimmed(QStringLiteral("NAME")), QStringLiteral("T1"));
    QCOMPARE(cursor.recordAt(1).text(QStringLiteral("nAmE")).size(), 50);
    // An empty record reads as empty values.
    const Record none = cursor.recordAt(2);
    QVERIFY(!none.isValid());
    QVERIFY(!none.has(QStringLiteral("name")));
    QCOMPARE(none.text(QStringLiteral("no_such_column")), QString());
    QVERIFY(none.value(QStringLiteral("name")).isNull());
}

void TestBrowseCursor::locate() {
    TestDatabase db;
    addTaxpayers(db);
    BrowseCursor cursor(db.store(), Source::Table, kTaxpayer);
    cursor.open();
    QSignalSpy moved(&cursor, &BrowseCursor::currentRowChanged);
    QVERIFY(cursor.locate(QStringLiteral("ID_TAXPAYER"), 4));
    QCOMPARE(cursor.currentRow(), 3);
    QCOMPARE(moved.count(), 1);
    // The signal carries the new row number.
    QCOMPARE(moved.at(0).at(0).toInt(), 3);
    QVERIFY(!cursor.locate(QStringLiteral("id_taxpayer"), 9));
    QCOMPARE(cursor.currentRow(), 3); // not moved
    // Trailing blanks do not count: the name is read padded to 50 characters, yet this shorter
    // text finds it.
    QVERIFY(cursor.locate(QStringLiteral("name"), QStringLiteral("T2                ")));
    QCOMPARE(cursor.currentRow(), 1);
    QVERIFY(cursor.locateRowid(rowidOf(db, kTaxpayer, QStringLiteral("id_taxpayer"), 5)));
    QCOMPARE(cursor.currentRow(), 4);
    QVERIFY(!cursor.locateRowid(12345));
    // A column that does not exist is a mistake in the call and throws, while a value that is not
    // found is an ordinary answer, false.
    QVERIFY_THROWS_EXCEPTION(Error, cursor.locate(QStringLiteral("no_column"), 1));
}

void TestBrowseCursor::requeryKeepsTheRecord() {
    TestDatabase db;
    addTaxpayers(db);
    BrowseCursor cursor(db.store(), Source::Table, kTaxpayer);
    cursor.open();
    cursor.setCurrentRow(3);
    cursor.requery();
    QCOMPARE(key(cursor, QStringLiteral("id_taxpayer")), 4);
    // Closing drops the position, so the cursor does not go back to row 3 afterwards.
    cursor.close();
    QVERIFY(!cursor.isOpen());
    cursor.requery(); // opens a closed cursor, at its first row
    QCOMPARE(cursor.currentRow(), 0);
}

void TestBrowseCursor::joinsShowOnlyResolvedRows() {
    TestDatabase db;
    // One taxpayer, one bank and one recipient's bank are written. The keys with 10 added further
    // down point at no row.
    const int payer = db.addTaxpayer(QStringLiteral("ООО Ромашка"), QStringLiteral("7701234567"));
    const int bank =
        db.addBank(QStringLiteral("Сбер"), QStringLiteral("7707083893"), QStringLiteral("773601001"));
    const int recipientBank = db.addBankPoluch(QStringLiteral("ГУ Банка России"),
                                               QStringLiteral("7702235133"), QStringLiteral("770201002"));
    db.addNalog(payer, QStringLiteral("18210102010011000110"), QStringLiteral("НДФЛ"));
    db.addNalog(payer + 10); // its taxpayer does not exist
    db.addPoluch(QStringLiteral("УФК"), recipientBank);
    db.addPoluch(QStringLiteral("Без банка"), recipientBank + 10);
    // Of the three accounts only the first is whole: the second lacks its bank and the third its
    // taxpayer, and either is enough to hide the row.
    db.addRasschet(payer, bank, QStringLiteral("40702810000000000001"));
    db.addRasschet(payer, bank + 10, QStringLiteral("40702810000000000002"));
    db.addRasschet(payer + 10, bank, QStringLiteral("40702810000000000003"));

    BrowseCursor nalog(db.store(), Source::NalogPoluch, QStringLiteral("nalog"));
    BrowseCursor poluch(db.store(), Source::PoluchBank, QStringLiteral("poluch"));
    BrowseCursor rasschet(db.store(), Source::RasschetBank, QStringLiteral("rasschet"));
    nalog.open();
    poluch.open();
    rasschet.open();

    QCOMPARE(nalog.count(), 1);
    // The store counts the table and the cursor the join: two rows against one. The hidden row is
    // still stored.
    QCOMPARE(db.store().count(QStringLiteral("nalog")), 2);
    const Record tax = nalog.recordAt(0);
    QCOMPARE(tax.trimmed(QStringLiteral("NAME_NALOG")), QStringLiteral("НДФЛ"));
    QCOMPARE(tax.trimmed(QStringLiteral("INN")), QStringLiteral("7701234567"));
    QCOMPARE(tax.trimmed(QStringLiteral("NAME")), QStringLiteral("ООО Ромашка"));
    // A column from the joined table comes padded like one from the table itself.
    QCOMPARE(tax.text(QStringLiteral("name")).size(), 50);

    QCOMPARE(poluch.count(), 1);
    QCOMPARE(db.store().count(QStringLiteral("poluch")), 2);
    const Record recipient = poluch.recordAt(0);
    QCOMPARE(recipient.trimmed(QStringLiteral("name_poluch")), QStringLiteral("УФК"));
    // Recipients take their bank from bank_poluch and accounts theirs from bank. The two banks
    // have different names and numbers, so a mix-up would show.
    QCOMPARE(recipient.trimmed(QStringLiteral("Name_Bank")), QStringLiteral("ГУ Банка России"));
    QCOMPARE(recipient.trimmed(QStringLiteral("Inn_Bank")), QStringLiteral("7702235133"));
    QCOMPARE(recipient.trimmed(QStringLiteral("Kpp_Bank")), QStringLiteral("770201002"));

    QCOMPARE(rasschet.count(), 1);
    QCOMPARE(db.store().count(QStringLiteral("rasschet")), 3);
    const Record account = rasschet.recordAt(0);
    QCOMPARE(account.trimmed(QStringLiteral("n_schet")), QStringLiteral("40702810000000000001"));
    QCOMPARE(account.trimmed(QStringLiteral("name_bank")), QStringLiteral("Сбер"));
    QCOMPARE(account.trimmed(QStringLiteral("kpp_bank")), QStringLiteral("773601001"));
    QCOMPARE(account.trimmed(QStringLiteral("inn")), QStringLiteral("7701234567"));
    QCOMPARE(account.integer(QStringLiteral("id_rasschet")), 1);

    // Locate by a column of the joined table.
    QVERIFY(nalog.locate(QStringLiteral("inn"), QStringLiteral("7701234567")));
    QVERIFY(!nalog.locate(QStringLiteral("id_nalog"), 2)); // hidden
}

void TestBrowseCursor::joinFollowsItsTables() {
    TestDatabase db;
    const int bank1 = db.addBankPoluch(QStringLiteral("Банк 1"));
    const int bank2 = db.addBankPoluch(QStringLiteral("Банк 2"));
    db.addPoluch(QStringLiteral("П1"), bank1);
    db.addPoluch(QStringLiteral("П2"), bank2);
    db.addPoluch(QStringLiteral("П3"), bank1);
    BrowseCursor poluch(db.store(), Source::PoluchBank, QStringLiteral("poluch"));
    poluch.open();
    poluch.setCurrentRow(2); // П3

    db.addPoluch(QStringLiteral("П4"), bank2);
    // П4 comes last in stored order, so row 2 still holds П3.
    QCOMPARE(poluch.count(), 4);
    QCOMPARE(poluch.current()->trimmed(QStringLiteral("name_poluch")), QStringLiteral("П3"));

    // The bank of П2 goes: П2 leaves the window, П3 stays current.
    db.store().remove(QStringLiteral("bank_poluch"),
                      rowidOf(db, QStringLiteral("bank_poluch"), QStringLiteral("id_bank"), bank2));
    // П2 and П4 both used the second bank, so removing one row of another table takes the cursor
    // from four rows to two.
    QCOMPARE(poluch.count(), 2);
    QCOMPARE(poluch.current()->trimmed(QStringLiteral("name_poluch")), QStringLiteral("П3"));

    // A bank renamed shows at once.
    db.store().updateWhere(QStringLiteral("bank_poluch"), QStringLiteral("id_bank"), bank1,
                           {{QStringLiteral("name_bank"), QStringLiteral("Банк первый")}});
    QCOMPARE(poluch.current()->trimmed(QStringLiteral("name_bank")), QStringLiteral("Банк первый"));

    // Writes go to the base table.
    poluch.editCurrent({{QStringLiteral("name_poluch"), QStringLiteral("П3*")}});
    QCOMPARE(db.store()
                 .find(QStringLiteral("poluch"), QStringLiteral("id_poluch"), 3)
                 ->trimmed(QStringLiteral("name_poluch")),
             QStringLiteral("П3*"));
    QCOMPARE(poluch.current()->trimmed(QStringLiteral("name_poluch")), QStringLiteral("П3*"));
    // П3 was the last of two rows shown, so П1 in row 0 becomes current. The table still holds П1,
    // П2 and П4, the last two hidden for want of their bank.
    poluch.deleteCurrent();
    QCOMPARE(db.store().count(QStringLiteral("poluch")), 3);
    QCOMPARE(poluch.count(), 1);
    QCOMPARE(poluch.currentRow(), 0);
    // The key comes from the caller and need not follow the others. The row shows because the
    // first bank still exists.
    const qint64 rowid =
        poluch.append({{QStringLiteral("id_poluch"), 9}, {QStringLiteral("id_bank"), bank1}});
    QCOMPARE(poluch.current()->rowid(), rowid);
}

void TestBrowseCursor::filterSelectsRows_data() {
    using Op = FilterComparison::Op;
    QTest::addColumn<JournalFilter>("filter");
    // Holds order numbers from addSelectionJournal, in the order in which the cursor must show
    // them.
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("no clause") << JournalFilter() << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("number range") << filterOf({FilterClause::numberRange(1, 3)}) << QList<int>{1, 2, 3};
    QTest::newRow("number range of one") << filterOf({FilterClause::numberRange(2, 2)}) << QList<int>{2};
    QTest::newRow("date range, both ends included") << filterOf({march()}) << QList<int>{0, 1, 2};
    QTest::newRow("date range of one day")
        << filterOf({FilterClause::dateRange(QDate(2026, 3, 15), QDate(2026, 3, 15))}) << QList<int>{1};
    QTest::newRow("amount equal") << filterOf({amount(Op::Equal, 150000)}) << QList<int>{0, 3};
    // Orders 0 and 3 equal the limit of 1500 and so belong neither below it nor above it.
    QTest::newRow("amount below") << filterOf({amount(Op::Less, 150000)}) << QList<int>{1, 2};
    QTest::newRow("amount above") << filterOf({amount(Op::Greater, 150000)}) << QList<int>{4};
    // As text, 1500 would sort before 200, since 1 comes before 2. As numbers, 150000 kopecks is
    // more than 20000 and orders 0 and 3 are selected.
    QTest::newRow("amount compared as a number, not as text")
        << filterOf({amount(Op::Greater, 20000)}) << QList<int>{0, 1, 3, 4};
    // The limit is one kopeck below the amount of order 1, which must still be selected.
    QTest::newRow("amount to the kopeck")
        << filterOf({amount(Op::Greater, 123449)}) << QList<int>{0, 1, 3, 4};
    QTest::newRow("taxpayer") << filterOf({FilterClause::taxpayer(2)}) << QList<int>{1, 3};
    QTest::newRow("account") << filterOf({FilterClause::rasschet(1)}) << QList<int>{0, 4};
    QTest::newRow("recipient") << filterOf({FilterClause::poluch(2, QStringLiteral("2"))})
                               << QList<int>{2, 3};
    QTest::newRow("dates and taxpayer") << filterOf({march(), FilterClause::taxpayer(1)}) << QList<int>{0, 2};
    // The March orders of taxpayer 1 are 0 and 2, with accounts 1 and 3, so asking for account 0
    // as well leaves none.
    QTest::newRow("bank without accounts: bracketed, no account")
        << filterOf({march(), FilterClause::taxpayer(1), FilterClause::noRasschet()}) << QList<int>{};
    // Orders 0 to 3 lie in March and April, and of these order 3 alone has account 0.
    QTest::newRow("bracketed clause selects account 0")
        << filterOf(
               {FilterClause::dateRange(QDate(2026, 3, 1), QDate(2026, 4, 30)), FilterClause::noRasschet()})
        << QList<int>{3};
    // Order 4 passes all clauses but the last, as its recipient is 3. Order 2 fails at the amount:
    // 1 kopeck is not above 1.
    QTest::newRow("every clause") << filterOf({FilterClause::numberRange(0, 4),
                                               FilterClause::dateRange(QDate(2026, 2, 1), QDate(2026, 4, 30)),
                                               amount(Op::Greater, 1), FilterClause::taxpayer(1),
                                               FilterClause::rasschet(1),
                                               FilterClause::poluch(1, QStringLiteral("1"))})
                                  << QList<int>{0};
    QTest::newRow("nothing matches") << filterOf({FilterClause::taxpayer(99)}) << QList<int>{};
}

void TestBrowseCursor::filterSelectsRows() {
    QFETCH(JournalFilter, filter);
    QFETCH(QList<int>, expected);
    TestDatabase db;
    addSelectionJournal(db);
    BrowseCursor journal(db.store(), Source::Table, QStringLiteral("journal_platej"));
    journal.open();
    journal.setFilter(filter);
    // A filter without a clause does not count as a selection, even after setFilter().
    QCOMPARE(journal.filtered(), !filter.isEmpty());
    QCOMPARE(numbers(journal), expected);
    // An empty selection has no current row; any other starts at its first.
    QCOMPARE(journal.currentRow(), expected.isEmpty() ? -1 : 0);
    journal.clearFilter();
    QVERIFY(!journal.filtered());
    QCOMPARE(journal.count(), 5);
}

void TestBrowseCursor::filterFollowsWrites() {
    TestDatabase db;
    addSelectionJournal(db);
    BrowseCursor journal(db.store(), Source::Table, QStringLiteral("journal_platej"));
    journal.setFilter(filterOf({FilterClause::taxpayer(1)})); // set while closed, applied on open
    journal.open();
    QCOMPARE(numbers(journal), (QList<int>{0, 2, 4}));
    journal.setCurrentRow(1); // number 2

    JournalRow other;
    other.idTaxpayer = 2;
    QCOMPARE(db.addJournal(other), 5); // not selected
    JournalRow mine;
    mine.idTaxpayer = 1;
    QCOMPARE(db.addJournal(mine), 6); // selected
    QCOMPARE(numbers(journal), (QList<int>{0, 2, 4, 6}));

    // A row changed so that it no longer matches leaves; one that now matches joins in its place.
    db.store().update(QStringLiteral("journal_platej"), journal.recordAt(0).rowid(),
                      {{QStringLiteral("id_taxpayer"), 2}});
    // Order 3 joins between 2 and 4 and not at the end: its place comes from stored order, not
    // from the time of the change.
    db.store().updateWhere(QStringLiteral("journal_platej"), QStringLiteral("id_journal"), 3,
                           {{QStringLiteral("id_taxpayer"), 1}});
    QCOMPARE(numbers(journal), (QList<int>{2, 3, 4, 6}));
    // Order 0 left from above, so the current row went from 1 to 0 and still holds order 2.
    QCOMPARE(key(journal, QStringLiteral("id_journal")), 2);

    // Printing stamps a date: the row stays.
    journal.editCurrent({{QStringLiteral("data_print"), QDate(2026, 3, 20)}});
    QCOMPARE(journal.current()->text(QStringLiteral("data_print")), QStringLiteral("20.03.2026"));
    QCOMPARE(journal.count(), 4);

    journal.clearFilter();
    QCOMPARE(numbers(journal), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
}

void TestBrowseCursor::filterOnTableWithoutItsColumnsIsRefused() {
    TestDatabase db;
    addTaxpayers(db, 2);
    BrowseCursor cursor(db.store(), Source::Table, kTaxpayer);
    cursor.open();
    // The number range compares the journal's number, which the taxpayer table does not have. The
    // refusal must leave the cursor as it was, with no filter and both rows.
    QVERIFY_THROWS_EXCEPTION(Error, cursor.setFilter(filterOf({FilterClause::numberRange(1, 2)})));
    QVERIFY(!cursor.filtered());
    QCOMPARE(cursor.count(), 2);
}

void TestBrowseCursor::gridRoles() {
    TestDatabase db;
    db.addTaxpayer(QStringLiteral("ООО Ромашка"), QStringLiteral("7701234567"), 0, QStringLiteral("*"));
    db.addBank(QStringLiteral("Сбер"), QStringLiteral("7707083893"), QStringLiteral("773601001"),
               QStringLiteral("044525225"));
    JournalRow row;
    row.kopecks = 123450;
    row.naznPlat = QStringLiteral("Налог");
    db.addJournal(row);

    BrowseCursor taxpayer(db.store(), Source::Table, kTaxpayer);
    taxpayer.setColumns({{QString(), 20, QStringLiteral("MARK"), true},
                         {QStringLiteral("НАЛОГОПЛАТЕЛЬЩИК"), 350, QStringLiteral("NAME"), false},
                         {QStringLiteral("ИНН"), 150, QStringLiteral("INN"), false}});
    taxpayer.open();
    QCOMPARE(taxpayer.columnCount(), 3);
    QCOMPARE(taxpayer.data(taxpayer.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("*"));
    QCOMPARE(taxpayer.data(taxpayer.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("ООО Ромашка"));
    QCOMPARE(taxpayer.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("НАЛОГОПЛАТЕЛЬЩИК"));
    QCOMPARE(taxpayer.headerData(2, Qt::Horizontal, Qt::UserRole + 1).toInt(), 150);
    QCOMPARE(taxpayer.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());

    BrowseCursor bank(db.store(), Source::Table, QStringLiteral("bank"));
    bank.setColumns({{QStringLiteral("БИК"), 150, QStringLiteral("BIK_BANL"), false},
                     {QStringLiteral("АДРЕС"), 250, QStringLiteral("ADRESS_BANK"), false}});
    bank.open();
    QCOMPARE(bank.data(bank.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("044525225"));
    QCOMPARE(bank.data(bank.index(0, 1), Qt::DisplayRole).toString(), QString());

    BrowseCursor journal(db.store(), Source::Table, QStringLiteral("journal_platej"));
    journal.setColumns({{QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false},
                        {QStringLiteral("ДАТА П/П"), 100, QStringLiteral("DATA_PLAT"), false},
                        {QStringLiteral("СУММА"), 100, QStringLiteral("SUMMA_PLAT"), false},
                        {QStringLiteral("НАЗНАЧЕНИЕ ПЛАТЕЖА"), 160, QStringLiteral("NAZN_PLAT"), false},
                        {QStringLiteral("ДАТА ПЕЧАТИ"), 100, QStringLiteral("DATA_PRINT"), false}});
    journal.open();
    QStringList shown;
    for (int c = 0; c < journal.columnCount(); ++c)
        shown << journal.data(journal.index(0, c), Qt::DisplayRole).toString();
    QCOMPARE(shown, QStringList({"0", "15.03.2026", QString::fromUtf8("1\u00a0234,50"), "Налог", ""}));
}

void TestBrowseCursor::cursorsByToken() {
    TestDatabase db;
    BrowseCursors cursors(db.store());
    QCOMPARE(BrowseCursors::tokens(), QStringList({"JOURNAL", "TAXPAYER", "NALOG", "BANK_POLUCH", "BANK",
                                                   "POLUCH", "RASSCHET", "VID_OPER", "OCHER_PL", "VIDPLAT"}));
    // Three tokens stand for joins: NALOG, POLUCH and RASSCHET. A token is the table name in
    // capitals except for JOURNAL, whose table is journal_platej.
    const struct {
        const char* token;
        Source source;
        const char* table;
    } expected[] = {
        {"JOURNAL", Source::Table, "journal_platej"},
        {"TAXPAYER", Source::Table, "taxpayer"},
        {"NALOG", Source::NalogPoluch, "nalog"},
        {"BANK_POLUCH", Source::Table, "bank_poluch"},
        {"BANK", Source::Table, "bank"},
        {"POLUCH", Source::PoluchBank, "poluch"},
        {"RASSCHET", Source::RasschetBank, "rasschet"},
        {"VID_OPER", Source::Table, "vid_oper"},
        {"OCHER_PL", Source::Table, "ocher_pl"},
        {"VIDPLAT", Source::Table, "vidplat"},
    };
    for (const auto& e : expected) {
        BrowseCursor* cursor = cursors.byToken(QString::fromLatin1(e.token));
        QVERIFY2(cursor, e.token);
        QCOMPARE(cursor->source(), e.source);
        QCOMPARE(cursor->table(), QString::fromLatin1(e.table));
        // byToken() hands the cursor out closed; opening it is left to the caller.
        QVERIFY(!cursor->isOpen());
    }
    // Addresses are compared: asking again gives the same cursor and not a second one, so its
    // current row is shared by all who ask for it.
    QCOMPARE(&cursors.journal(), cursors.byToken(QStringLiteral("JOURNAL")));
    QCOMPARE(cursors.byToken(QStringLiteral(" NALOG ")), cursors.byToken(QStringLiteral("NALOG")));
    // Case counts in a token, though blanks round it do not; a token that is not known gives null.
    QVERIFY(!cursors.byToken(QStringLiteral("nalog")));
    QVERIFY(!cursors.byToken(QString()));
}

// Needs an application with a GUI, as gridRoles() works with fonts.
QTEST_MAIN(TestBrowseCursor)
#include "test_browse_cursor.moc"
