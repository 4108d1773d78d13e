#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

namespace tarvena {

// One row as read from a table or a query. Column names are matched without
// regard to case. Fixed-width text columns (CHAR(n)) read back padded on the
// right with blanks to their width, as the system's readers expect; other
// columns read back as stored. Asking a record read from the database for a
// column it lacks throws Error (a misspelt name shows at once); an empty
// record (isValid() false) reads as empty values.
class Record {
public:
    Record() = default;

    bool isValid() const { return !values_.isEmpty(); }
    bool has(const QString& column) const;
    qint64 rowid() const { return rowid_; }

    QVariant value(const QString& column) const;
    // Text form: CHAR(n) padded to n; dates "dd.MM.yyyy"; summa_plat as its
    // shortest amount text (1500, 1234.5); NULL gives empty text.
    QString text(const QString& column) const;
    QString trimmed(const QString& column) const { return text(column).trimmed(); }
    int integer(const QString& column) const;    // NULL gives 0
    qint64 kopecks(const QString& column) const; // summa_plat; NULL gives 0
    QDate date(const QString& column) const;     // ISO stored; NULL gives an invalid date

    // Used by the store when it builds a record.
    void set(const QString& column, const QVariant& value, int width);
    void setRowid(qint64 rowid) { rowid_ = rowid; }

private:
    struct Field {
        QVariant value;
        int width = 0; // CHAR(n) width, 0 for other columns
    };
    QHash<QString, Field> values_; // key: lower-case column name
    qint64 rowid_ = 0;
};

// Column values for a write, in the order given. QString values are trimmed
// (an empty text stays text, not NULL); dates take a QDate or a text
// "dd.MM.yyyy" and are stored as ISO text (an invalid date or blank text as
// NULL; any other text throws Error); a null QVariant stores NULL; summa_plat
// takes qint64 kopecks (or an amount text such as "1234.50"). Lookup values are
// converted the same way.
using Values = QList<QPair<QString, QVariant>>;

} // namespace tarvena
