// The measuring harness. Each command times one operation of the program and
// the limit it is compared with, on the same data in the same process, and
// writes one line to standard output:
//
//   <measure> TAB <N> TAB <program ms> TAB <limit ms> TAB <samples>
//
// (rss writes "rss TAB <N> TAB <VmHWM KiB>"). The limit of render and
// massprint is the toolkit's bare pages; each writes a second line,
// "<measure>_engine", against the engine's own bare pages (for information),
// render a third, "render_svg", against Qt's SVG renderer, and massprint
// "<measure>_rss" with the peak memory each side adds. bench/run runs the
// commands and prints the table.
//
//   tarvena_bench open <db>                  journal browse window, first screen
//   tarvena_bench jump <db>                  Ctrl+End and the scroll bar dragged to the middle
//   tarvena_bench pass <db>                  a journal with gaps: open, and its whole key pass
//   tarvena_bench keys <db>                  the journal's key load, four ways
//   tarvena_bench walk <db>                  mass print's walk over every row (diagnosis)
//   tarvena_bench rss <db>                   peak RSS with the journal open
//   tarvena_bench select <db>                a month and a taxpayer
//   tarvena_bench refsearch <db>             the searches before deleting a taxpayer
//   tarvena_bench add <db>                   adding a payment order
//   tarvena_bench bikimport <db> <ed807.xml> importing a directory of БИК (and "bikimport_rss"
//                                            with the peak memory each side adds and the process's peak)
//   tarvena_bench render <db> <templates>    filling and rendering one order to PDF
//   tarvena_bench barepages <templates> <dir> the limits' bare pages as PDF files, for a look
//   tarvena_bench export <db>                the export to the bank of the whole journal
//   tarvena_bench pauses <db> <printdb> <templates>
//                                            the longest pause of the window in each long operation
//   tarvena_bench massprint <db> <templates> file|queue
//                                            mass print, per order, to a PDF file or the print queue
//   tarvena_bench officedocs <db> <dir> <n>  the first n orders as HTML documents (for a word processor)
//   tarvena_bench startup <program> <empty> <work folder> <home>
//   tarvena_bench plot <results.tsv> <open.png> [memory.png]
//
// On a PostgreSQL server (CONNINFO: a libpq connection string naming the database):
//   tarvena_bench pgload <db> CONNINFO       the program's database made on the server, the file's rows
//   copied tarvena_bench pgopen CONNINFO            journal browse window, first screen tarvena_bench
//   pgselect CONNINFO          a month and a taxpayer tarvena_bench pgadd CONNINFO             adding a
//   payment order
//
//   tarvena_bench pgload50 CONNINFO [rounds [pause ms]]  fifty bookkeepers at once (CONNINFO names
//                                            a database to make); its clients are "pgload50client"
//                                            processes

#include "app/browse_layouts.h"
#include "app/child_window.h"
#include "app/settings_commands.h"
#include "bench/export_limit.h"
#include "bench/journal_work.h"
#include "bench/plot.h"
#include "bench/server_measures.h"
#include "bench/timing.h"
#include "bench/toolkit_form.h"
#include "core/error.h"
#include "core/journal_filter.h"
#include "data/browse_cursor.h"
#include "data/store.h"
#include "output/bank_export.h"
#include "output/document_engine.h"
#include "output/document_printer.h"
#include "output/output_state.h"
#include "output/payment_document.h"
#include "output/print_commands.h"
#include "platform/system.h"
#include "refbooks/bik_directory_command.h"
#include "ui/command_context.h"
#include "ui/qt_printers.h"
#include "ui/user_port.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

#include <cups/cups.h>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace tarvena;
using namespace tarvena::bench;

