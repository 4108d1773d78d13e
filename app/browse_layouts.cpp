#include "app/browse_layouts.h"

#include "app/book_screens.h"
#include "data/schema_names.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>

namespace tarvena {

const QList<BrowseLayout>& browseLayouts() {
    static const QList<BrowseLayout> layouts = [] {
        QList<BrowseLayout> list;
        for (const Book& book : books()) {
            const BookScreen& screen = bookScreen(book.id);
            list.append(
                {book.token, screen.caption, screen.columns, screen.helpContext, book.shownThroughQuery()});
        }
        return list;
    }();
    return layouts;
}

const BrowseLayout* browseLayout(const QString& token) {
    for (const BrowseLayout& layout : browseLayouts())
        if (layout.token == token)
            return &layout;
    return nullptr;
}

qreal averageDigitWidth(const QFont& font) {
    const QFontMetricsF metrics(font);
    qreal total = 0;
    for (char c = '0'; c <= '9'; ++c)
        total += metrics.horizontalAdvance(QLatin1Char(c));
    return total / 10;
}

int gridColumnWidth(const BrowseCursor::Column& column, const QFont& gridFont, int headingWidth) {
    if (column.mark)
        return column.width;
    // A width of 60 with digits averaging 7.5 pixels gives 60 * 7.5 / 6 = 75; a heading needing 80
    // makes it 80.
    const int scaled = qRound(column.width * averageDigitWidth(gridFont) / kLayoutDigitWidth);
    return std::max(scaled, headingWidth);
}

QList<BrowseCursor::Column> columnsUnder(const BrowseLayout& layout, FillingRules rules) {
    // A copy, so the new title never reaches the shared layout.
    QList<BrowseCursor::Column> columns = layout.columns;
    if (rules == FillingRules::Current)
        for (BrowseCursor::Column& column : columns)
            // The journal's and the tax book's code column share the name.
            if (column.field.compare(db::journal_platej::okato.view(), Qt::CaseInsensitive) == 0)
                column.title = QStringLiteral("ОКТМО");
    return columns;
}

} // namespace tarvena
