/*
 * Checks the clauses a journal selection is built from, both as the text that describes a
 * selection and as the typed comparisons behind it. The text rows add a list of clauses to a
 * JournalFilter in order and compare the whole string, blanks included, while comparisons() looks
 * inside single clauses without a filter. The operator rows run filterOpFromText and then
 * filterOpText, so an accepted sign has to survive the way there and back.
 */
#include "core/journal_filter.h"

#include <QTest>

using namespace tarvena;

// Lets a QVariant carry the list, which is how it travels from the data table to QFETCH.
Q_DECLARE_METATYPE(QList<tarvena::FilterClause>)

class TestJournalFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void text_data();
    void text();
    void comparisons();
    void opFromText_data();
    void opFromText();
};

void TestJournalFilter::text_data() {
    QTest::addColumn<QList<FilterClause>>("clauses");
    QTest::addColumn<QString>("expected");

    using Op = FilterComparison::Op;
    const FilterClause march = FilterClause::dateRange(QDate(2005, 3, 1), QDate(2005, 3, 31));
    const QString marchText = QStringLiteral("Data_plat >= 01.03.2005 AND Data_plat <= 31.03.2005");

    QTest::newRow("empty") << QList<FilterClause>{} << "";
    QTest::newRow("dates alone") << QList<FilterClause>{march} << marchText;
    // The uneven blanks are part of the expected text: the taxpayer clause brings one of its own,
    // hence two after AND, and has none after the equals sign.
    QTest::newRow("dates and taxpayer")
        << QList<FilterClause>{march, FilterClause::taxpayer(3)}
        << "Data_plat >= 01.03.2005 AND Data_plat <= 31.03.2005 AND  id_Taxpayer =3";
    QTest::newRow("numbers first") << QList<FilterClause>{FilterClause::numberRange(5, 12), march}
                                   << "id_journal >= 5 AND id_journal <= 12 AND " + marchText;
    // The amount goes in twice, as 123450 kopecks and as ready text; the text is put after the
    // sign unchanged, leading blanks included.
    QTest::newRow("amount with the normalised text")
        << QList<FilterClause>{march, FilterClause::amount(Op::Greater, 123450, ">", "        1234.50")}
        << marchText + " AND Summa_plat >        1234.50";
    QTest::newRow("account") << QList<FilterClause>{march, FilterClause::rasschet(7)}
                             << marchText + " AND  Id_Rasschet= 7";
    QTest::newRow("recipient") << QList<FilterClause>{march, FilterClause::poluch(4, "4")}
                               << marchText + " AND  id_poluch =4";
    // The brackets close round the three clauses added before noRasschet, and the recipient added
    // after it stays outside them.
    QTest::newRow("bank without accounts brackets what stands before")
        << QList<FilterClause>{FilterClause::numberRange(1, 9), march, FilterClause::taxpayer(3),
                               FilterClause::noRasschet(), FilterClause::poluch(2, "2")}
        << "(id_journal >= 1 AND id_journal <= 9 AND " + marchText +
               " AND  id_Taxpayer =3) AND Id_rasschet =0 AND  id_poluch =2";
}

void TestJournalFilter::text() {
    QFETCH(QList<FilterClause>, clauses);
    QFETCH(QString, expected);
    JournalFilter filter;
    for (const FilterClause& clause : clauses)
        filter.add(clause);
    QCOMPARE(filter.isEmpty(), clauses.isEmpty());
    QCOMPARE(filter.text(), expected);
}

// What the store binds: the right column, operator and typed value per clause.
void TestJournalFilter::comparisons() {
    using Column = FilterComparison::Column;
    using Op = FilterComparison::Op;

    const FilterClause dates = FilterClause::dateRange(QDate(2005, 3, 1), QDate(2005, 3, 31));
    // Both ends belong to the range, so one clause holds two comparisons, the lower bound first.
    QCOMPARE(dates.comparisons.size(), 2);
    QCOMPARE(dates.comparisons[0].column, Column::DataPlat);
    QCOMPARE(dates.comparisons[0].op, Op::GreaterOrEqual);
    QCOMPARE(dates.comparisons[0].value.toDate(), QDate(2005, 3, 1));
    QCOMPARE(dates.comparisons[1].op, Op::LessOrEqual);
    QCOMPARE(dates.comparisons[1].value.toDate(), QDate(2005, 3, 31));

    const FilterClause numbers = FilterClause::numberRange(5, 12);
    QCOMPARE(numbers.comparisons[0].column, Column::IdJournal);
    QCOMPARE(numbers.comparisons[0].value.toInt(), 5);
    QCOMPARE(numbers.comparisons[1].value.toInt(), 12);

    // 1234.50 is compared as the whole number 123450, in kopecks, so no fraction is involved.
    const FilterClause amount = FilterClause::amount(Op::Less, 123450, "<", "1234.50");
    QCOMPARE(amount.comparisons.size(), 1);
    QCOMPARE(amount.comparisons[0].column, Column::SummaPlat);
    QCOMPARE(amount.comparisons[0].op, Op::Less);
    QCOMPARE(amount.comparisons[0].value.toLongLong(), qint64(123450));

    // An order without an account has account 0, so this is a comparison of IdRasschet with 0 plus
    // the flag that brackets the text before it.
    const FilterClause none = FilterClause::noRasschet();
    QVERIFY(none.bracketBefore);
    QCOMPARE(none.comparisons[0].column, Column::IdRasschet);
    QCOMPARE(none.comparisons[0].value.toInt(), 0);

    QCOMPARE(FilterClause::taxpayer(3).comparisons[0].column, Column::IdTaxpayer);
    QCOMPARE(FilterClause::rasschet(7).comparisons[0].column, Column::IdRasschet);
    QCOMPARE(FilterClause::poluch(4, "4").comparisons[0].column, Column::IdPoluch);
    QCOMPARE(FilterClause::poluch(4, "4").comparisons[0].value.toInt(), 4);
}

void TestJournalFilter::opFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("opText");

    QTest::newRow("equal") << "=" << true << "=";
    QTest::newRow("less") << "<" << true << "<";
    QTest::newRow("greater with blanks") << " > " << true << ">";
    // LessOrEqual exists as an Op for the end of a range, yet its sign is refused as typed text.
    QTest::newRow("less or equal typed") << "<=" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("word") << "OR 1=1" << false << "";
}

void TestJournalFilter::opFromText() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, opText);
    // Starts as LessOrEqual, which no accepted row expects: a call that returned true without
    // setting op would fail on the text below.
    FilterComparison::Op op = FilterComparison::Op::LessOrEqual;
    QCOMPARE(filterOpFromText(text, &op), accepted);
    if (accepted)
        QCOMPARE(filterOpText(op), opText);
}

QTEST_MAIN(TestJournalFilter)
#include "test_journal_filter.moc"