// The limit's side: the SQLite C API on its own connection to the same file.
class CDb {
public:
    explicit CDb(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            die(QStringLiteral("sqlite3_open %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db_))));
    }
    ~CDb() { sqlite3_close(db_); }
    sqlite3* get() const { return db_; }

    sqlite3_stmt* prepare(const char* sql) const {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
            die(QStringLiteral("prepare %1: %2")
                    .arg(QString::fromUtf8(sql), QString::fromUtf8(sqlite3_errmsg(db_))));
        return stmt;
    }
    void exec(const char* sql) const {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            die(QStringLiteral("exec %1: %2")
                    .arg(QString::fromUtf8(sql), QString::fromUtf8(sqlite3_errmsg(db_))));
    }
    void step(sqlite3_stmt* stmt) const {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            die(QStringLiteral("step: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    }
    long long count(const char* table) const {
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        sqlite3_stmt* stmt = prepare(sql.c_str());
        step(stmt);
        const long long n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return n;
    }

private:
    sqlite3* db_ = nullptr;
};

// A statement of the limit's side, prepared once and run again and again.
class Prepared {
public:
    Prepared(const CDb& db, const char* sql) : stmt_(db.prepare(sql)) {}
    ~Prepared() { sqlite3_finalize(stmt_); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    // Ready to run again, its values cleared.
    sqlite3_stmt* fresh() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return stmt_;
    }

private:
    sqlite3_stmt* stmt_;
};

// Reads every column of the rows a statement returns as text; returns bytes read.
size_t readRows(sqlite3_stmt* stmt) {
    size_t bytes = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) {
            sqlite3_column_text(stmt, c);
            bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
    return bytes;
}

// Reads every column of the rows a statement returns in its own type (a
// number as a number, text as text); returns the values read.
size_t readValues(sqlite3_stmt* stmt) {
    size_t values = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                values += size_t(sqlite3_column_int64(stmt, c) != 0);
                break;
            case SQLITE_FLOAT:
                values += size_t(sqlite3_column_double(stmt, c) != 0);
                break;
            case SQLITE_NULL:
                break;
            default:
                sqlite3_column_text(stmt, c);
                values += size_t(sqlite3_column_bytes(stmt, c));
            }
        }
    return values;
}

// The rowids a statement returns, in order.
std::vector<long long> readKeys(sqlite3_stmt* stmt) {
    std::vector<long long> keys;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        keys.push_back(sqlite3_column_int64(stmt, 0));
    return keys;
}

std::unique_ptr<Store> openStore(const QString& path) {
    QString error;
    std::unique_ptr<Store> store = Store::open(path, &error);
    if (!store)
        die(error);
    return store;
}

long long scalarC(sqlite3_stmt* stmt) {
    return sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
}

// --- the journal browse window ---------------------------------------------

int cmdOpen(const QString& path) {
    const CDb c(path);
    const long long n = c.count("journal_platej");
    std::unique_ptr<Store> store = openStore(path);
    const auto& columns = journalColumns();

    // The session keeps its journal cursor: opening the window opens it and
    // shows the first screen. Its statements are prepared at its first opening.
    BrowseCursor cursor(*store, BrowseCursor::Source::Table, kJournal);
    cursor.setColumns(columns);
    Side program{[&] {
                     cursor.open();
                     g_sink = g_sink + size_t(readScreen(cursor));
                 },
                 [&] { cursor.close(); }};
    // The limit: count the journal's rows and read the first screen, both
    // statements prepared once.
    Prepared count(c, "SELECT count(*) FROM \"journal_platej\"");
    Prepared screen(c, "SELECT A.rowid, A.* FROM \"journal_platej\" A ORDER BY A.rowid LIMIT 20");
    long long counted = 0;
    Side limit{[&] {
                   counted = scalarC(count.fresh());
                   g_sink = g_sink + readRows(screen.fresh());
               },
               {}};
    Plan plan;
    plan.budgetMs = 3000;
    const Pair p = measurePair(program, limit, plan);
    if (counted != cursor.count())
        die(QStringLiteral("the cursor counted %1 orders, the C API %2").arg(cursor.count()).arg(counted));
    report("open", n, p);
    return 0;
}

// Jumping to the end of the open journal (Ctrl+End) and dragging the scroll
// bar to its middle: the current row moved there and that screen read. The
// limit reads the same screen by key, the key known, through the C API.
int cmdJump(const QString& path) {
    const CDb c(path);
    const long long n = c.count("journal_platej");
    if (n < 2 * kScreenRows)
        die(QStringLiteral("too few orders for the jumps"));
    std::unique_ptr<Store> store = openStore(path);
    BrowseCursors cursors(*store);
    BrowseCursor& journal = openJournal(cursors);
    g_sink = g_sink + size_t(readScreen(journal));
    const int count = journal.count();
    const int middle = count / 2;
    long long middleKey = 0;
    {
        sqlite3_stmt* q = c.prepare("SELECT rowid FROM \"journal_platej\" ORDER BY rowid LIMIT 1 OFFSET ?");
        sqlite3_bind_int(q, 1, middle);
        middleKey = scalarC(q);
        sqlite3_finalize(q);
    }
    // Between samples the cursor reads its data again, so every jump reads its rows afresh.
    const auto afresh = [&] {
        journal.requery();
        journal.setCurrentRow(0);
        g_sink = g_sink + size_t(readScreen(journal));
    };
    // The limit's side starts each sample as afresh: the same count and first
    // screen, on its own connection, so both read the screen after the count's pass.
    Prepared countC(c, "SELECT count(*) FROM \"journal_platej\"");
    Prepared first(c, "SELECT A.rowid, A.* FROM \"journal_platej\" A ORDER BY A.rowid LIMIT 20");
    const auto afreshC = [&] {
        g_sink = g_sink + size_t(scalarC(countC.fresh()));
        g_sink = g_sink + readRows(first.fresh());
    };
    Prepared last(c, "SELECT A.rowid, A.* FROM \"journal_platej\" A ORDER BY A.rowid DESC LIMIT 20");
    Prepared at(c,
                "SELECT A.rowid, A.* FROM \"journal_platej\" A WHERE A.rowid >= ? ORDER BY A.rowid LIMIT 20");
    Plan plan;
    plan.budgetMs = 3000;
    const Pair end = measurePair({[&] {
                                      journal.setCurrentRow(count - 1);
                                      g_sink = g_sink + size_t(readScreenAt(journal, count - kScreenRows));
                                  },
                                  afresh},
                                 {[&] { g_sink = g_sink + readRows(last.fresh()); }, afreshC}, plan);
    report("jump_end", n, end);
    const Pair mid = measurePair({[&] {
                                      journal.setCurrentRow(middle);
                                      g_sink = g_sink + size_t(readScreenAt(journal, middle));
                                  },
                                  afresh},
                                 {[&] {
                                      sqlite3_stmt* q = at.fresh();
                                      sqlite3_bind_int64(q, 1, middleKey);
                                      g_sink = g_sink + readRows(q);
                                  },
                                  {}},
                                 plan);
    if (journal.recordAt(middle).rowid() != middleKey)
        die(QStringLiteral("the cursor's middle row is %1, the C API's %2")
                .arg(journal.recordAt(middle).rowid())
                .arg(middleKey));
    report("jump_middle", n, mid);
    return 0;
}

// Diagnosis of the journal's key load at its size: the same key query through
// Qt SQL as the browse cursor runs it (a message text formatted for every row),
// through Qt SQL with the text made once, through the C API on the program's
// own connection (the driver's handle), and without ORDER BY (the engine may
// then read a small covering index) followed by a sort in memory.
int cmdKeys(const QString& path) {
    const CDb c(path);
    const long long n = c.count("journal_platej");
    std::unique_ptr<Store> store = openStore(path);
    const QString table = kJournal;
    const QString sqlText = QStringLiteral("SELECT A.rowid FROM \"journal_platej\" A ORDER BY A.rowid");
    const auto qtKeys = [&](bool textPerRow) {
        QSqlQuery query(store->database());
        query.setForwardOnly(true);
        query.exec(sqlText);
        QVector<qint64> keys;
        const QString once = QStringLiteral("чтение таблицы %1").arg(table);
        while (query.next()) {
            if (textPerRow)
                g_sink = g_sink + size_t(QStringLiteral("чтение таблицы %1").arg(table).size());
            keys.append(query.value(0).toLongLong());
        }
        g_sink = g_sink + size_t(keys.size() + once.size());
    };
    sqlite3* handle = nullptr;
    const QVariant v = store->database().driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        handle = *static_cast<sqlite3* const*>(v.data());
    if (!handle)
        die(QStringLiteral("the Qt SQLite driver gave no handle"));
    const auto cKeys = [&](const char* sql, bool sort) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr);
        std::vector<long long> keys = readKeys(stmt);
        sqlite3_finalize(stmt);
        if (sort)
            std::sort(keys.begin(), keys.end());
        g_sink = g_sink + keys.size();
    };
    Plan plan;
    plan.minSamples = 5;
    plan.maxSamples = 9;
    const Pair a = measurePair({[&] { qtKeys(true); }, {}}, {[&] { qtKeys(false); }, {}}, plan);
    const Pair b =
        measurePair({[&] { cKeys("SELECT A.rowid FROM \"journal_platej\" A ORDER BY A.rowid", false); }, {}},
                    {[&] { cKeys("SELECT A.rowid FROM \"journal_platej\" A", true); }, {}}, plan);
    std::printf("keys\t%lld\t%.3f\t%.3f\t%.3f\t%.3f\n", n, a.programMs, a.limitMs, b.programMs, b.limitMs);
    return 0;
}

// Diagnosis of mass print on a large journal: the walk over every row that
// it makes to find the unprinted orders (once; not part of bench/run).
int cmdWalk(const QString& path) {
    std::unique_ptr<Store> store = openStore(path);
    BrowseCursors cursors(*store);
    BrowseCursor& journal = openJournal(cursors);
    const double t0 = nowMs();
    int unprinted = 0;
    for (int row = 0; row < journal.count(); ++row)
        unprinted += journal.recordAt(row).trimmed(QStringLiteral("data_print")).isEmpty();
    std::printf("walk\t%d\t%.1f\t%d\n", journal.count(), nowMs() - t0, unprinted);
    return 0;
}

// Diagnosis of a journal with gaps in its keys (rows deleted): the open, then
// the key pass run to its end at once, as a command that needs a row in the
// middle runs it (in the window it runs in slices between events).
int cmdPass(const QString& path) {
    std::unique_ptr<Store> store = openStore(path);
    BrowseCursors cursors(*store);
    const double t0 = nowMs();
    BrowseCursor& journal = openJournal(cursors);
    g_sink = g_sink + size_t(readScreen(journal));
    const double t1 = nowMs();
    g_sink = g_sink + size_t(journal.recordAt(journal.count() / 2).rowid());
    const double t2 = nowMs();
    std::printf("pass\t%d\t%.3f\t%.3f\n", journal.count(), t1 - t0, t2 - t1);
    return 0;
}

long long vmHwmKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read /proc/self/status"));
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Peak RSS of a process that opens the journal as the program does and shows
// it in its browse window (the grid painted, then moved to the last row and
// to the middle, as Ctrl+End and the scroll bar do).
int cmdRss(const QString& path) {
    long long n = 0;
    {
        const CDb c(path);
        n = c.count("journal_platej");
    }
    std::unique_ptr<Store> store = openStore(path);
    BrowseCursors cursors(*store);
    BrowseCursor& journal = openJournal(cursors);
    TfrmChild window(journal);
    window.resize(550, 323);
    window.bindGrid();
    window.show();
    QCoreApplication::processEvents();
    if (journal.count() > 0) {
        journal.setCurrentRow(journal.count() - 1);
        QCoreApplication::processEvents();
        journal.setCurrentRow(journal.count() / 2);
        QCoreApplication::processEvents();
    }
    g_sink = g_sink + size_t(readScreen(journal));
    std::printf("rss\t%lld\t%lld\n", n, vmHwmKiB());
    return 0;
}

// --- the journal selection --------------------------------------------------

int cmdSelect(const QString& path) {
    const CDb c(path);
    const long long n = c.count("journal_platej");
    std::unique_ptr<Store> store = openStore(path);
    BrowseCursors cursors(*store);
    BrowseCursor& journal =
        openJournal(cursors); // the journal window is open when the user makes a selection

    const QDate from = kSelectionFrom;
    const QDate to = kSelectionTo;
    const int taxpayer = kSelectionTaxpayer;
    JournalFilter filter;
    filter.add(FilterClause::dateRange(from, to));
    filter.add(FilterClause::taxpayer(taxpayer));

    // The condition the cursor builds for this selection, with the same bound values.
    const char* where = "((A.\"data_plat\" >= ? AND A.\"data_plat\" <= ?) AND (A.\"id_taxpayer\" = ?))";
    const std::string keysSql = std::string("SELECT A.rowid FROM \"journal_platej\" A WHERE ") + where;
    std::string rowSql = "SELECT A.rowid, A.* FROM \"journal_platej\" A WHERE A.rowid IN (?";
    for (int i = 1; i < kScreenRows; ++i)
        rowSql += ", ?";
    rowSql += ")";
    const std::string fromIso = from.toString(Qt::ISODate).toStdString();
    const std::string toIso = to.toString(Qt::ISODate).toStdString();
    const auto bindWhere = [&](sqlite3_stmt* stmt) {
        sqlite3_bind_text(stmt, 1, fromIso.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, toIso.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 3, taxpayer);
        return stmt;
    };

    int matched = 0;
    Side program{[&] {
                     journal.setFilter(filter);
                     matched = journal.count();
                     g_sink = g_sink + size_t(readScreen(journal));
                 },
                 {}};
    // The limit: the selection's keys in one pass over the index (their
    // number is the count), put in order, and the first screen read by key;
    // both statements prepared once. As the program: one pass, the same rows.
    Prepared keys(c, keysSql.c_str());
    Prepared screenByKeys(c, rowSql.c_str());
    long long limitMatched = 0;
    Side limit{[&] {
                   std::vector<long long> found = readKeys(bindWhere(keys.fresh()));
                   std::sort(found.begin(), found.end());
                   limitMatched = (long long)found.size();
                   sqlite3_stmt* rows = screenByKeys.fresh(); // keys not bound match no row
                   for (size_t i = 0; i < found.size() && i < size_t(kScreenRows); ++i)
                       sqlite3_bind_int64(rows, int(i) + 1, found[i]);
                   g_sink = g_sink + readValues(rows);
               },
               {}};
    // For information, the limit's earlier form: a count and the first screen
    // by two statements (two passes, and a sort for the screen).
    const std::string countSql = std::string("SELECT count(*) FROM \"journal_platej\" A WHERE ") + where;
    const std::string screenSql = std::string("SELECT A.rowid, A.* FROM \"journal_platej\" A WHERE ") +
                                  where + " ORDER BY A.rowid LIMIT 20";
    Prepared count(c, countSql.c_str());
    Prepared screen(c, screenSql.c_str());
    const Side twoPasses{[&] {
                             keep(size_t(scalarC(bindWhere(count.fresh()))));
                             g_sink = g_sink + readRows(bindWhere(screen.fresh()));
                         },
                         {}};
    const std::vector<Pair> pairs = measureAgainst(program, {limit, twoPasses}, Plan{});
    const Pair& p = pairs[0];
    report("select_two_passes", n, pairs[1]);
    if (matched != limitMatched)
        die(QStringLiteral("the selection found %1 orders, the C API %2").arg(matched).arg(limitMatched));
    std::fprintf(stderr, "select: %d orders match\n", matched);
    report("select", n, p);
    return 0;
}

// --- the reference search before deleting a taxpayer ------------------------

int cmdRefsearch(const QString& path) {
    const CDb c(path);
    const long long n = c.count("journal_platej");
    std::unique_ptr<Store> store = openStore(path);
    const int key = 7;
    const struct {
        const char* table;
        const char* column;
        const char* sql;
    } searches[] = {
        {"nalog", "id_taxpayer", "SELECT rowid FROM \"nalog\" WHERE \"id_taxpayer\" = ?"},
        {"rasschet", "id_taxpayer", "SELECT rowid FROM \"rasschet\" WHERE \"id_taxpayer\" = ?"},
        {"journal_platej", "id_taxpayer", "SELECT rowid FROM \"journal_platej\" WHERE \"id_taxpayer\" = ?"},
    };
    // As the check before a taxpayer is deleted asks them: together.
    const QList<db::Column> columns{db::nalog::id_taxpayer, db::rasschet::id_taxpayer,
                                    db::journal_platej::id_taxpayer};
    int found = 0;
    Side program{[&] {
                     found = 0;
                     for (bool used : store->existsIn(columns, key))
                         found += used;
                 },
                 {}};
    // The limit: the same three SELECTs, prepared once.
    std::vector<std::unique_ptr<Prepared>> prepared;
    for (const auto& s : searches)
        prepared.push_back(std::make_unique<Prepared>(c, s.sql));
    int limitFound = 0;
    Side limit{[&] {
                   limitFound = 0;
                   for (const auto& stmt : prepared) {
                       sqlite3_stmt* q = stmt->fresh();
                       sqlite3_bind_int(q, 1, key);
                       limitFound += sqlite3_step(q) == SQLITE_ROW;
                   }
                   for (const auto& stmt : prepared)
                       stmt->fresh(); // no read left open
               },
               {}};
    Plan plan;
    plan.inner = 200;
    const Pair p = measurePair(program, limit, plan);
    if (found != limitFound)
        die(QStringLiteral("the searches found %1 places, the C API %2").arg(found).arg(limitFound));
    report("refsearch", n, p);
    return 0;
}

// --- adding a payment order --------------------------------------------------

int cmdAdd(const QString& path) {
    const CDb c(path);
    const long long n = c.count("journal_platej");
    std::unique_ptr<Store> store = openStore(path);
    BrowseCursors cursors(*store);
    BrowseCursor& journal = openJournal(cursors); // the journal window is open while orders are added

    const QString year = QString::number(QDate::currentDate().year());
    int number = store->yearCounter(year);
    const QDate today = QDate::currentDate();
    const QString purpose = kAddedPurpose;
    const Values values = addedOrder(today);
    const int shownBefore = journal.count();
    int added = 0;
    const int counterBefore = number;
    long long maxBefore = 0;
    {
        sqlite3_stmt* q = c.prepare("SELECT max(rowid) FROM journal_platej");
        maxBefore = scalarC(q);
        sqlite3_finalize(q);
    }
    const std::string yearText = year.toStdString();
    const std::string todayIso = today.toString(Qt::ISODate).toStdString();
    const std::string purposeText = purpose.toStdString();

    Side program{[&] {
                     store->insertJournal(year, number, values);
                     ++number;
                     ++added;
                 },
                 {}};
    // The limit: the same UPDATE and INSERT in one transaction, every statement prepared once.
    Prepared begin(c, "BEGIN IMMEDIATE");
    Prepared commit(c, "COMMIT");
    Prepared up(c, "UPDATE amount_plat SET id_journal = ? WHERE ID_YEAR = ?");
    const std::string insertSql = std::string("INSERT INTO journal_platej (") + kJournalInsertColumns +
                                  ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    Prepared ins(c, insertSql.c_str());
    Side limit{
        [&] {
            c.step(begin.fresh());
            sqlite3_stmt* u = up.fresh();
            sqlite3_bind_int(u, 1, number + 1);
            sqlite3_bind_text(u, 2, yearText.c_str(), -1, SQLITE_STATIC);
            c.step(u);
            sqlite3_stmt* q = ins.fresh();
            int i = 0;
            sqlite3_bind_int(q, ++i, number);
            sqlite3_bind_text(q, ++i, todayIso.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(q, ++i, 1234567);
            for (int v : {1, 7, 1, 1, 1, 5, 1})
                sqlite3_bind_int(q, ++i, v);
            for (const char* t : {"01", "", "18210102010011000110", "45286575000", "ТП", "МС.03.2025", "0"})
                sqlite3_bind_text(q, ++i, t, -1, SQLITE_STATIC);
            sqlite3_bind_null(q, ++i);
            sqlite3_bind_text(q, ++i, "НС", -1, SQLITE_STATIC);
            sqlite3_bind_text(q, ++i, purposeText.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_null(q, ++i);
            c.step(q);
            c.step(commit.fresh());
            ++number;
        },
        {}};
    Plan plan;
    plan.minSamples = 9;
    plan.maxSamples = 41;
    const Pair p = measurePair(program, limit, plan);
    // The window followed every order the program added (the C API's rows it cannot know of).
    if (journal.count() != shownBefore + added)
        die(QStringLiteral("the journal window shows %1 orders, expected %2")
                .arg(journal.count())
                .arg(shownBefore + added));
    report("add", n, p);
    // The orders added go again, and the year's counter is put back, so the
    // database is as generated (the ten-million-order one is kept between runs).
    sqlite3_stmt* del = c.prepare("DELETE FROM journal_platej WHERE rowid > ?");
    sqlite3_bind_int64(del, 1, maxBefore);
    c.step(del);
    sqlite3_finalize(del);
    sqlite3_stmt* counter = c.prepare("UPDATE amount_plat SET id_journal = ? WHERE ID_YEAR = ?");
    sqlite3_bind_int(counter, 1, counterBefore);
    sqlite3_bind_text(counter, 2, yearText.c_str(), -1, SQLITE_STATIC);
    c.step(counter);
    sqlite3_finalize(counter);
    return 0;
}

// --- documents ------------------------------------------------------------------

// The engine's own bare page: the document engine drawing the template with
// no field values onto a PDF page, written as a file (for information).
void renderTemplate(const QString& templatePath, const QString& pdf) {
    CupsDocumentPrinter().savePdf(Document::fromTemplate(templatePath, {}), pdf);
}

// The limit of the printing measures: the toolkit's own way of making the same
// pages with no fields, independent of the program's engine. The template
// (lines, frames and captions) drawn with plain QPainter calls onto a PDF
// writer set as the program's (A4, no margins, 1200 dpi, title and creator),
// one page per order; the template is read once per document.
class ToolkitPages {
public:
    ToolkitPages(const QString& templatePath, QIODevice& device, const QString& title) : writer_(&device) {
        setUp(writer_, title);
        form_ = std::make_unique<ToolkitForm>(templatePath, writer_,
                                              QRectF(0, 0, writer_.width(), writer_.height()));
    }
    static void setUp(QPdfWriter& writer, const QString& title) {
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("ТАРВЕНА"));
    }
    void add() {
        if (count_ == 0 ? !painter_.begin(&writer_) : !writer_.newPage())
            die(QStringLiteral("the toolkit's PDF page %1 failed").arg(count_ + 1));
        form_->draw(painter_);
        ++count_;
    }
    void finish() {
        if (count_ == 0 || !painter_.end())
            die(QStringLiteral("the toolkit's PDF could not be completed"));
    }

private:
    QPdfWriter writer_;
    std::unique_ptr<ToolkitForm> form_;
    QPainter painter_;
    int count_ = 0;
};

// For information: the template file as it is drawn by Qt's SVG renderer onto
// the same PDF writer. Qt 6.4's renderer draws every caption as glyph
// outlines (its text always has an outline pen), so the page holds no text
// and about a megabyte of curves: not the same page, and not a fair limit.
void svgRendererFile(const QString& templatePath, const QString& pdf) {
    QSaveFile file(pdf);
    if (!file.open(QIODevice::WriteOnly))
        die(QStringLiteral("cannot write %1").arg(pdf));
    {
        QSvgRenderer renderer(templatePath);
        if (!renderer.isValid())
            die(QStringLiteral("not an SVG file: %1").arg(templatePath));
        QPdfWriter writer(&file);
        ToolkitPages::setUp(writer, QStringLiteral("Платежное поручение"));
        QPainter painter;
        if (!painter.begin(&writer))
            die(QStringLiteral("the SVG renderer's PDF failed"));
        renderer.render(&painter, QRectF(0, 0, writer.width(), writer.height()));
        if (!painter.end())
            die(QStringLiteral("the SVG renderer's PDF failed"));
    }
    if (!file.commit())
        die(QStringLiteral("cannot write %1").arg(pdf));
}

// n bare pages of the toolkit written as one PDF on the device.
void toolkitDocument(const QString& templatePath, QIODevice& device, const QString& title, long long n) {
    ToolkitPages pages(templatePath, device, title);
    for (long long i = 0; i < n; ++i)
        pages.add();
    pages.finish();
}

// One bare page of the toolkit as a PDF file, written under a temporary name
// and renamed when complete, as the program saves its files.
void toolkitFile(const QString& templatePath, const QString& pdf) {
    QSaveFile file(pdf);
    if (!file.open(QIODevice::WriteOnly))
        die(QStringLiteral("cannot write %1").arg(pdf));
    toolkitDocument(templatePath, file, QStringLiteral("Платежное поручение"), 1);
    if (!file.commit())
        die(QStringLiteral("cannot write %1").arg(pdf));
}

// A PDF file handed to a CUPS queue as one job, through libcups as a program
// that prints would hand it: the queue's destination and its information,
// Create-Job, the document sent in chunks, and the server's answer checked.
void submitToQueue(const QString& queue, const QString& title, QFile& pdf) {
    const QByteArray name = queue.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        die(QStringLiteral("no print queue %1: %2").arg(queue, QString::fromUtf8(cupsLastErrorString())));
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        die(QStringLiteral("no information on the queue %1: %2")
                .arg(queue, QString::fromUtf8(cupsLastErrorString())));
    int jobId = 0;
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &jobId, jobTitle.constData(), 0, nullptr) >=
            IPP_STATUS_REDIRECTION_OTHER_SITE ||
        jobId <= 0)
        die(QStringLiteral("the queue refused the job: %1").arg(QString::fromUtf8(cupsLastErrorString())));
    if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, jobId, jobTitle.constData(), CUPS_FORMAT_PDF, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE)
        die(QStringLiteral("the queue refused the document: %1")
                .arg(QString::fromUtf8(cupsLastErrorString())));
    if (!pdf.seek(0))
        die(QStringLiteral("cannot read %1").arg(pdf.fileName()));
    while (!pdf.atEnd()) {
        const QByteArray chunk = pdf.read(64 * 1024);
        if (chunk.isEmpty() || cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk.constData(),
                                                    size_t(chunk.size())) != HTTP_STATUS_CONTINUE)
            die(QStringLiteral("the document did not reach the queue: %1")
                    .arg(QString::fromUtf8(cupsLastErrorString())));
    }
    if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info) >= IPP_STATUS_REDIRECTION_OTHER_SITE)
        die(QStringLiteral("the queue did not accept the job: %1")
                .arg(QString::fromUtf8(cupsLastErrorString())));
    cupsFreeDestInfo(info);
    cupsFreeDests(1, dest);
}

