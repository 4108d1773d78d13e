#include "app/book_screens.h"

#include "core/error.h"
#include "data/schema_names.h"
#include "data/sql_support.h"

#include <QHash>

namespace tarvena {

namespace {

using Column = BrowseCursor::Column;

// A grid column: its title, width in pixels and the column of the data
// (named in capitals, as the grid layouts name them).
Column col(const char* title, int width, const db::Column& field) {
    return Column{QString::fromUtf8(title), width, QString(field).toUpper(), false};
}

// The default-mark column: no title, 20 pixels, "*" drawn large in green.
Column markColumn(const db::Column& mark) {
    return Column{QString(), 20, QString(mark).toUpper(), true};
}

// A reference book's screen: its browse window and record dialog, opened from
// "Сп&равочники" by the item and shortcut given. Their help is context 300.
BookScreen reference(const char* caption, QList<Column> columns, const char* dialog, const char* item,
                     const char* menuCaption, Qt::Key key) {
    BookScreen s;
    s.caption = QString::fromUtf8(caption);
    s.columns = std::move(columns);
    s.helpContext = 300;
    s.dialog = QString::fromLatin1(dialog);
    s.menu = BookMenu::References;
    s.menuItem = QString::fromLatin1(item);
    s.menuCaption = QString::fromUtf8(menuCaption);
    s.shortcut = Qt::SHIFT | key;
    return s;
}

// A switch without default: a BookId added without its screen is a compile error (-Wswitch).
BookScreen describe(BookId id) {
    namespace j = db::journal_platej;
    switch (id) {
    case BookId::Journal: {
        BookScreen s;
        s.caption = QStringLiteral("ЖУРНАЛ ПЛАТЕЖНЫХ ДОКУМЕНТОВ");
        s.columns = {col("N П/П", 50, j::id_journal),
                     col("ДАТА П/П", 100, j::data_plat),
                     col("СУММА", 100, j::summa_plat),
                     col("КБК", 130, j::kbk),
                     col("ОКАТО", 80, j::okato),
                     col("НАЗНАЧЕНИЕ ПЛАТЕЖА", 160, j::nazn_plat),
                     col("ДАТА ПЕЧАТИ", 100, j::data_print),
                     col("СПИСАНО", 100, j::data_spis)};
        s.helpContext = 200;
        s.dialog = QStringLiteral("TfrmPlatej");
        s.menu = BookMenu::Bar;
        s.menuItem = QStringLiteral("PadJournal");
        s.menuCaption = QStringLiteral("&Журнал платежных поручений");
        return s;
    }
    case BookId::Taxpayer: {
        namespace t = db::taxpayer;
        BookScreen s;
        s.caption = QStringLiteral("НАЛОГОПЛАТЕЛЬЩИК");
        s.columns = {markColumn(t::mark), col("НАЛОГОПЛАТЕЛЬЩИК", 350, t::name), col("ИНН", 150, t::inn)};
        s.helpContext = 100;
        s.dialog = QStringLiteral("TfrmTaxPayer");
        s.menu = BookMenu::Identification;
        s.menuItem = QStringLiteral("barTaxpayer");
        s.menuCaption = QStringLiteral("&Плательщика");
        return s;
    }
    case BookId::Nalog: {
        namespace n = db::nalog;
        return reference("НАЛОГИ, УПЛАЧИВАЕМЫЕ НАЛОГОПЛАТЕЛЬЩИКОМ",
                         {col("НАЛОГОПЛАТЕЛЬЩИК", 350, db::taxpayer::name),
                          col("ИНН", 150, db::taxpayer::inn), col("КБК", 100, n::kbk),
                          col("ОКАТО", 150, n::okato), col("НАИМЕНОВАНИЕ НАЛОГА", 150, n::name_nalog),
                          col("КПП НП", 150, n::kpp)},
                         "TfrmNalog", "barNSINalog", "&Налоги", Qt::Key_F1);
    }
    case BookId::BankPoluch: {
        namespace p = db::bank_poluch;
        return reference("БАНКИ ПОЛУЧАТЕЛЯ",
                         {col("НАИМЕНОВАНИЕ", 350, p::name_bank), col("ИНН", 150, p::inn_bank),
                          col("КПП", 150, p::kpp_bank), col("БИК", 150, p::bik_bank),
                          col("КОР. СЧЕТ", 250, p::korschet), col("АДРЕС", 250, p::adress_bank)},
                         "TfrmBankPoluch", "barNSIBankPoluch", "Б&анки получателя", Qt::Key_F2);
    }
    case BookId::Bank: {
        namespace k = db::bank;
        return reference("БАНКИ НАЛОГОПЛАТЕЛЬЩИКА",
                         {col("НАИМЕНОВАНИЕ", 350, k::name_bank), col("ИНН", 150, k::inn_bank),
                          col("КПП", 150, k::kpp_bank), col("БИК", 150, k::bik_banl),
                          col("КОР. СЧЕТ", 250, k::korschet), col("АДРЕС", 250, k::adress_bank)},
                         "TfrmBank", "barNSIBank", "&Банки налогоплательщика", Qt::Key_F3);
    }
    case BookId::Poluch: {
        namespace p = db::poluch;
        namespace k = db::bank_poluch;
        return reference(
            "ПОЛУЧАТЕЛИ",
            {markColumn(p::mark), col("НАИМЕНОВАНИЕ", 150, p::name_poluch),
             col("ИНН ИМНС", 100, p::inn_poluch), col("КПП ИМНС", 100, p::kpp_poluch),
             col("СЧЕТ ПОЛУЧАТЕЛЯ", 200, p::schet_poluch), col("БАНК ПОЛУЧАТЕЛЯ", 150, k::name_bank),
             col("ИНН БАНКА ПОЛУЧАТЕЛЯ", 100, k::inn_bank), col("КПП БАНКА ПОЛУЧАТЕЛЯ", 100, k::kpp_bank)},
            "TfrmPoluch", "barNSIPoluch", "&Получатели", Qt::Key_F4);
    }
    case BookId::Rasschet: {
        namespace r = db::rasschet;
        namespace k = db::bank;
        return reference("СЧЕТА НАЛОГОПЛАТЕЛЬЩИКА",
                         {markColumn(r::mark), col("НАЛОГОПЛАТЕЛЬЩИК (НП)", 250, db::taxpayer::name),
                          col("ИНН НП", 150, db::taxpayer::inn), col("НОМЕР СЧЕТА", 250, r::n_schet),
                          col("БАНК", 150, k::name_bank), col("ИНН БАНКА", 100, k::inn_bank),
                          col("КПП БАНКА", 100, k::kpp_bank)},
                         "TfrmRasschet", "barNSIRasschet", "Банковские &Счета", Qt::Key_F5);
    }
    case BookId::VidOper: {
        namespace v = db::vid_oper;
        return reference(
            "ВИДЫ ОПЕРАЦИЙ",
            {markColumn(v::mark), col("КОД", 50, v::cod_vid_oper), col("НАИМЕНОВАНИЕ", 200, v::vid_oper)},
            "TfrmVid_Oper", "barVidOper", "&Виды операций", Qt::Key_F6);
    }
    case BookId::OcherPl: {
        namespace o = db::ocher_pl;
        return reference(
            "ОЧЕРЕДНОСТЬ ПЛАТЕЖЕЙ",
            {markColumn(o::mark), col("КОД", 50, o::cod_ocher_pl), col("НАИМЕНОВАНИЕ", 200, o::name_ocher)},
            "TfrmOcher_Pl", "barOcherPlat", "&Очередность платежа", Qt::Key_F7);
    }
    case BookId::VidPlat: {
        namespace v = db::vidplat;
        return reference("ВИДЫ ПЛАТЕЖЕЙ", {markColumn(v::mark), col("НАИМЕНОВАНИЕ", 200, v::name_vidplat)},
                         "TfrmVidPlat", "barVidPlat", "В&ид платежа", Qt::Key_F8);
    }
    }
    return {}; // not a BookId: bookScreen names no such book
}

} // namespace

const BookScreen& bookScreen(BookId id) {
    static const QHash<int, BookScreen> screens = [] {
        QHash<int, BookScreen> all;
        for (const Book& b : books())
            all.insert(int(b.id), describe(b.id));
        return all;
    }();
    const auto it = screens.constFind(int(id));
    if (it == screens.cend())
        throw Error(QStringLiteral("Справочник %1 не описан в программе.").arg(int(id)));
    return *it;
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
        const QString caption = sentence(bookScreen(b.id).caption);
        return b.id == BookId::Journal ? caption : QStringLiteral("Справочник «%1»").arg(caption);
    }
    if (name == db::bik_directory::table.view()) // from schema version 7
        return QStringLiteral("Справочник БИК Банка России");
    const QString title = sql::tableTitle(name);
    return title == name ? table : sentence(title);
}

} // namespace tarvena
