#pragma once

#include "data/browse_cursor.h"
#include "data/schema_names.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvena {

class Store;

// The books of the program: the journal of payment orders and the reference
// books, in the order of their opening commands.
enum class BookId { Journal, Taxpayer, Nalog, BankPoluch, Bank, Poluch, Rasschet, VidOper, OcherPl, VidPlat };

// A column of another table that holds the book's key: a record that some
// row still refers to is not deleted. `place` names that table in the refusal.
struct BookReferrer {
    db::Column column;
    QString place;
};

// A book whose rows the book's dialog picks from: Add is refused while it is
// empty, and `line` says so in the refusal.
struct BookNeed {
    BookId book;
    QString line;
};

// What the data of one book is: the store, the browse cursors, the record
// commands and the deletion rules read it from here. How the book shows on
// the screen (its window, grid, menu item and help) is the screen room's,
// under the same BookId.
struct Book {
    BookId id;
    // The table token: what CurrentTableToken gives for the book's browse
    // window and what the record commands branch on.
    QString token;
    db::Table table;
    db::Column key;
    // The row of the key counters (amount.TABLE_NAME) that issues the keys;
    // the journal's row is only tested for presence, its orders are numbered
    // per year.
    QString counter;
    // The default-mark column, for the books that keep one.
    std::optional<db::Column> mark;
    // What the browse window shows: the table, or one of the join queries over it.
    BrowseCursor::Source source = BrowseCursor::Source::Table;

    // The columns that refer to the book, in the order of the refusal's lines.
    QList<BookReferrer> referrers;
    // How a deletion is refused: -1 for the list of places; otherwise the
    // one-place message, its first line led by this many blanks.
    int refusalIndent = -1;

    // What Add needs first: the refusal's heading, then the line of each
    // empty book, in order.
    QString addRefusalHeading;
    QList<BookNeed> addNeeds;

    bool shownThroughQuery() const { return source != BrowseCursor::Source::Table; }
};

// Every book, in the order of their opening commands (the journal first).
const QList<Book>& books();
// The book of a table token (blanks around it ignored); nullptr when no book has it.
const Book* bookByToken(const QString& token);
// The book described under the id; throws Error when there is none.
const Book& book(BookId id);

// The refusal of Add on the book: its heading and the line of each book it
// needs that has no rows; empty text when Add may go on.
QString addRefusal(const Store& store, const Book& book);

// The tables a deletion of the book's record locks (Store::TableLock::Referred):
// the book's own and those of the columns that refer to it.
QStringList deletionLockTables(const Book& book);

// The book a column refers to (the order's id_taxpayer: the taxpayers);
// nullptr for a column that refers to no book.
const Book* referredBook(const QString& table, const QString& column);

// Checks, inside the writing transaction (after Store::lockTables with
// TableLock::Referring on the table), that every book record the values
// refer to is still there; key 0 means none chosen and is not looked for.
// Throws Error naming the field and the book of the first one missing (it
// was deleted meanwhile); shownAs gives the text the dialog showed for the
// column's choice, to name the record too (empty text: not named).
void requireReferredRecords(const Store& store, const QString& table, const Values& values,
                            const std::function<QString(const QString& column)>& shownAs = {});

// A field of a record as the bookkeeper knows it: its title as the dialogs
// and the grids name it, and its value as text (a reference to a book record
// by that record's name, the default mark as «да» or «нет»).
struct FieldText {
    QString title;
    QString text;
};
QString fieldTitle(const Store& store, const QString& table, const QString& column);
QString fieldText(const Store& store, const QString& table, const QString& column, const Record& record);

// The fields among columns whose values differ between the record as it was
// read and as it is stored now, in the order of columns, with the stored
// values: what another user changed that a save of those columns would
// overwrite.
QList<FieldText> changedFields(const Store& store, const QString& table, const QStringList& columns,
                               const Record& read, const Record& stored);

} // namespace tarvena