OutputState printState(const QString& templates, DocumentPrinter* printer) {
    OutputState state;
    state.PreviewMode = false;
    state.templateFolder = templates;
    state.printer = printer;
    return state;
}

int cmdRender(const QString& path, const QString& templates) {
    std::unique_ptr<Store> store = openStore(path);
    QTemporaryDir out;
    const OutputState state = printState(templates, nullptr);
    const QString templatePath = paymentTemplatePath(state);
    const std::optional<Record> order = store->findRow(kJournal, 1);
    if (!order)
        die(QStringLiteral("no order in %1").arg(path));
    CupsDocumentPrinter printer;
    Side program{[&] {
                     const Document document = makePaymentDocument(*order, *store, state);
                     printer.savePdf(document, out.filePath(QStringLiteral("order.pdf")));
                 },
                 {}};
    const Side toolkit{[&] { toolkitFile(templatePath, out.filePath(QStringLiteral("toolkit.pdf"))); }, {}};
    const Side engine{[&] { renderTemplate(templatePath, out.filePath(QStringLiteral("bare.pdf"))); }, {}};
    const Side svg{[&] { svgRendererFile(templatePath, out.filePath(QStringLiteral("svg.pdf"))); }, {}};
    Plan plan;
    plan.minSamples = 9;
    const std::vector<Pair> pairs = measureAgainst(program, {toolkit, engine, svg}, plan);
    report("render", 1, pairs[0]);
    report("render_engine", 1, pairs[1]);
    report("render_svg", 1, pairs[2]);
    return 0;
}

