#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>

namespace tarvena {

// The columns of the records one query reads: their names (lower case), CHAR(n)
// widths and positions. Implicitly shared, so the records of one query share
// one layout and each holds only its values.
class RecordLayout {
public:
    RecordLayout();
    RecordLayout(const RecordLayout&);
    RecordLayout& operator=(const RecordLayout&);
    ~RecordLayout();

    // Adds a column at the end; a name already there keeps its position and takes the new width.
    // Returns the column's position.
    int add(const QString& column, int width);
    int size() const;
    // Position of the column, matched without regard to case; -1 when it has none.
    int indexOf(const QString& column) const;

private:
    friend class Record;
    struct Data;
    QSharedDataPointer<Data> d;
};

// One row as read from a table or a query. Column names are matched without
// regard to case. Fixed-width text columns (CHAR(n)) read back padded on the
// right with blanks to their width, as the system's readers expect; other
// columns read back as stored. Asking a record read from the database for a
// column it lacks throws Error (a misspelt name shows at once); an empty
// record (isValid() false) reads as empty values.
class Record {
public:
    Record() = default;
    // Used by the data layer: a row of values in the layout's order.
    Record(const RecordLayout& layout, QList<QVariant> values, qint64 rowid);

    bool isValid() const { return !values_.isEmpty(); }
    bool has(const QString& column) const;
    // Position of the column's value; -1 for an empty record or a column it lacks.
    // The *At reads take it (0 <= at < the layout's size): one lookup for many reads.
    int indexOf(const QString& column) const;
    qint64 rowid() const { return rowid_; }
    // The row's version when the store read it (a system column, as rowid;
    // never among the record's columns): each write of the row counts it
    // up. -1 for a record read without it (a browse window's row, a record
    // made by hand).
    qint64 rowVersion() const { return rowVersion_; }

    QVariant value(const QString& column) const;
    // Text form: CHAR(n) padded to n; dates "dd.MM.yyyy"; summa_plat as its
    // shortest amount text (1500, 1234.5); NULL gives empty text.
    QString text(const QString& column) const;
    QString trimmed(const QString& column) const; // text(column).trimmed()
    int integer(const QString& column) const;     // NULL gives 0
    qint64 kopecks(const QString& column) const;  // summa_plat; NULL gives 0
    QDate date(const QString& column) const;      // ISO stored; NULL gives an invalid date
    QString textAt(int at) const;
    QString trimmedAt(int at) const;
    qint64 kopecksAt(int at) const;

    // Used by the store when it builds a record.
    void set(const QString& column, const QVariant& value, int width);
    void setRowid(qint64 rowid) { rowid_ = rowid; }
    void setRowVersion(qint64 version) { rowVersion_ = version; }

private:
    // Position of the column's value; -1 for an empty record; throws for a column it lacks.
    int position(const QString& column) const;

    RecordLayout layout_;
    QList<QVariant> values_; // in the layout's order
    qint64 rowid_ = 0;
    qint64 rowVersion_ = -1;
};

// Column values for a write, in the order given. QString values are trimmed
// (an empty text stays text, not NULL); dates take a QDate or a text
// "dd.MM.yyyy" and are stored as ISO text (an invalid date or blank text as
// NULL; any other text throws Error); a null QVariant stores NULL; summa_plat
// takes qint64 kopecks (or an amount text such as "1234.50"). Lookup values are
// converted the same way.
using Values = QList<QPair<QString, QVariant>>;

} // namespace tarvena
