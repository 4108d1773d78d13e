#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace tarvena {

// The journal selection as typed clauses. Each clause carries the comparisons
// it stands for (a column of journal_platej, an operator, a value that is bound,
// never spliced into SQL) and the text the system shows for it. The store turns
// the comparisons into a WHERE clause; text() gives the condition as the user
// and the tests read it.
struct FilterComparison {
    enum class Column { IdJournal, DataPlat, SummaPlat, IdTaxpayer, IdRasschet, IdPoluch, DataSpis };
    enum class Op { Equal, Less, Greater, LessOrEqual, GreaterOrEqual };
    Column column;
    Op op;
    QVariant value; // int for keys and numbers, QDate for dates, qint64 kopecks for the amount
};

struct FilterClause {
    QList<FilterComparison> comparisons;
    QString text;
    // The condition built before this clause is put in brackets first.
    bool bracketBefore = false;

    // "id_journal >= N1 AND id_journal <= N2"
    static FilterClause numberRange(int from, int to);
    // "Data_plat >= dd.MM.yyyy AND Data_plat <= dd.MM.yyyy"; whole days.
    static FilterClause dateRange(const QDate& from, const QDate& to);
    // "Data_spis >= dd.MM.yyyy AND Data_spis <= dd.MM.yyyy": orders the bank
    // debited in those days (an order not debited has no date and is left out).
    static FilterClause debitRange(const QDate& from, const QDate& to);
    // "Summa_plat " + op + amountText; op must be "=", "<" or ">", compared as numbers.
    static FilterClause amount(FilterComparison::Op op, qint64 kopecks, const QString& opText,
                               const QString& amountText);
    // " id_Taxpayer =" + id
    static FilterClause taxpayer(int id);
    // " Id_Rasschet= " + id
    static FilterClause rasschet(int id);
    // "Id_rasschet =0", with the condition so far in brackets.
    static FilterClause noRasschet();
    // " id_poluch =" + idText
    static FilterClause poluch(int id, const QString& idText);
};

class JournalFilter {
public:
    void add(const FilterClause& clause) { clauses_.append(clause); }
    bool isEmpty() const { return clauses_.isEmpty(); }
    const QList<FilterClause>& clauses() const { return clauses_; }

    // The condition's text: clauses joined by " AND ", the first standing alone;
    // a bracketed clause first wraps what stands before it in "(" and ")".
    QString text() const;

private:
    QList<FilterClause> clauses_;
};

// The operator text of a comparison ("=", "<", ">", "<=", ">=").
QString filterOpText(FilterComparison::Op op);
// "=", "<" and ">" are accepted (blanks around them ignored); anything else gives false.
bool filterOpFromText(const QString& text, FilterComparison::Op* op);

} // namespace tarvena