// For a look at the limits' pages: the toolkit's bare page and the engine's
// own as PDF files in a folder (run by hand; render them with pdftoppm).
int cmdBarePages(const QString& templates, const QString& folder) {
    const QString templatePath = paymentTemplatePath(printState(templates, nullptr));
    toolkitFile(templatePath, QDir(folder).filePath(QStringLiteral("toolkit.pdf")));
    renderTemplate(templatePath, QDir(folder).filePath(QStringLiteral("engine.pdf")));
    svgRendererFile(templatePath, QDir(folder).filePath(QStringLiteral("svg.pdf")));
    return 0;
}

// Mass print sends each order to the printer; here every print job is
// written as a PDF file, so the whole path from row to file is timed.
class PdfFilesPrinter : public DocumentPrinter {
public:
    explicit PdfFilesPrinter(const QString& folder) : folder_(folder) {}
    std::unique_ptr<PrintJob> startJob(const QString&, int, const QString&) override {
        return std::make_unique<FileJob>(*this, folder_ + QStringLiteral("/job-%1.pdf").arg(++jobs_));
    }
    void savePdf(const Document& document, const QString& path) override { real_.savePdf(document, path); }
    int count() const { return count_; }
    void reset() { count_ = 0; }

private:
    class FileJob : public PrintJob {
    public:
        FileJob(PdfFilesPrinter& printer, const QString& path) : printer_(printer), file_(path) {
            if (!file_.open(QIODevice::WriteOnly))
                die(QStringLiteral("cannot write %1").arg(path));
            pages_ = std::make_unique<PdfPages>(file_, QStringLiteral("bench"));
        }
        void addPage(const Document& document) override {
            pages_->add(document, QStringLiteral("page failed"));
        }
        JobReceipt submit() override {
            const int pages = pages_->count();
            if (!pages_->finish())
                die(QStringLiteral("the PDF of a job failed"));
            file_.close();
            printer_.count_ += pages;
            return {QStringLiteral("bench"), printer_.jobs_, false};
        }

