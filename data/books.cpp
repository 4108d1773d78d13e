#include "data/books.h"

#include "core/error.h"
#include "core/filling_rules.h"
#include "data/settings.h"
#include "data/sql_support.h"
#include "data/store.h"

namespace tarvena {

namespace {

using Column = BrowseCursor::Column;
using S = BrowseCursor::Source;

// A grid column: its title, width in pixels and the column of the data
// (named in capitals, as the grid layouts name them).
Column col(const char* title, int width, const db::Column& field) {
    // The table of the field is dropped here: the cursor finds a grid column by its bare name. In
    // a join, a name that both the base table and a joined one have therefore shows the base
    // table's value, since the cursor registers the base columns first and skips repeats.
    return Column{QString::fromUtf8(title), width, QString(field).toUpper(), false};
}

// The default-mark column: no title, 20 pixels, "*" drawn large in green.
Column markColumn(const db::Column& mark) {
    return Column{QString(), 20, QString(mark).toUpper(), true};
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A book with its token, table and key; its keys come from the counter row of its token.
Book entry(BookId id, const char* token, const db::Table& table, const db::Column& key) {
    // Book gives id no default, so a Book made without this helper holds an undefined id until it
    // is set. What a description leaves out keeps the header's defaults: a plain table as source,
    // the References menu, no mark, no shortcut, and the list form of the deletion refusal.
    Book b;
    b.id = id;
    b.token = QString::fromLatin1(token);
    b.table = table;
    b.key = key;
    b.counter = b.token;
    return b;
}

// The order of the appends is the order of books(), and so of the cursors and of
// BrowseCursors::tokens(). Each reference book sits in its own block so that short namespace
// aliases such as k, p and v can mean another table in the next one; j serves the whole function.
QList<Book> describeBooks() {
    namespace j = db::journal_platej;
    // Places with a leading dash are for books refused with a list of places. The books that set
    // refusalIndent use the one-place message, and their place is written without the dash.
    const QString inJournal = QStringLiteral("- В ЖУРНАЛЕ ПЛАТЕЖНЫХ ДОКУМЕНТОВ");
    // The heading ends with a line break because addRefusal joins the heading and the lines with
    // nothing between them. A new need line that may be followed by another must end with its own
    // break too.
    const QString cannotAddBecause = QStringLiteral("ДОБАВИТЬ ЗАПИСЬ НЕВОЗМОЖНО, ТАК КАК:\n");
    QList<Book> list;

    // The journal has no referrers and no mark: no column holds its key, so a deletion locks just
    // its own table, and referredBook never returns it.
    Book journal = entry(BookId::Journal, "JOURNAL", j::table, j::id_journal);
    journal.caption = text("ЖУРНАЛ ПЛАТЕЖНЫХ ДОКУМЕНТОВ");
    journal.columns = {col("N П/П", 50, j::id_journal),
                       col("ДАТА П/П", 100, j::data_plat),
                       col("СУММА", 100, j::summa_plat),
                       col("КБК", 130, j::kbk),
                       col("ОКАТО", 80, j::okato),
                       col("НАЗНАЧЕНИЕ ПЛАТЕЖА", 160, j::nazn_plat),
                       col("ДАТА ПЕЧАТИ", 100, j::data_print)};
    journal.helpContext = 200;
    journal.dialog = QStringLiteral("TfrmPlatej");
    journal.menu = BookMenu::Bar;
    journal.menuItem = QStringLiteral("PadJournal");
    journal.menuCaption = text("&Журнал платежных поручений");
    journal.addRefusalHeading = text("ДОБАВИТЬ ПЛАТЕЖНОЕ ПОРУЧЕНИЕ НЕВОЗМОЖНО, ТАК КАК:\n");
    // All nine reference books are needed. An order does not point to the two bank books itself:
    // it reaches them through its account and its recipient. The order here is the order of the
    // lines in the refusal.
    journal.addNeeds = {{BookId::Taxpayer, text("- НЕ ЗАПОЛНЕНЫ РЕКВИЗИТЫ НАЛОГОПЛАТЕЛЬЩИКА\n")},
                        {BookId::Rasschet, text("- НЕ ЗАПОЛНЕН СПРАВОЧНИК БАНКОВСКИЕ СЧЕТА\n")},
                        {BookId::Poluch, text("- НЕ ЗАПОЛНЕН СПРАВОЧНИК ПОЛУЧАТЕЛИ\n")},
                        {BookId::VidPlat, text("- НЕ ЗАПОЛНЕН СПРАВОЧНИК ВИД ПЛАТЕЖА\n")},
                        {BookId::OcherPl, text("- НЕ ЗАПОЛНЕН СПРАВОЧНИК ОЧЕРЕДНОСТЬ ПЛАТЕЖЕЙ\n")},
                        {BookId::VidOper, text("- НЕ ЗАПОЛНЕН СПРАВОЧНИК ВИДЫ ОПЕРАЦИЙ\n")},
                        {BookId::Nalog, text("- НЕ ЗАПОЛНЕН СПРАВОЧНИК НАЛОГОВ\n")},
                        {BookId::Bank, text("- НЕ ЗАПОЛНЕН СПРАВОЧНИК БАНКИ НАЛОГОПЛАТЕЛЬЩИКА\n")},
                        {BookId::BankPoluch, text("- НЕ ЗАПОЛНЕН СПРАВОЧНИК БАНКИ ПОЛУЧАТЕЛЯ\n")}};
    list << journal;

    {
        namespace t = db::taxpayer;
        Book b = entry(BookId::Taxpayer, "TAXPAYER", t::table, t::id_taxpayer);
        // The mark has to be set before the columns are built, because markColumn(*b.mark) reads
        // it and dereferencing an empty optional is undefined. The other books with a mark follow
        // the same order.
        b.mark = t::mark;
        b.caption = text("НАЛОГОПЛАТЕЛЬЩИК");
        b.columns = {markColumn(*b.mark), col("НАЛОГОПЛАТЕЛЬЩИК", 350, t::name), col("ИНН", 150, t::inn)};
        b.helpContext = 100;
        b.dialog = QStringLiteral("TfrmTaxPayer");
        b.menu = BookMenu::Identification;
        b.menuItem = QStringLiteral("barTaxpayer");
        b.menuCaption = text("&Плательщика");
        // These three columns also make deletionLockTables return four tables for a taxpayer: its
        // own, the taxes, the accounts and the journal.
        b.referrers = {{db::nalog::id_taxpayer, text("- СПРАВОЧНИКЕ НАЛОГОВ")},
                       {db::rasschet::id_taxpayer, text("- СПРАВОЧНИКЕ БАНКОВСКИХ СЧЕТОВ")},
                       {j::id_taxpayer, inJournal}};
        list << b;
    }
    {
        namespace n = db::nalog;
        Book b = entry(BookId::Nalog, "NALOG", n::table, n::id_nalog);
        // In spite of its name this source joins the taxpayers, which supply the first two grid
        // columns. The join is an inner one, so a tax whose taxpayer is missing is not shown at
        // all. The cursor throws if the source is paired with any table but nalog.
        b.source = S::NalogPoluch;
        b.caption = text("НАЛОГИ, УПЛАЧИВАЕМЫЕ НАЛОГОПЛАТЕЛЬЩИКОМ");
        b.columns = {col("НАЛОГОПЛАТЕЛЬЩИК", 350, db::taxpayer::name),
                     col("ИНН", 150, db::taxpayer::inn),
                     col("КБК", 100, n::kbk),
                     col("ОКАТО", 150, n::okato),
                     col("НАИМЕНОВАНИЕ НАЛОГА", 150, n::name_nalog),
                     col("КПП НП", 150, n::kpp)};
        b.helpContext = 300;
        b.dialog = QStringLiteral("TfrmNalog");
        b.menuItem = QStringLiteral("barNSINalog");
        b.menuCaption = text("&Налоги");
        b.shortcut = Qt::SHIFT | Qt::Key_F1;
        b.referrers = {{j::id_nalog, inJournal}};
        b.addRefusalHeading = cannotAddBecause;
        b.addNeeds = {{BookId::Taxpayer, text("- НЕТ ИНФОРМАЦИИ ПО НАЛОГОПЛАТЕЛЬЩИКАМ.\n")}};
        list << b;
    }
    {
        namespace p = db::bank_poluch;
        Book b = entry(BookId::BankPoluch, "BANK_POLUCH", p::table, p::id_bank);
        b.caption = text("БАНКИ ПОЛУЧАТЕЛЯ");
        b.columns = {col("НАИМЕНОВАНИЕ", 350, p::name_bank), col("ИНН", 150, p::inn_bank),
                     col("КПП", 150, p::kpp_bank),           col("БИК", 150, p::bik_bank),
                     col("КОР. СЧЕТ", 250, p::korschet),     col("АДРЕС", 250, p::adress_bank)};
        b.helpContext = 300;
        b.dialog = QStringLiteral("TfrmBankPoluch");
        b.menuItem = QStringLiteral("barNSIBankPoluch");
        // The letter after the ampersand is the menu key. It is the second letter here because
        // "&Банки налогоплательщика" in the same menu has the first one; "В&ид платежа" steps
        // aside for "&Виды операций" likewise. A new item needs a letter still free in its menu.
        b.menuCaption = text("Б&анки получателя");
        b.shortcut = Qt::SHIFT | Qt::Key_F2;
        b.referrers = {{db::poluch::id_bank, text("СПРАВОЧНИКЕ ПОЛУЧАТЕЛЕЙ")}};
        // A value of 0 or more selects the one-place refusal, which suits a book with a single
        // referrer. If a second referrer is added, this has to go back to -1 for both places to be
        // listed.
        b.refusalIndent = 20;
        list << b;
    }
    {
        namespace k = db::bank;
        Book b = entry(BookId::Bank, "BANK", k::table, k::id_bank);
        b.caption = text("БАНКИ НАЛОГОПЛАТЕЛЬЩИКА");
        // The BIK column is bik_banl in this table but bik_bank in bank_poluch, so the column
        // lists of the two bank books cannot be swapped by changing the alias alone.
        b.columns = {col("НАИМЕНОВАНИЕ", 350, k::name_bank), col("ИНН", 150, k::inn_bank),
                     col("КПП", 150, k::kpp_bank),           col("БИК", 150, k::bik_banl),
                     col("КОР. СЧЕТ", 250, k::korschet),     col("АДРЕС", 250, k::adress_bank)};
        b.helpContext = 300;
        b.dialog = QStringLiteral("TfrmBank");
        b.menuItem = QStringLiteral("barNSIBank");
        b.menuCaption = text("&Банки налогоплательщика");
        b.shortcut = Qt::SHIFT | Qt::Key_F3;
        b.referrers = {{db::rasschet::id_bank, text("СПРАВОЧНИКЕ СЧЕТОВ НАЛОГОПЛАТЕЛЬЩИКА")}};
        b.refusalIndent = 33;
        list << b;
    }
    {
        namespace p = db::poluch;
        namespace k = db::bank_poluch;
        Book b = entry(BookId::Poluch, "POLUCH", p::table, p::id_poluch);
        b.mark = p::mark;
        // The bank columns come from bank_poluch through an inner join, so a recipient whose bank
        // record is missing does not appear in the grid.
        b.source = S::PoluchBank;
        b.caption = text("ПОЛУЧАТЕЛИ");
        b.columns = {markColumn(*b.mark),
                     col("НАИМЕНОВАНИЕ", 150, p::name_poluch),
                     col("ИНН ИМНС", 100, p::inn_poluch),
                     col("КПП ИМНС", 100, p::kpp_poluch),
                     col("СЧЕТ ПОЛУЧАТЕЛЯ", 200, p::schet_poluch),
                     col("БАНК ПОЛУЧАТЕЛЯ", 150, k::name_bank),
                     col("ИНН БАНКА ПОЛУЧАТЕЛЯ", 100, k::inn_bank),
                     col("КПП БАНКА ПОЛУЧАТЕЛЯ", 100, k::kpp_bank)};
        b.helpContext = 300;
        b.dialog = QStringLiteral("TfrmPoluch");
        b.menuItem = QStringLiteral("barNSIPoluch");
        b.menuCaption = text("&Получатели");
        b.shortcut = Qt::SHIFT | Qt::Key_F4;
        b.referrers = {{j::id_poluch, text("ЖУРНАЛЕ ПЛАТЕЖНЫХ ДОКУМЕНТОВ")}};
        b.refusalIndent = 16;
        b.addRefusalHeading = text("ДОБАВИТЬ ЗАПИСЬ НЕВОЗМОЖНО!\n");
        b.addNeeds = {{BookId::BankPoluch, text("ПУСТОЙ СПРАВОЧНИК БАНКОВ ПОЛУЧАТЕЛЕЙ.")}};
        list << b;
    }
    {
        namespace r = db::rasschet;
        namespace k = db::bank;
        Book b = entry(BookId::Rasschet, "RASSCHET", r::table, r::id_rasschet);
        b.mark = r::mark;
        // Two inner joins, to the bank and to the taxpayer: an account shows only when both
        // records exist. The cursor reads this source with DISTINCT.
        b.source = S::RasschetBank;
        b.caption = text("СЧЕТА НАЛОГОПЛАТЕЛЬЩИКА");
        b.columns = {markColumn(*b.mark),
                     col("НАЛОГОПЛАТЕЛЬЩИК (НП)", 250, db::taxpayer::name),
                     col("ИНН НП", 150, db::taxpayer::inn),
                     col("НОМЕР СЧЕТА", 250, r::n_schet),
                     col("БАНК", 150, k::name_bank),
                     col("ИНН БАНКА", 100, k::inn_bank),
                     col("КПП БАНКА", 100, k::kpp_bank)};
        b.helpContext = 300;
        b.dialog = QStringLiteral("TfrmRasschet");
        b.menuItem = QStringLiteral("barNSIRasschet");
        b.menuCaption = text("Банковские &Счета");
        b.shortcut = Qt::SHIFT | Qt::Key_F5;
        b.referrers = {{j::id_rasschet, inJournal}};
        b.addRefusalHeading = cannotAddBecause;
        b.addNeeds = {{BookId::Bank, text("- НЕ ЗАПОЛНЕН СПРАВОЧНИК БАНКОВ\n")},
                      {BookId::Taxpayer, text("- - НЕТ ИНФОРМАЦИИ ПО НАЛОГОПЛАТЕЛЬЩИКАМ.\n")}};
        list << b;
    }
    {
        namespace v = db::vid_oper;
        Book b = entry(BookId::VidOper, "VID_OPER", v::table, v::id_vid);
        b.mark = v::mark;
        b.caption = text("ВИДЫ ОПЕРАЦИЙ");
        b.columns = {markColumn(*b.mark), col("КОД", 50, v::cod_vid_oper),
                     col("НАИМЕНОВАНИЕ", 200, v::vid_oper)};
        b.helpContext = 300;
        b.dialog = QStringLiteral("TfrmVid_Oper");
        b.menuItem = QStringLiteral("barVidOper");
        b.menuCaption = text("&Виды операций");
        b.shortcut = Qt::SHIFT | Qt::Key_F6;
        b.referrers = {{j::id_vid, inJournal}};
        list << b;
    }
    {
        namespace o = db::ocher_pl;
        Book b = entry(BookId::OcherPl, "OCHER_PL", o::table, o::id_ocher);
        b.mark = o::mark;
        b.caption = text("ОЧЕРЕДНОСТЬ ПЛАТЕЖЕЙ");
        b.columns = {markColumn(*b.mark), col("КОД", 50, o::cod_ocher_pl),
                     col("НАИМЕНОВАНИЕ", 200, o::name_ocher)};
        b.helpContext = 300;
        b.dialog = QStringLiteral("TfrmOcher_Pl");
        b.menuItem = QStringLiteral("barOcherPlat");
        b.menuCaption = text("&Очередность платежа");
        b.shortcut = Qt::SHIFT | Qt::Key_F7;
        b.referrers = {{j::id_ocher, inJournal}};
        list << b;
    }
    {
        namespace v = db::vidplat;
        Book b = entry(BookId::VidPlat, "VIDPLAT", v::table, v::id_vidplat);
        b.mark = v::mark;
        b.caption = text("ВИДЫ ПЛАТЕЖЕЙ");
        b.columns = {markColumn(*b.mark), col("НАИМЕНОВАНИЕ", 200, v::name_vidplat)};
        b.helpContext = 300;
        b.dialog = QStringLiteral("TfrmVidPlat");
        b.menuItem = QStringLiteral("barVidPlat");
        b.menuCaption = text("В&ид платежа");
        b.shortcut = Qt::SHIFT | Qt::Key_F8;
        // Only id_vidplat is a reference. The journal also has a column named vidplat, which
        // matches no referrer and is therefore shown as plain text.
        b.referrers = {{j::id_vidplat, inJournal}};
        list << b;
    }
    return list;
}

} // namespace

// The list is built once, at the first call, and is never changed afterwards. That keeps the
// pointers and references returned by the lookups below valid for as long as the program runs.
const QList<Book>& books() {
    static const QList<Book> list = describeBooks();
    return list;
}

// The case of the token counts: " JOURNAL " finds the journal, "journal" finds nothing.
const Book* bookByToken(const QString& token) {
    const QString t = token.trimmed();
    for (const Book& b : books())
        if (b.token == t)
            return &b;
    return nullptr;
}

const Book& book(BookId id) {
    for (const Book& b : books())
        if (b.id == id)
            return b;
    // Reached only when an id was added to BookId without an entry in describeBooks.
    throw Error(QStringLiteral("Справочник %1 не описан в программе.").arg(int(id)));
}

QString tableShownName(const QString& table) {
    const auto sentence = [](QString text) {
        text = text.toLower();
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        return text;
    };
    const QString name = table.trimmed().toLower();
    for (const Book& b : books()) {
        if (b.table.view() != name)
            continue;
        return b.id == BookId::Journal ? sentence(b.caption)
                                       : QStringLiteral("Справочник «%1»").arg(sentence(b.caption));
    }
    if (name == db::bik_directory::table.view()) // from schema version 6
        return QStringLiteral("Справочник БИК Банка России");
    const QString title = sql::tableTitle(name);
    return title == name ? table : sentence(title);
}

// Every need is counted, without stopping at the first empty book, so the user sees all that is
// missing at once. For an account with both books empty the text is the heading, the banks line
// and the taxpayers line.
QString addRefusal(const Store& store, const Book& b) {
    QString lines;
    for (const BookNeed& need : b.addNeeds)
        if (store.count(book(need.book).table) == 0)
            lines += need.line;
    return lines.isEmpty() ? QString() : b.addRefusalHeading + lines;
}

// The book's own table comes first, and each further table is named once even if several of its
// columns refer to the book. For the banks the result is bank and rasschet.
QStringList deletionLockTables(const Book& b) {
    QStringList tables{b.table};
    for (const BookReferrer& referrer : b.referrers)
        if (!tables.contains(QString(referrer.column.table)))
            tables << referrer.column.table;
    return tables;
}

// Finds the book by searching the referrers, so a reference column left out of them is not only
// missing from the deletion rules: fieldText would show its bare key, and requireReferredRecords
// would not check it.
const Book* referredBook(const QString& table, const QString& column) {
    const QString t = table.trimmed().toLower();
    const QString c = column.trimmed().toLower();
    for (const Book& b : books())
        for (const BookReferrer& referrer : b.referrers)
            if (referrer.column.table.view() == t && referrer.column.view() == c)
                return &b;
    return nullptr;
}

namespace {

// What names a book's record for the bookkeeper: its name, with the code for
// the books of a code and a name.
QString recordName(const Book& b, const Record& r) {
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when a book is added. Without a case of its own, a new book would be named by its key
    // number.
    switch (b.id) {
    case BookId::Taxpayer:
        return r.trimmed(db::taxpayer::name);
    case BookId::Nalog:
        return r.trimmed(db::nalog::name_nalog) + QStringLiteral(" | ") + r.trimmed(db::nalog::kbk);
    case BookId::Bank:
        return r.trimmed(db::bank::name_bank);
    case BookId::BankPoluch:
        return r.trimmed(db::bank_poluch::name_bank);
    case BookId::Poluch:
        return r.trimmed(db::poluch::name_poluch);
    case BookId::Rasschet:
        return r.trimmed(db::rasschet::n_schet);
    case BookId::VidOper:
        return r.trimmed(db::vid_oper::cod_vid_oper) + QStringLiteral(" | ") +
               r.trimmed(db::vid_oper::vid_oper);
    case BookId::OcherPl:
        return r.trimmed(db::ocher_pl::cod_ocher_pl) + QStringLiteral(" | ") +
               r.trimmed(db::ocher_pl::name_ocher);
    case BookId::VidPlat:
        return r.trimmed(db::vidplat::name_vidplat);
    case BookId::Journal:
        break;
    }
    return QString::number(r.integer(b.key));
}

// The amount as the bookkeeper reads it: "1 234 567,89".
QString amountText(qint64 kopecks) {
    const QString sign = kopecks < 0 ? QStringLiteral("-") : QString();
    // The smallest qint64 has no positive counterpart, so negating it directly would overflow.
    // Adding 1 first avoids that: for -5, -(-5 + 1) is 4, and the 1 added back as unsigned gives
    // 5.
    const quint64 value = kopecks < 0 ? quint64(-(kopecks + 1)) + 1 : quint64(kopecks);
    QString roubles = QString::number(value / 100);
    // Blanks go in from the right, so the positions still to come do not shift. For "1234567" the
    // first goes in at 4, giving "1234 567", the next at 1, giving "1 234 567"; then at is -2 and
    // the loop ends. The blank is a no-break one.
    for (qsizetype at = roubles.size() - 3; at > 0; at -= 3)
        roubles.insert(at, QChar(0x00A0));
    // The kopecks are padded to two digits: 5 gives "0,05", and -5 gives "-0,05" because the sign
    // is kept apart from the digits.
    return sign + roubles + QLatin1Char(',') +
           QString::number(value % 100).rightJustified(2, QLatin1Char('0'));
}

// The titles of the fields, as the record dialogs and the grids name them.
struct Title {
    // The column carries its table, so the same column name can have a different title in each
    // table.
    db::Column column;
    const char* title;
};

// Searched from the top, first match wins. The default marks are absent because fieldTitle answers
// for them earlier, and the two okato entries serve only while the filling rules are not the
// current ones. A column without an entry is shown by its bare name.
const Title kTitles[] = {
    {db::taxpayer::name, "НАЛОГОПЛАТЕЛЬЩИК"},
    {db::taxpayer::name_p, "ПОЛНЫЕ ДАННЫЕ О НАЛОГОПЛАТЕЛЬЩИКЕ"},
    {db::taxpayer::inn, "ИНН"},
    {db::taxpayer::type_taxpayer, "ТИП НАЛОГОПЛАТЕЛЬЩИКА"},
    {db::nalog::id_taxpayer, "НАЛОГОПЛАТЕЛЬЩИК"},
    {db::nalog::kbk, "КБК"},
    {db::nalog::name_nalog, "НАИМЕНОВАНИЕ НАЛОГА"},
    {db::nalog::okato, "ОКАТО"},
    {db::nalog::kpp, "КПП НАЛОГОПЛАТЕЛЬЩИКА"},
    {db::bank::name_bank, "КРАТКОЕ НАИМЕНОВАНИЕ"},
    {db::bank::name_bank_p, "ПОЛНОЕ НАИМЕНОВАНИЕ И МЕСТОНАХОЖДЕНИЕ БАНКА"},
    {db::bank::inn_bank, "ИНН"},
    {db::bank::kpp_bank, "КПП"},
    {db::bank::bik_banl, "БИК"},
    {db::bank::korschet, "КОРРЕСПОНДЕНТСКИЙ СЧЕТ"},
    {db::bank::adress_bank, "АДРЕС"},
    {db::bank_poluch::name_bank, "КРАТКОЕ НАИМЕНОВАНИЕ"},
    {db::bank_poluch::name_bank_p, "ПОЛНОЕ НАИМЕНОВАНИЕ И МЕСТОНАХОЖДЕНИЕ БАНКА"},
    {db::bank_poluch::inn_bank, "ИНН"},
    {db::bank_poluch::kpp_bank, "КПП"},
    {db::bank_poluch::bik_bank, "БИК"},
    {db::bank_poluch::korschet, "КОРРЕСПОНДЕНТСКИЙ СЧЕТ"},
    {db::bank_poluch::adress_bank, "АДРЕС"},
    {db::poluch::name_poluch, "КРАТКОЕ НАИМЕНОВАНИЕ"},
    {db::poluch::name_p, "ПОЛНОЕ НАИМЕНОВАНИЕ"},
    {db::poluch::inn_poluch, "ИНН ИМНС"},
    {db::poluch::kpp_poluch, "КПП ИМНС"},
    {db::poluch::schet_poluch, "БЮДЖЕТНЫЙ СЧЕТ"},
    {db::poluch::id_bank, "БАНК ПОЛУЧАТЕЛЯ"},
    {db::rasschet::id_taxpayer, "НАЛОГОПЛАТЕЛЬЩИК"},
    {db::rasschet::id_bank, "БАНК, В КОТОРОМ ОТКРЫТ СЧЕТ"},
    {db::rasschet::n_schet, "НОМЕР СЧЕТА"},
    {db::vid_oper::cod_vid_oper, "КОД"},
    {db::vid_oper::vid_oper, "НАИМЕНОВАНИЕ"},
    {db::ocher_pl::cod_ocher_pl, "КОД"},
    {db::ocher_pl::name_ocher, "НАИМЕНОВАНИЕ"},
    {db::vidplat::name_vidplat, "НАИМЕНОВАНИЕ"},
    {db::journal_platej::id_journal, "N П/П"},
    {db::journal_platej::data_plat, "ДАТА"},
    {db::journal_platej::summa_plat, "СУММА"},
    {db::journal_platej::id_vidplat, "ВИД ПЛАТЕЖА"},
    {db::journal_platej::status, "СТАТУС"},
    {db::journal_platej::dop_nazv, "СТАТУС (ДОПОЛНЕНИЕ)"},
    {db::journal_platej::id_taxpayer, "НАЛОГОПЛАТЕЛЬЩИК"},
    {db::journal_platej::id_rasschet, "СЧЕТ №"},
    {db::journal_platej::id_poluch, "ПОЛУЧАТЕЛЬ"},
    {db::journal_platej::id_vid, "ВИД ОПЕРАЦИИ"},
    {db::journal_platej::id_ocher, "ОЧЕРЕДНОСТЬ ПЛАТЕЖА"},
    {db::journal_platej::id_nalog, "НАЛОГ"},
    {db::journal_platej::kbk, "КБК"},
    {db::journal_platej::okato, "ОКАТО"},
    {db::journal_platej::osnplat, "ОСНОВАНИЕ ПЛАТЕЖА"},
    {db::journal_platej::nalperiod, "НАЛОГОВЫЙ ПЕРИОД"},
    {db::journal_platej::ndocument, "НОМЕР ДОКУМЕНТА"},
    {db::journal_platej::datadocument, "ДАТА ДОКУМЕНТА"},
    {db::journal_platej::vidplat, "ТИП ПЛАТЕЖА"},
    {db::journal_platej::nazn_plat, "НАЗНАЧЕНИЕ ПЛАТЕЖА"},
    {db::journal_platej::data_print, "ДАТА ПЕЧАТИ"},
    {db::journal_platej::kod, "КОД (УИН)"},
};

// Gives nullptr for a table that is no book's; fieldTitle and fieldText then skip the test for the
// default mark and go on.
const Book* bookOfTable(const QString& table) {
    const QString t = table.trimmed().toLower();
    for (const Book& b : books())
        if (b.table.view() == t)
            return &b;
    return nullptr;
}

} // namespace

QString fieldTitle(const Store& store, const QString& table, const QString& column) {
    const QString t = table.trimmed().toLower();
    const QString c = column.trimmed().toLower();
    // The special cases come before the list of titles because they override it: the mark of any
    // book, then okato under the current rules. The filling rules are asked for only when the
    // column is okato.
    const Book* b = bookOfTable(t);
    if (b && b->mark && b->mark->view() == c)
        return QStringLiteral("ПРИЗНАК ВЫВОДА ПО УМОЛЧАНИЮ");
    // Field 105 (the orders' and the taxes' okato) is the ОКТМО under today's
    // rules, as the grids head it.
    if (c == db::journal_platej::okato.view() && fillingRules(store) == FillingRules::Current)
        return QStringLiteral("ОКТМО");
    for (const Title& title : kTitles)
        if (title.column.table.view() == t && title.column.view() == c)
            return QString::fromUtf8(title.title);
    // An unknown column is no error: its trimmed, lower-case name serves as the title.
    return c;
}

QString fieldText(const Store& store, const QString& table, const QString& column, const Record& record) {
    const QString t = table.trimmed().toLower();
    const QString c = column.trimmed().toLower();
    const Book* own = bookOfTable(t);
    // Only an asterisk counts as set; a blank or any other content reads as "нет".
    if (own && own->mark && own->mark->view() == c)
        return record.trimmed(c) == QLatin1String("*") ? QStringLiteral("да") : QStringLiteral("нет");
    // Just the value 1 is a natural person; everything else, 0 included, reads as a legal entity.
    if (t == db::taxpayer::table.view() && c == db::taxpayer::type_taxpayer.view())
        return record.integer(c) == 1 ? QStringLiteral("ФИЗ. ЛИЦО") : QStringLiteral("ЮР. ЛИЦО");
    if (t == db::journal_platej::table.view() && c == db::journal_platej::summa_plat.view())
        return amountText(record.kopecks(c));
    // A reference costs a read of the store, so the name shown is the one stored now, not the one
    // at the time the record was read. Key 0 means nothing chosen, and a key without a row gets a
    // text instead of an error, so a list of changes can still be shown.
    if (const Book* referred = referredBook(t, c)) {
        const int key = record.integer(c);
        if (key == 0)
            return QStringLiteral("не выбрано");
        const std::optional<Record> row = store.find(referred->table, referred->key, key);
        return row ? recordName(*referred, *row) : QStringLiteral("запись удалена");
    }
    return record.trimmed(c);
}

QList<FieldText> changedFields(const Store& store, const QString& table, const QStringList& columns,
                               const Record& read, const Record& stored) {
    QList<FieldText> changed;
    // Holds the lower-case names already handled, so "KBK" and "kbk" in columns give one entry at
    // most.
    QStringList seen;
    for (const QString& name : columns) {
        const QString c = name.trimmed().toLower();
        // A column the stored record lacks has no value to show and is passed over. One that only
        // the read record lacks is reported as changed, since there is nothing to compare it with.
        if (seen.contains(c) || !stored.has(c))
            continue;
        seen << c;
        // Compared as the bookkeeper reads them: text trimmed, dates as dates.
        if (read.has(c) && read.trimmed(c) == stored.trimmed(c))
            continue;
        // References are compared by key and shown by name: a change from 5 to 7 lists the name of
        // record 7, while renaming record 5 itself is not a change of this field.
        changed.append({fieldTitle(store, table, c), fieldText(store, table, c, stored)});
    }
    return changed;
}

void requireReferredRecords(const Store& store, const QString& table, const Values& values,
                            const std::function<QString(const QString& column)>& shownAs) {
    // Stops at the first missing record, in the order of the values. Columns that refer to no book
    // pass, as do null and 0, which both mean that nothing was chosen.
    for (const auto& [column, value] : values) {
        const Book* referred = referredBook(table, column);
        if (!referred || value.isNull() || value.toLongLong() == 0)
            continue;
        // The check holds only while the caller's lock does: outside the writing transaction the
        // record could be deleted between this test and the write.
        if (store.exists(referred->table, referred->key, value))
            continue;
        // The pick lists pad their parts to the columns' widths: shown with single blanks.
        const QString shown = shownAs ? shownAs(column).simplified() : QString();
        // From here on the record is known to be missing. shownAs is called just for this column,
        // so a dialog does no work for choices that are still valid.
        const QString title = fieldTitle(store, table, column);
        const QString record = shown.isEmpty()
                                   ? QStringLiteral("Записи, выбранной в поле «%1»,").arg(title)
                                   : QStringLiteral("Записи «%1», выбранной в поле «%2»,").arg(shown, title);
        // Both texts go in with a single two-argument arg call, so a "%2" that happens to be part
        // of the record's shown name is not taken for a placeholder.
        throw Error(QStringLiteral("%1 больше нет (%2): её удалил другой пользователь, пока окно было "
                                   "открыто.\nВыберите другую запись.")
                        .arg(record, sql::tableTitle(referred->table)));
    }
}

} // namespace tarvena
