#pragma once

// What the parts of the main window (app/main_window*.cpp) share; no other
// file includes it.

#include "data/books.h"

#include <QIcon>
#include <QString>
#include <QStyle>

namespace tarvena::main_window_parts {

inline bool isJournal(const QString& token) {
    const Book* book = bookByToken(token);
    return book && book->id == BookId::Journal;
}

// The dynamic property keeping an action's own hint, for the read-only note.
inline constexpr const char* kHint = "tarvenaHint";

// The icon theme's icon, else the style's own picture.
inline QIcon themed(const char* name, QStyle::StandardPixmap fallback, const QStyle* style) {
    return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
}

} // namespace tarvena::main_window_parts
