#pragma once

#include "data/books.h"
#include "data/browse_cursor.h"

#include <QKeyCombination>
#include <QList>
#include <QString>

namespace tarvena {

// Where a book's opening item sits: on the menu bar itself, under
// "&Идентификация" or under "Сп&равочники".
enum class BookMenu { Bar, Identification, References };

// How one book shows on the screen; its data (table, key, counter, referring
// columns) is the Book of the same BookId.
struct BookScreen {
    // The browse window: caption, grid columns in order, help context number.
    QString caption;
    QList<BrowseCursor::Column> columns;
    int helpContext = 0;

    // The form name of the book's record dialog.
    QString dialog;

    // The opening item: where it sits, its object name, caption and shortcut
    // (none when the key is Qt::Key_unknown).
    BookMenu menu = BookMenu::References;
    QString menuItem;
    QString menuCaption;
    QKeyCombination shortcut;
};

// The screen of the book described under the id. Every BookId has one (the
// description is a switch over BookId, so a book added without it does not
// compile); a value outside BookId throws Error.
const BookScreen& bookScreen(BookId id);

// A table as the bookkeeper knows it, for lists and summaries: the journal by
// its browse window's caption ("Журнал платежных документов"), a reference
// book by its caption too ("Справочник «Налогоплательщик»"), another table by
// its title ("Таблица налоговых периодов"); the name itself for a table the
// program does not know.
QString tableShownName(const QString& table);

} // namespace tarvena