    private:
        PdfFilesPrinter& printer_;
        QFile file_;
        std::unique_ptr<PdfPages> pages_;
    };

    CupsDocumentPrinter real_;
    QString folder_;
    int count_ = 0;
    int jobs_ = 0;
};

// Answers the print dialog with the given printer; nothing else is asked.
class PrintPort : public UserPort {
public:
    explicit PrintPort(const QString& printer) : printer_(printer) {}
    // Mass print asks before it starts and reports at the end: answered with
    // the default button; any other message is a failure of the run.
    MsgButton message(const QString& text, MsgIcon icon, MsgButtons, MsgButton defaultButton) override {
        if (icon == MsgIcon::Critical || icon == MsgIcon::Warning)
            die(QStringLiteral("unexpected message: %1").arg(text));
        return defaultButton;
    }
    int runDialog(QDialog&) override { die(QStringLiteral("unexpected dialog")); }
    std::optional<PrintRequest> printDialog(const PrintDialogOptions&) override {
        PrintRequest request;
        request.printerName = printer_;
        return request;
    }
    // The export and the backup write where saveTo says; no file otherwise.
    void saveTo(const QString& path) { savePath_ = path; }
    std::optional<QString> saveDialog(const SaveDialogOptions&) override {
        if (savePath_.isEmpty())
            return std::nullopt;
        return savePath_;
    }
    std::optional<QString> openDialog(const OpenDialogOptions&) override { return std::nullopt; }
    std::unique_ptr<Progress> progressDialog(const ProgressOptions&) override {
        struct Silent : Progress {
            bool advance(int, const QString&) override { return true; }
        };
        return std::make_unique<Silent>();
    }

private:
    QString printer_;
    QString savePath_;
};

long long statusKiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read /proc/self/status"));
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The peak resident memory a call adds to what the process holds before it:
// the peak is set back to the present size first (clear_refs 5).
long long peakAddedKiB(const Side& side) {
    if (side.setup)
        side.setup();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        die(QStringLiteral("cannot reset the peak RSS (/proc/self/clear_refs)"));
    clear.close();
    const long long before = statusKiB("VmRSS");
    side.call();
    return statusKiB("VmHWM") - before;
}

// --- importing the directory of БИК -----------------------------------------

// The import's port: the file chosen in the open dialog, a progress that
// never stops, the messages kept for a look.
class ImportPort : public UserPort {
public:
    explicit ImportPort(QString path) : path_(std::move(path)) {}
    MsgButton message(const QString& text, MsgIcon icon, MsgButtons, MsgButton) override {
        last = text;
        lastIcon = icon;
        return MsgButton::Ok;
    }
    int runDialog(QDialog&) override { return 0; }
    std::optional<PrintRequest> printDialog(const PrintDialogOptions&) override { return std::nullopt; }
    std::optional<QString> saveDialog(const SaveDialogOptions&) override { return std::nullopt; }
    std::optional<QString> openDialog(const OpenDialogOptions&) override { return path_; }
    std::unique_ptr<Progress> progressDialog(const ProgressOptions&) override {
        struct Silent : Progress {
            bool advance(int, const QString&) override { return true; }
        };
        return std::make_unique<Silent>();
    }
    QString last;
    MsgIcon lastIcon = MsgIcon::None;

private:
    QString path_;
};

