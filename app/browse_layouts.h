#pragma once

#include "data/browse_cursor.h"

#include <QList>
#include <QString>

namespace tarvena {

// What an opening command gives its browse window: caption, grid columns in
// order and the window's help context number.
struct BrowseLayout {
    QString token;
    QString caption;
    QList<BrowseCursor::Column> columns;
    int helpContext = 0;
    // Shown through one of the join queries, so the opening command reopens it.
    bool query = false;
};

// The layouts of the ten books, in the order of their opening commands.
const QList<BrowseLayout>& browseLayouts();
// nullptr for an unknown token.
const BrowseLayout* browseLayout(const QString& token);

} // namespace tarvena
