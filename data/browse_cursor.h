#pragma once

#include "core/journal_filter.h"
#include "data/record.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVector>

#include <memory>
#include <optional>

namespace tarvena {

class Store;

// The data behind one browse window: a table, or one of the three join
// queries, in stored order, with a current row (the grid's current row). It
// keeps only the keys and fetches rows on demand, so a journal of a million
// orders opens fast and stays small. It follows Store::changed(), so rows
// written by any command show at once and the current row stays on its record:
// on a table an update refreshes the row, an insert or delete adds or removes
// one row; a join query runs again when any of its tables changes (a model
// reset, after which currentRowChanged tells the view the row to select).
//
// Grid roles: DisplayRole the column's text trimmed (dates "dd.MM.yyyy", the
// amount in the Russian form "1 234 567,89" with no-break spaces); UserRole the row's rowid. headerData:
// DisplayRole the title, UserRole + 1 the width in pixels. How a mark column looks is the grid's.
class BrowseCursor : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Source { Table, NalogPoluch, PoluchBank, RasschetBank };

    struct Column {
        QString title;
        int width = 0;
        QString field;     // column of the data, matched without regard to case
        bool mark = false; // the default-mark column ("*" on the marked row)
    };

    // table: the table shown, or the base table (alias A) of a query.
    BrowseCursor(Store& store, Source source, const QString& table, QObject* parent = nullptr);
    ~BrowseCursor() override;

    Source source() const;
    QString table() const;

    // A change of headings alone (the same fields, widths and marks) leaves
    // the rows as they are and tells the headings (headerDataChanged).
    void setColumns(const QList<Column>& columns);
    const QList<Column>& gridColumns() const;

    // open: loads the keys when closed; requery: close and open again, the
    // current row kept on its record when it is still there.
    void open();
    void close();
    bool isOpen() const;
    void requery();

    int count() const;
    bool isEmpty() const { return count() == 0; }
    int currentRow() const; // -1 when there is no row
    void setCurrentRow(int row);
    std::optional<Record> current() const;
    Record recordAt(int row) const;
    // Moves to the first row whose column equals value; false (not moved) when none.
    bool locate(const QString& column, const QVariant& value);
    bool locateRowid(qint64 rowid);

    // Writes on the table behind the current row (the base table for a query),
    // through the Store; edit and delete throw when there is no current row.
    void editCurrent(const Values& values);
    void deleteCurrent();
    // Appends a row to the table and makes it current; returns its rowid.
    qint64 append(const Values& values);

    // The journal selection: only rows meeting every clause are shown. Setting
    // or clearing it moves to the first row. A clause on a column the data
    // lacks throws, and the filter stays as it was.
    void setFilter(const JournalFilter& filter);
    void clearFilter();
    const JournalFilter& filter() const;
    bool filtered() const;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    void currentRowChanged(int row);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The browse cursors of the ten books, one per table token, owned by the session.
class BrowseCursors {
public:
    explicit BrowseCursors(Store& store);
    ~BrowseCursors();
    // Token as in CurrentTableToken (JOURNAL, TAXPAYER, ...); nullptr for an unknown token.
    BrowseCursor* byToken(const QString& token) const;
    BrowseCursor& journal() const;

    static const QStringList& tokens();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tarvena