// The limit: the same file through a plain streaming XML reader, the same
// twelve columns of each entry through one INSERT prepared once, in one
// transaction on the SQLite C API, the rows there deleted first.
void limitBikImport(const CDb& db, const QString& xmlPath) {
    QFile file(xmlPath);
    if (!file.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read %1").arg(xmlPath));
    db.exec("BEGIN IMMEDIATE");
    db.exec("DELETE FROM bik_directory");
    sqlite3_stmt* insert = db.prepare("INSERT INTO bik_directory (bik, name_p, tnp, nnp, ind, adr, rgn, "
                                      "pt_type, date_in, date_out, status, "
                                      "korschet) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QXmlStreamReader xml(&file);
    QByteArrayList values(12);
    const auto bind = [&] {
        for (int i = 0; i < 12; ++i)
            if (values[i].isEmpty())
                sqlite3_bind_null(insert, i + 1);
            else
                sqlite3_bind_text(insert, i + 1, values[i].constData(), int(values[i].size()), SQLITE_STATIC);
    };
    static const char* const info[] = {"NameP", "Tnp",    "Nnp",    "Ind",     "Adr",
                                       "Rgn",   "PtType", "DateIn", "DateOut", "ParticipantStatus"};
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == u"BICDirectoryEntry") {
                for (QByteArray& v : values)
                    v.clear();
                values[0] = a.value(QLatin1StringView("BIC")).toUtf8();
            } else if (xml.name() == u"ParticipantInfo") {
                for (int i = 0; i < 10; ++i)
                    values[i + 1] = a.value(QLatin1StringView(info[i])).toUtf8();
            } else if (xml.name() == u"Accounts" && values[11].isEmpty()) {
                values[11] = a.value(QLatin1StringView("Account")).toUtf8();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"BICDirectoryEntry") {
            bind();
            db.step(insert);
            sqlite3_reset(insert);
        }
    }
    if (xml.hasError())
        die(QStringLiteral("%1: %2").arg(xmlPath, xml.errorString()));
    sqlite3_finalize(insert);
    db.exec("COMMIT");
}

// The import of a directory of БИК through the program's command (the file
// as the bookkeeper chooses it, read, written in one transaction, the banks
// of the books compared) against the limit, on the same database file.
int cmdBikImport(const QString& dbPath, const QString& xmlPath) {
    QString error;
    std::unique_ptr<Store> store = Store::open(dbPath, &error);
    if (!store)
        die(error);
    CDb db(dbPath);
    ImportPort port(xmlPath);
    long long n = 0;
    const Side program{[&] {
                           importBikDirectory(*store, port);
                           if (port.lastIcon != MsgIcon::Information)
                               die(port.last);
                           n = store->count(QStringLiteral("bik_directory"));
                       },
                       {}};
    const Side limit{[&] {
                         limitBikImport(db, xmlPath);
                         if (db.count("bik_directory") != n && n != 0)
                             die(QStringLiteral("the limit wrote another count"));
                     },
                     {}};
    // The memory first, on a process that has run neither side yet; the peak
    // of the whole process after both, for a comparison across sizes.
    const long long programKiB = peakAddedKiB(program);
    const long long limitKiB = peakAddedKiB(limit);
    Plan plan;
    plan.minSamples = 3;
    plan.maxSamples = 3;
    plan.budgetMs = 0;
    plan.warmup = 0;
    const Pair pair = measurePair(program, limit, plan);
    std::printf("bikimport\t%lld\t%.3f\t%.3f\t%d\n", n, pair.programMs, pair.limitMs, pair.samples);
    std::printf("bikimport_rss\t%lld\t%lld\t%lld\t%lld\n", n, programKiB, limitKiB, statusKiB("VmHWM"));
    return 0;
}

// Waits until the print server has no job left in progress (the backend has
// written every accepted job), so that no sample shares the machine with the
// server's work on the one before.
void waitForIdleQueue() {
    for (int i = 0; i < 6000; ++i) {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
        if (!lpstat.waitForFinished(10000))
            die(QStringLiteral("lpstat did not answer"));
        if (lpstat.readAllStandardOutput().trimmed().isEmpty())
            return;
        QThread::msleep(20);
    }
    die(QStringLiteral("the print server did not finish its jobs within two minutes"));
}

