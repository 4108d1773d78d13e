#pragma once

// What the measures on either engine share: the journal window's cursor and
// its screens as the grid reads them, the order that the adding measure
// writes, and the line each measure prints.

#include "app/browse_layouts.h"
#include "bench/timing.h"
#include "data/browse_cursor.h"
#include "data/store.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarvena::bench {

inline constexpr int kScreenRows = 20;
inline const QString kJournal = QStringLiteral("journal_platej");

[[noreturn]] inline void die(const QString& text) {
    std::fprintf(stderr, "tarvena_bench: %s\n", qPrintable(text));
    std::exit(1);
}

// Results kept so that the work is not optimised away.
inline volatile size_t g_sink = 0;
inline void keep(size_t v) {
    g_sink = g_sink + v;
}

inline const QList<BrowseCursor::Column>& journalColumns() {
    const BrowseLayout* layout = browseLayout(QStringLiteral("JOURNAL"));
    if (!layout)
        die(QStringLiteral("no browse layout for JOURNAL"));
    return layout->columns;
}

// The journal browse window's cursor, opened with the window's columns.
inline BrowseCursor& openJournal(BrowseCursors& cursors) {
    BrowseCursor& journal = cursors.journal();
    journal.setColumns(journalColumns());
    journal.open();
    return journal;
}

// A screen of the grid from row first on, as the view asks for it: the
// display text of each cell. Returns the characters read.
inline qsizetype readScreenAt(const BrowseCursor& cursor, int first) {
    qsizetype chars = 0;
    const int last = std::min(first + kScreenRows, cursor.rowCount());
    for (int r = std::max(first, 0); r < last; ++r)
        for (int c = 0; c < cursor.columnCount(); ++c)
            chars += cursor.data(cursor.index(r, c), Qt::DisplayRole).toString().size();
    return chars;
}

// The first screen of the grid.
inline qsizetype readScreen(const BrowseCursor& cursor) {
    return readScreenAt(cursor, 0);
}

inline void report(const char* measure, long long n, const Pair& p) {
    std::printf("%s\t%lld\t%.6f\t%.6f\t%d\n", measure, n, p.programMs, p.limitMs, p.samples);
    std::fflush(stdout);
}

// The order the adding measures write, dated today; its values as the order
// dialog hands them to the store. The limits bind the same values.
inline const QString kAddedPurpose = QStringLiteral("Налог на доходы физических лиц за март 2025 г.");

inline Values addedOrder(const QDate& today) {
    return {
        {QStringLiteral("data_plat"), today},
        {QStringLiteral("summa_plat"), QVariant::fromValue<qint64>(1234567)},
        {QStringLiteral("id_vidplat"), 1},
        {QStringLiteral("id_taxpayer"), 7},
        {QStringLiteral("id_rasschet"), 1},
        {QStringLiteral("id_poluch"), 1},
        {QStringLiteral("id_vid"), 1},
        {QStringLiteral("id_ocher"), 5},
        {QStringLiteral("id_nalog"), 1},
        {QStringLiteral("status"), QStringLiteral("01")},
        {QStringLiteral("dop_nazv"), QString(20, QLatin1Char(' '))},
        {QStringLiteral("kbk"), QStringLiteral("18210102010011000110")},
        {QStringLiteral("okato"), QStringLiteral("45286575000")},
        {QStringLiteral("osnplat"), QStringLiteral("ТП")},
        {QStringLiteral("nalperiod"), QStringLiteral("МС.03.2025")},
        {QStringLiteral("ndocument"), QStringLiteral("0")},
        {QStringLiteral("datadocument"), QVariant()},
        {QStringLiteral("vidplat"), QStringLiteral("НС")},
        {QStringLiteral("nazn_plat"), kAddedPurpose},
        {QStringLiteral("data_print"), QVariant()},
    };
}

// The journal INSERT of the limits, its values in this order.
inline constexpr const char* kJournalInsertColumns =
    "id_journal, data_plat, summa_plat, id_vidplat, id_taxpayer, id_rasschet, id_poluch, id_vid, id_ocher, "
    "id_nalog, status, dop_nazv, kbk, okato, osnplat, nalperiod, ndocument, datadocument, vidplat, "
    "nazn_plat, "
    "data_print";

// The selection both engines measure: March 2024, taxpayer 7.
inline const QDate kSelectionFrom(2024, 3, 1);
inline const QDate kSelectionTo(2024, 3, 31);
inline constexpr int kSelectionTaxpayer = 7;

} // namespace tarvena::bench
