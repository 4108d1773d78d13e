#include "data/browse_cursor.h"
#include "tests/fixtures/test_database.h"

#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

// How the journal's grid shows its values: amounts in the Russian
// bookkeeping form, the roubles grouped by three with no-break spaces and a
// comma before the kopecks; dates as ДД.ММ.ГГГГ.
class TestGridDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amounts_data();
    void amounts();
    void dates();
};

namespace {

// The grid's text with "_" for each no-break space, to keep the rows readable.
QString marked(const QString& shown) {
    QString s = shown;
    s.replace(QChar(0x00A0), QLatin1Char('_'));
    return s;
}

} // namespace

void TestGridDisplay::amounts_data() {
    QTest::addColumn<qint64>("kopecks");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing") << qint64(0) << "0,00";
    QTest::newRow("kopecks alone") << qint64(5) << "0,05";
    QTest::newRow("three digits, no group") << qint64(99999) << "999,99";
    QTest::newRow("a thousand") << qint64(100000) << "1_000,00";
    QTest::newRow("a million and more") << qint64(123456789) << "1_234_567,89";
    QTest::newRow("the field's largest") << qint64(99999999999999) << "999_999_999_999,99";
    QTest::newRow("below zero") << qint64(-123456) << "-1_234,56";
}

void TestGridDisplay::amounts() {
    QFETCH(qint64, kopecks);
    QFETCH(QString, shown);
    TestDatabase db;
    JournalRow row;
    row.kopecks = kopecks;
    db.addJournal(row);
    BrowseCursor journal(db.store(), BrowseCursor::Source::Table, QStringLiteral("journal_platej"));
    journal.setColumns({{QStringLiteral("СУММА"), 100, QStringLiteral("SUMMA_PLAT"), false}});
    journal.open();
    QCOMPARE(marked(journal.data(journal.index(0, 0), Qt::DisplayRole).toString()), shown);
    QCOMPARE(journal.data(journal.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
}

void TestGridDisplay::dates() {
    TestDatabase db;
    JournalRow row;
    row.dataPlat = QDate(2027, 1, 5);
    db.addJournal(row);
    BrowseCursor journal(db.store(), BrowseCursor::Source::Table, QStringLiteral("journal_platej"));
    journal.setColumns({{QStringLiteral("ДАТА П/П"), 100, QStringLiteral("DATA_PLAT"), false}});
    journal.open();
    QCOMPARE(journal.data(journal.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("05.01.2027"));
}

QTEST_MAIN(TestGridDisplay)
#include "test_grid_display.moc"