// Removes the files the print server's queue wrote.
void clearFolder(const QString& folder) {
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

// Mass print of every unprinted order. "file": the printer writes the one job
// as a PDF file (the engine alone); "queue": the program's own printer, the
// job submitted to the print server's queue (TARVENA_PRINT_QUEUE). The limit
// is the same number of the toolkit's bare pages in one PDF, written to a file
// or submitted to the same queue through libcups; for information, the same
// number of the engine's own bare pages, written or submitted as the program's.
int cmdMassprint(const QString& path, const QString& templates, const QString& mode) {
    const bool queue = mode == QLatin1String("queue");
    if (!queue && mode != QLatin1String("file"))
        die(QStringLiteral("massprint: file or queue, not %1").arg(mode));
    const CDb c(path);
    const long long n = c.count("journal_platej");
    std::unique_ptr<Store> store = openStore(path);
    BrowseCursors cursors(*store);
    BrowseCursor& journal = openJournal(cursors);

    const QString queueName = qEnvironmentVariable("TARVENA_PRINT_QUEUE");
    const QString queueOutput = qEnvironmentVariable("TARVENA_PRINT_OUTPUT");
    if (queue && (queueName.isEmpty() || queueOutput.isEmpty()))
        die(QStringLiteral("massprint queue: TARVENA_PRINT_QUEUE and TARVENA_PRINT_OUTPUT name the print "
                           "server's queue (scripts/print-server start)"));
    QTemporaryDir out;
    PdfFilesPrinter files(out.path());
    OutputState state = printState(templates, queue ? nullptr : &files);
    const QString templatePath = paymentTemplatePath(state);
    PrintPort port(queue ? queueName : QStringLiteral("bench"));
    SystemClock clock;
    CommandContext ctx{*store,  cursors, port, clock, QDate::currentDate(), QStringLiteral("JOURNAL"),
                       nullptr, {},      {}};

    const auto afresh = [&] {
        if (queue) {
            waitForIdleQueue();
            clearFolder(queueOutput);
        }
        clearFolder(out.path());
    };
    Side program{[&] { printUnprintedOrders(ctx, state); },
                 [&] {
                     afresh();
                     // Every order unprinted again, behind the program's back: the window reads afresh.
                     c.exec("UPDATE journal_platej SET data_print = NULL");
                     journal.requery();
                     files.reset();
                 }};
    // The limit: the toolkit's bare pages, one per order, in one PDF (written
    // to a temporary file and handed to the same queue through libcups).
    const QString title = QStringLiteral("Платежные поручения: %1").arg(n);
    int toolkitPages = 0;
    const Side toolkit{[&] {
                           if (queue) {
                               QTemporaryFile pdf;
                               if (!pdf.open())
                                   die(QStringLiteral("cannot make a temporary file"));
                               toolkitDocument(templatePath, pdf, title, n);
                               if (!pdf.flush())
                                   die(QStringLiteral("cannot write %1").arg(pdf.fileName()));
                               submitToQueue(queueName, title, pdf);
                           } else {
                               QFile pdf(out.filePath(QStringLiteral("toolkit.pdf")));
                               if (!pdf.open(QIODevice::WriteOnly))
                                   die(QStringLiteral("cannot write %1").arg(pdf.fileName()));
                               toolkitDocument(templatePath, pdf, title, n);
                           }
                           toolkitPages = int(n);
                       },
                       afresh};
    // For information: the engine's own bare pages, handed over the same way
    // as the program's pages (CupsDocumentPrinter, or PdfPages into a file).
    CupsDocumentPrinter cups;
    const Side engine{[&] {
                          const Document bare = Document::fromTemplate(templatePath, {});
                          if (queue) {
                              const std::unique_ptr<PrintJob> job = cups.startJob(queueName, 1, title);
                              for (long long i = 0; i < n; ++i)
                                  job->addPage(bare);
                              job->submit();
                          } else {
                              QFile file(out.filePath(QStringLiteral("bare.pdf")));
                              if (!file.open(QIODevice::WriteOnly))
                                  die(QStringLiteral("cannot write %1").arg(file.fileName()));
                              PdfPages pages(file, QStringLiteral("bench"));
                              for (long long i = 0; i < n; ++i)
                                  pages.add(bare, QStringLiteral("page failed"));
                              if (!pages.finish())
                                  die(QStringLiteral("the bare PDF failed"));
                          }
                      },
                      afresh};

    // Memory first, each side once (it is also their warm-up).
    const long long programKiB = peakAddedKiB(program);
    const long long printed = c.count("journal_platej WHERE data_print IS NOT NULL");
    if (printed != n || (!queue && files.count() != n))
        die(QStringLiteral("mass print printed %1 of %2 orders").arg(printed).arg(n));
    const long long toolkitKiB = peakAddedKiB(toolkit);
    if (toolkitPages != n)
        die(QStringLiteral("the toolkit made %1 of %2 pages").arg(toolkitPages).arg(n));
    const long long engineKiB = peakAddedKiB(engine);

    Plan plan;
    plan.minSamples = 3;
    plan.maxSamples = 5;
    plan.budgetMs = n > 2000 ? 0 : 40000;
    plan.warmup = 0;
    std::vector<Pair> pairs = measureAgainst(program, {toolkit, engine}, plan);
    for (Pair& p : pairs) {
        p.programMs /= double(n);
        p.limitMs /= double(n);
    }
    const QByteArray name = queue ? "massprint_queue" : "massprint_file";
    report(name.constData(), n, pairs[0]);
    report((name + "_engine").constData(), n, pairs[1]);
    // Peak memory added: the program's, the toolkit's, the engine's bare pages'.
    std::printf("%s_rss\t%lld\t%lld\t%lld\t%lld\n", name.constData(), n, programKiB, toolkitKiB, engineKiB);
    std::fflush(stdout);
    if (queue)
        waitForIdleQueue();
    return 0;
}

// The documents a word processor converts for its rows: each order's fields
// as an HTML table of one page (the same texts the program prints).
int cmdOfficedocs(const QString& path, const QString& folder, int count) {
    std::unique_ptr<Store> store = openStore(path);
    for (int i = 1; i <= count; ++i) {
        const std::optional<Record> order = store->findRow(kJournal, i);
        if (!order)
            die(QStringLiteral("no order %1 in %2").arg(i).arg(path));
        QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Платежное "
                                      "поручение</title></head><body><table border=\"1\">\n");
        for (const auto& [name, value] : FillPaymentDocument(*order, *store))
            html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>\n")
                        .arg(name.toHtmlEscaped(), value.toHtmlEscaped());
        html += QStringLiteral("</table></body></html>\n");
        QFile file(QDir(folder).filePath(QStringLiteral("order-%1.html").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0)
            die(QStringLiteral("cannot write %1").arg(file.fileName()));
    }
    return 0;
}

// --- start-up --------------------------------------------------------------------

double startOnce(const QString& program, const QStringList& arguments, const QString& folder,
                 const QString& home) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    env.insert(QStringLiteral("BENCH_T0_NS"),
               QString::number((long long)now.tv_sec * 1000000000LL + now.tv_nsec));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        die(QStringLiteral("%1 did not reach idle within a minute").arg(program));
    const QByteArray output = process.readAllStandardOutput().trimmed();
    bool ok = false;
    const double ms = output.toDouble(&ok);
    if (process.exitCode() != 0 || !ok || ms < 0)
        die(QStringLiteral("%1 failed: %2 %3")
                .arg(program, QString::fromLocal8Bit(output),
                     QString::fromLocal8Bit(process.readAllStandardError())));
    return ms;
}

int cmdStartup(const QString& program, const QString& empty, const QString& folder, const QString& home) {
    {
        // For the notes: the printer check of the start-up, first call (print
        // support plugin and CUPS) and a second one, in this process.
        double t0 = nowMs();
        const qsizetype printers = QtPrinters().names().size();
        const double first = nowMs() - t0;
        t0 = nowMs();
        QtPrinters().names();
        const double second = nowMs() - t0;
        std::fprintf(stderr, "startup: printer list (%lld printers): first %.1f ms, again %.1f ms\n",
                     (long long)printers, first, second);
    }
    // The process is the unit here: each sample is one start, timed by the
    // child itself. The program, the empty window and (for information) the
    // window with one menu title start in turn.
    double programMs = 0;
    double windowMs = 0;
    double emptyMs = 0;
    double menuMs = 0;
    // The limit is the main window's frame alone (same menus, toolbar, MDI
    // area and status bar); the empty window and the one with a menu title
    // are timed for information.
    const auto round = [&] {
        programMs = startOnce(program, {}, folder, home);
        windowMs = startOnce(empty, {QStringLiteral("window")}, folder, home);
        emptyMs = startOnce(empty, {}, folder, home);
        menuMs = startOnce(empty, {QStringLiteral("menu")}, folder, home);
    };
    std::vector<double> ps, ws, es, ms;
    for (int i = 0; i < 2; ++i) // warm-up: the data source entry is written at the first start
        round();
    for (int i = 0; i < 21; ++i) {
        round();
        ps.push_back(programMs);
        ws.push_back(windowMs);
        es.push_back(emptyMs);
        ms.push_back(menuMs);
    }
    report("startup", 0, Pair{median(ps), median(ws), int(ps.size())});
    report("startup_empty", 0, Pair{median(es), median(ws), int(es.size())});
    report("startup_menu", 0, Pair{median(ms), median(ws), int(ms.size())});
    return 0;
}

// --- the export to the bank ------------------------------------------------

// The menu's Выгрузка в банк of the whole journal (its window open) to a
// file, against a streaming writer over the C API (bench/export_limit.h);
// each side's peak memory added, and the sizes of the two files.
int cmdExport(const QString& path) {
    const CDb c(path);
    const long long n = c.count("journal_platej");
    std::unique_ptr<Store> store = openStore(path);
    BrowseCursors cursors(*store);
    openJournal(cursors);
    QTemporaryDir out(QFileInfo(path).absolutePath() + QStringLiteral("/export-XXXXXX"));
    const QString programFile = out.filePath(QStringLiteral("program.txt"));
    const QString limitFile = out.filePath(QStringLiteral("limit.txt"));
    PrintPort port(QString{});
    port.saveTo(programFile);
    SystemClock clock;
    CommandContext ctx{*store,  cursors, port, clock, QDate::currentDate(), QStringLiteral("JOURNAL"),
                       nullptr, {},      {}};
    const Side program{[&] { exportToBank(ctx); }, [&] { QFile::remove(programFile); }};
    long long limitWritten = 0;
    const Side limit{[&] { limitWritten = exportLimit(path.toStdString(), limitFile.toStdString()); },
                     [&] { QFile::remove(limitFile); }};
    // Memory first, each side once (it is also their warm-up).
    const long long programKiB = peakAddedKiB(program);
    const long long limitKiB = peakAddedKiB(limit);
    if (limitWritten != n)
        die(QStringLiteral("the limit wrote %1 of %2 orders").arg(limitWritten).arg(n));
    std::fprintf(stderr, "export: %lld orders, the program's file %lld bytes, the limit's %lld\n", n,
                 QFileInfo(programFile).size(), QFileInfo(limitFile).size());
    Plan plan;
    plan.minSamples = n >= 1000000 ? 1 : 3;
    plan.maxSamples = 5;
    plan.budgetMs = 20000;
    plan.warmup = 0;
    report("export", n, measurePair(program, limit, plan));
    std::printf("export_rss\t%lld\t%lld\t%lld\n", n, programKiB, limitKiB);
    return 0;
}

