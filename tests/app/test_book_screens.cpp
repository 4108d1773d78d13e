#include "app/book_screens.h"
#include "core/error.h"
#include "data/books.h"
#include "data/browse_cursor.h"
#include "data/schema_names.h"
#include "tests/fixtures/test_database.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace tarvena;
using tarvena::test::TestDatabase;

namespace {

// One row in every book, the journal included, so every join query shows one.
void fillBooks(TestDatabase& db) {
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

// Each book's screen (window, grid, menu item, help) beside its data.
class TestBookScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyBookHasItsOwnScreen();
    void anUndescribedBookIsAnError();
    void markColumnIsTheBooksMark();
    void gridColumnsAreInTheBrowseData();
    void tablesAreShownByTheirRussianNames_data();
    void tablesAreShownByTheirRussianNames();
    void everyTableHasARussianName();
};

void TestBookScreens::everyBookHasItsOwnScreen() {
    QSet<QString> items;
    QSet<QString> dialogs;
    QSet<int> shortcuts;
    for (const Book& b : books()) {
        const BookScreen& s = bookScreen(b.id);
        QCOMPARE(&bookScreen(b.id), &s);
        QVERIFY2(!items.contains(s.menuItem), qPrintable(s.menuItem));
        items.insert(s.menuItem);
        QVERIFY2(!dialogs.contains(s.dialog), qPrintable(s.dialog));
        dialogs.insert(s.dialog);
        if (s.shortcut.key() != Qt::Key_unknown) {
            QVERIFY2(!shortcuts.contains(s.shortcut.toCombined()), qPrintable(b.token));
            shortcuts.insert(s.shortcut.toCombined());
        }
        QVERIFY2(!s.caption.isEmpty(), qPrintable(b.token));
        QVERIFY2(!s.columns.isEmpty(), qPrintable(b.token));
        QVERIFY2(!s.dialog.isEmpty(), qPrintable(b.token));
        QVERIFY2(!s.menuItem.isEmpty() && !s.menuCaption.isEmpty(), qPrintable(b.token));
        QVERIFY2(s.helpContext > 0, qPrintable(b.token));
    }
    QCOMPARE(items.size(), books().size());
}

void TestBookScreens::anUndescribedBookIsAnError() {
    try {
        bookScreen(static_cast<BookId>(99));
        QFAIL("no error for an undescribed book");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains(QStringLiteral("не описан")), qPrintable(e.text()));
    }
}

// A grid shows the default mark exactly for the books that keep one, in the
// book's own mark column, first.
void TestBookScreens::markColumnIsTheBooksMark() {
    for (const Book& b : books()) {
        QStringList marks;
        for (const BrowseCursor::Column& c : bookScreen(b.id).columns)
            if (c.mark)
                marks << c.field;
        if (!b.mark) {
            QVERIFY2(marks.isEmpty(), qPrintable(b.token));
            continue;
        }
        QCOMPARE(marks, QStringList{QString(*b.mark).toUpper()});
        QVERIFY2(bookScreen(b.id).columns.constFirst().mark, qPrintable(b.token));
    }
}

void TestBookScreens::gridColumnsAreInTheBrowseData() {
    TestDatabase db;
    fillBooks(db);
    BrowseCursors cursors(db.store());
    for (const Book& b : books()) {
        BrowseCursor* cursor = cursors.byToken(b.token);
        QVERIFY(cursor);
        QCOMPARE(cursor->source(), b.source);
        cursor->open();
        QCOMPARE(cursor->count(), 1);
        const Record row = cursor->recordAt(0);
        for (const BrowseCursor::Column& c : bookScreen(b.id).columns)
            QVERIFY2(row.has(c.field), qPrintable(b.token + QLatin1Char(' ') + c.field));
    }
}

// Summaries name each table as the bookkeeper knows it; every table of the
// schema has such a name, with no Latin letter in it.
void TestBookScreens::tablesAreShownByTheirRussianNames_data() {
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

void TestBookScreens::tablesAreShownByTheirRussianNames() {
    QFETCH(QString, table);
    QFETCH(QString, shown);
    QCOMPARE(tableShownName(table), shown);
}

void TestBookScreens::everyTableHasARussianName() {
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const db::Table& table : db::tables)
        QVERIFY2(!tableShownName(table).contains(latin), qPrintable(tableShownName(table)));
}

QTEST_GUILESS_MAIN(TestBookScreens)
#include "test_book_screens.moc"
