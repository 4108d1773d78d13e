#pragma once

#include "core/filling_rules.h"
#include "data/browse_cursor.h"

#include <QList>
#include <QString>

class QFont;

namespace tarvena {

// What an opening command gives its browse window: caption, grid columns in
// order and the window's help context number, as the book's screen has them.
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

// The layout's columns as the grid shows them under the rules: under today's
// rules the code of field 105 is the ОКТМО, though its column keeps its name.
QList<BrowseCursor::Column> columnsUnder(const BrowseLayout& layout, FillingRules rules);

// The layouts' widths suit a font whose digits are this many pixels wide.
inline constexpr int kLayoutDigitWidth = 6;

// The average width of the ten digits in the font, in pixels.
qreal averageDigitWidth(const QFont& font);

// The width a grid column gets: the layout's width scaled by the grid font's
// digit width over the layouts' one, so that the layout's proportions hold in
// any font, and never narrower than its heading needs. The mark column keeps
// its own width.
int gridColumnWidth(const BrowseCursor::Column& column, const QFont& gridFont, int headingWidth);

} // namespace tarvena