// --- pauses of the window ----------------------------------------------------

// The longest time the event loop goes without a turn while call runs: a
// timer every 10 ms notes the gap between its turns (and those at the start
// and at the end). Its resolution is the timer's, about 10 ms.
double longestPauseMs(const std::function<void()>& call, double* totalMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    timer.start();
    last = clock.nsecsElapsed();
    call();
    const qint64 end = clock.nsecsElapsed();
    longest = std::max(longest, end - last);
    *totalMs = double(end) / 1e6;
    return double(longest) / 1e6;
}

// As PrintPort, with the program's own progress dialog (it lets the events through).
class PausePort : public PrintPort {
public:
    using PrintPort::PrintPort;
    std::unique_ptr<Progress> progressDialog(const ProgressOptions& options) override {
        return widgets_.progressDialog(options);
    }

private:
    WidgetUserPort widgets_;
};

void reportPause(const char* what, long long n, const std::function<void()>& call) {
    double total = 0;
    const double longest = longestPauseMs(call, &total);
    std::printf("pause_%s\t%lld\t%.1f\t%.1f\n", what, n, longest, total);
    std::fflush(stdout);
}

// The operations that may take long, each once on the journal of db (mass
// print on printdb's unprinted orders), with the longest pause of the window.
int cmdPauses(const QString& path, const QString& printPath, const QString& templates) {
    QTemporaryDir out(QFileInfo(path).absolutePath() + QStringLiteral("/pauses-XXXXXX"));
    SystemClock clock;
    {
        const CDb c(path);
        const long long n = c.count("journal_platej");
        std::unique_ptr<Store> store = openStore(path);
        BrowseCursors cursors(*store);
        reportPause("open", n, [&] { openJournal(cursors); });
        BrowseCursor& journal = cursors.journal();
        PausePort port(QString{});
        port.saveTo(out.filePath(QStringLiteral("kl_to_1c.txt")));
        CommandContext ctx{*store,  cursors, port, clock, QDate::currentDate(), QStringLiteral("JOURNAL"),
                           nullptr, {},      {}};
        reportPause("export", n, [&] { exportToBank(ctx); });
        JournalFilter filter;
        filter.add(FilterClause::dateRange(kSelectionFrom, kSelectionTo));
        filter.add(FilterClause::taxpayer(kSelectionTaxpayer));
        reportPause("select", n, [&] { journal.setFilter(filter); });
        JournalFilter month;
        month.add(FilterClause::dateRange(kSelectionFrom, kSelectionTo));
        reportPause("select_month", n, [&] { journal.setFilter(month); });
        journal.clearFilter();
        port.saveTo(out.filePath(QStringLiteral("backup.dbc")));
        reportPause("backup", n, [&] { backupDatabaseCopy(*store, port, QDate::currentDate()); });
    }
    {
        const CDb c(printPath);
        const long long n = c.count("journal_platej");
        std::unique_ptr<Store> store = openStore(printPath);
        BrowseCursors cursors(*store);
        openJournal(cursors);
        PdfFilesPrinter files(out.path());
        OutputState state = printState(templates, &files);
        PausePort port(QStringLiteral("bench"));
        CommandContext ctx{*store,  cursors, port, clock, QDate::currentDate(), QStringLiteral("JOURNAL"),
                           nullptr, {},      {}};
        reportPause("massprint_file", n, [&] { printUnprintedOrders(ctx, state); });
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A client of pgload50: one bookkeeper's store and nothing of the window system.
    if (argc == 8 && qstrcmp(argv[1], "pgload50client") == 0) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments().mid(2);
        try {
            return cmdServerLoadClient(args[0], args[1], args[2].toInt(), args[3], args[4], args[5].toInt());
        } catch (const tarvena::Error& e) {
            die(e.text());
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString cmd = args.value(0);
    try {
        if (cmd == QLatin1String("open") && args.size() == 2)
            return cmdOpen(args[1]);
        if (cmd == QLatin1String("pass") && args.size() == 2)
            return cmdPass(args[1]);
        if (cmd == QLatin1String("jump") && args.size() == 2)
            return cmdJump(args[1]);
        if (cmd == QLatin1String("keys") && args.size() == 2)
            return cmdKeys(args[1]);
        if (cmd == QLatin1String("walk") && args.size() == 2)
            return cmdWalk(args[1]);
        if (cmd == QLatin1String("rss") && args.size() == 2)
            return cmdRss(args[1]);
        if (cmd == QLatin1String("select") && args.size() == 2)
            return cmdSelect(args[1]);
        if (cmd == QLatin1String("refsearch") && args.size() == 2)
            return cmdRefsearch(args[1]);
        if (cmd == QLatin1String("add") && args.size() == 2)
            return cmdAdd(args[1]);
        if (cmd == QLatin1String("bikimport") && args.size() == 3)
            return cmdBikImport(args[1], args[2]);
        if (cmd == QLatin1String("render") && args.size() == 3)
            return cmdRender(args[1], args[2]);
        if (cmd == QLatin1String("barepages") && args.size() == 3)
            return cmdBarePages(args[1], args[2]);
        if (cmd == QLatin1String("export") && args.size() == 2)
            return cmdExport(args[1]);
        if (cmd == QLatin1String("pauses") && args.size() == 4)
            return cmdPauses(args[1], args[2], args[3]);
        if (cmd == QLatin1String("massprint") && args.size() == 4)
            return cmdMassprint(args[1], args[2], args[3]);
        if (cmd == QLatin1String("officedocs") && args.size() == 4)
            return cmdOfficedocs(args[1], args[2], args[3].toInt());
        if (cmd == QLatin1String("startup") && args.size() == 5)
            return cmdStartup(args[1], args[2], args[3], args[4]);
        if (cmd == QLatin1String("pgload") && args.size() == 3)
            return cmdServerLoad(args[1], args[2]);
        if (cmd == QLatin1String("pgsetup") && args.size() == 2)
            return cmdServerSetup(args[1]);
        if (cmd == QLatin1String("pgopen") && args.size() == 2)
            return cmdServerOpen(args[1]);
        if (cmd == QLatin1String("pgselect") && args.size() == 2)
            return cmdServerSelect(args[1]);
        if (cmd == QLatin1String("pgadd") && args.size() == 2)
            return cmdServerAdd(args[1]);
        if (cmd == QLatin1String("pgcalls") && args.size() == 2)
            return cmdServerCalls(args[1]);
        if (cmd == QLatin1String("pgload50") && args.size() >= 2 && args.size() <= 4)
            return cmdServerLoad50(args[1], args.size() >= 3 ? args[2].toInt() : 2,
                                   args.size() == 4 ? args[3].toInt() : 0);
        if (cmd == QLatin1String("plot") && args.size() == 3)
            return writePlot(args[1], args[2]) ? 0 : 1;
        if (cmd == QLatin1String("plot") && args.size() == 4)
            return writePlots(args[1], args[2], args[3]) ? 0 : 1;
    } catch (const tarvena::Error& e) {
        die(e.text());
    }
    std::fprintf(stderr, "usage: see the head of bench/measures.cpp\n");
    return 2;
}
