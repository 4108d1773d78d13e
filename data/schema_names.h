#pragma once

// The tables and columns of the schema, as typed names: code names a table
// or a column through these, so a misspelt name does not compile. Each
// converts to its name as text (lower case), so it goes wherever the store,
// a record or a list of values takes a name. A column knows its table.

#include <QLatin1StringView>
#include <QString>

namespace tarvena::db {

// An aggregate without constructors, so a constant can be brace-initialised at compile time. It
// does not own its text: the pointer must lead to characters that outlive every view taken of
// them, as the string literals below do by lasting for the whole run.
struct Table {
    const char* name;

    QLatin1StringView view() const { return QLatin1StringView(name); }
    operator QString() const { return QString::fromLatin1(name); }
};

// The table comes first because every constant is written as {table, "name"}; swapping the fields
// breaks all those initialisers. It is held by value, so a Column is just two pointers and is
// cheap to copy. To tell two columns apart compare the text of both table and name, not the
// pointers: equal literals need not share an address.
struct Column {
    Table table;
    const char* name;

    QLatin1StringView view() const { return QLatin1StringView(name); }
    operator QString() const { return QString::fromLatin1(name); }
};

namespace taxpayer {
// Must stand before the columns, which copy it as they are defined. Every namespace uses this same
// short name, so write taxpayer::table; with using directives for two of these namespaces a bare
// table is ambiguous.
inline constexpr Table table{"taxpayer"};
inline constexpr Column id_taxpayer{table, "id_taxpayer"};
inline constexpr Column name{table, "name"};
inline constexpr Column name_p{table, "name_p"};
inline constexpr Column inn{table, "inn"};
inline constexpr Column type_taxpayer{table, "type_taxpayer"};
inline constexpr Column mark{table, "mark"};
} // namespace taxpayer

namespace nalog {
inline constexpr Table table{"nalog"};
inline constexpr Column id_nalog{table, "id_nalog"};
inline constexpr Column id_taxpayer{table, "id_taxpayer"};
inline constexpr Column kbk{table, "kbk"};
inline constexpr Column name_nalog{table, "name_nalog"};
inline constexpr Column okato{table, "okato"};
inline constexpr Column kpp{table, "kpp"};
} // namespace nalog

namespace bank {
inline constexpr Table table{"bank"};
inline constexpr Column id_bank{table, "id_bank"};
inline constexpr Column name_bank{table, "name_bank"};
inline constexpr Column name_bank_p{table, "name_bank_p"};
inline constexpr Column inn_bank{table, "inn_bank"};
inline constexpr Column kpp_bank{table, "kpp_bank"};
// One letter away from bank_poluch::bik_bank, and the text differs likewise: a record holding only
// one of the two does not answer to the other, so code serving both tables must choose the
// constant by table.
inline constexpr Column bik_banl{table, "bik_banl"};
inline constexpr Column korschet{table, "korschet"};
inline constexpr Column adress_bank{table, "adress_bank"};
} // namespace bank

namespace bank_poluch {
inline constexpr Table table{"bank_poluch"};
// Same text as bank::id_bank. If both are added to one RecordLayout, they share a position: the
// first add returns 0, the second finds "id_bank" there, returns 0 again and the size stays 1. A
// query reading both needs an alias for one of them.
inline constexpr Column id_bank{table, "id_bank"};
inline constexpr Column name_bank{table, "name_bank"};
inline constexpr Column name_bank_p{table, "name_bank_p"};
inline constexpr Column inn_bank{table, "inn_bank"};
inline constexpr Column kpp_bank{table, "kpp_bank"};
inline constexpr Column bik_bank{table, "bik_bank"};
inline constexpr Column korschet{table, "korschet"};
inline constexpr Column adress_bank{table, "adress_bank"};
} // namespace bank_poluch

namespace poluch {
inline constexpr Table table{"poluch"};
inline constexpr Column id_poluch{table, "id_poluch"};
inline constexpr Column name_poluch{table, "name_poluch"};
inline constexpr Column name_p{table, "name_p"};
inline constexpr Column inn_poluch{table, "inn_poluch"};
inline constexpr Column kpp_poluch{table, "kpp_poluch"};
inline constexpr Column schet_poluch{table, "schet_poluch"};
inline constexpr Column id_bank{table, "id_bank"};
inline constexpr Column mark{table, "mark"};
} // namespace poluch

namespace rasschet {
inline constexpr Table table{"rasschet"};
inline constexpr Column id_rasschet{table, "id_rasschet"};
inline constexpr Column id_taxpayer{table, "id_taxpayer"};
inline constexpr Column id_bank{table, "id_bank"};
inline constexpr Column n_schet{table, "n_schet"};
inline constexpr Column mark{table, "mark"};
} // namespace rasschet

namespace vid_oper {
inline constexpr Table table{"vid_oper"};
inline constexpr Column id_vid{table, "id_vid"};
inline constexpr Column cod_vid_oper{table, "cod_vid_oper"};
// A column named as its own namespace. Outside it is written vid_oper::vid_oper; a name before ::
// is looked up among namespaces and types only, so the variable does not get in the way.
inline constexpr Column vid_oper{table, "vid_oper"};
inline constexpr Column mark{table, "mark"};
} // namespace vid_oper

namespace ocher_pl {
inline constexpr Table table{"ocher_pl"};
inline constexpr Column id_ocher{table, "id_ocher"};
inline constexpr Column cod_ocher_pl{table, "cod_ocher_pl"};
inline constexpr Column name_ocher{table, "name_ocher"};
inline constexpr Column mark{table, "mark"};
} // namespace ocher_pl

namespace vidplat {
inline constexpr Table table{"vidplat"};
inline constexpr Column id_vidplat{table, "id_vidplat"};
inline constexpr Column name_vidplat{table, "name_vidplat"};
inline constexpr Column mark{table, "mark"};
} // namespace vidplat

namespace journal_platej {
inline constexpr Table table{"journal_platej"};
inline constexpr Column id_journal{table, "id_journal"};
inline constexpr Column data_plat{table, "data_plat"};
inline constexpr Column summa_plat{table, "summa_plat"};
inline constexpr Column id_vidplat{table, "id_vidplat"};
inline constexpr Column id_taxpayer{table, "id_taxpayer"};
inline constexpr Column id_rasschet{table, "id_rasschet"};
inline constexpr Column id_poluch{table, "id_poluch"};
inline constexpr Column id_vid{table, "id_vid"};
inline constexpr Column id_ocher{table, "id_ocher"};
inline constexpr Column id_nalog{table, "id_nalog"};
inline constexpr Column status{table, "status"};
inline constexpr Column dop_nazv{table, "dop_nazv"};
inline constexpr Column kbk{table, "kbk"};
inline constexpr Column okato{table, "okato"};
inline constexpr Column osnplat{table, "osnplat"};
inline constexpr Column nalperiod{table, "nalperiod"};
inline constexpr Column ndocument{table, "ndocument"};
inline constexpr Column datadocument{table, "datadocument"};
inline constexpr Column vidplat{table, "vidplat"};
inline constexpr Column nazn_plat{table, "nazn_plat"};
inline constexpr Column data_print{table, "data_print"};
inline constexpr Column kod{table, "kod"}; // field 22, from schema version 3
// The day the bank debited the order, from its statement (from schema version 6).
inline constexpr Column data_spis{table, "data_spis"};
} // namespace journal_platej

namespace nal_period {
inline constexpr Table table{"nal_period"};
inline constexpr Column name{table, "name"};
} // namespace nal_period

namespace amount {
inline constexpr Table table{"amount"};
// An ordinary column, not to be confused with the constant table above it: both convert to
// QString, giving "table_name" and "amount", so the compiler does not notice one passed for the
// other.
inline constexpr Column table_name{table, "table_name"};
inline constexpr Column id{table, "id"};
} // namespace amount

namespace amount_plat {
inline constexpr Table table{"amount_plat"};
inline constexpr Column id_year{table, "id_year"};
inline constexpr Column id_journal{table, "id_journal"};
} // namespace amount_plat

// The settings of the database, one row a setting (from schema version 2).
// Not among the tables below, which a database of every version has.
namespace settings {
// Its columns are left out of the columns array too, so code that walks the arrays never meets
// this table and has to name it directly.
inline constexpr Table table{"settings"};
inline constexpr Column name{table, "name"};
inline constexpr Column value{table, "value"};
} // namespace settings

// The Bank of Russia's directory of БИК as last imported, one row a
// participant (from schema version 7). Replaced whole by each import; not
// among the tables below either.
namespace bik_directory {
inline constexpr Table table{"bik_directory"};
inline constexpr Column bik{table, "bik"};
inline constexpr Column name_p{table, "name_p"};
inline constexpr Column tnp{table, "tnp"};
inline constexpr Column nnp{table, "nnp"};
inline constexpr Column ind{table, "ind"};
inline constexpr Column adr{table, "adr"};
inline constexpr Column rgn{table, "rgn"};
inline constexpr Column pt_type{table, "pt_type"};
inline constexpr Column date_in{table, "date_in"};   // ISO text
inline constexpr Column date_out{table, "date_out"}; // ISO text; empty while in force
inline constexpr Column status{table, "status"};
inline constexpr Column korschet{table, "korschet"};
} // namespace bik_directory

// The system column every table has from schema version 4: the row's
// version, counted up by each write of the row. Like rowid, never among a
// table's columns (Store::columns) nor a record's (Record::rowVersion).
inline constexpr QLatin1StringView row_version{"row_version"};

// Every table of the schema.
inline constexpr Table tables[] = {
    taxpayer::table,   nalog::table,    bank::table,       bank_poluch::table, poluch::table,
    rasschet::table,   vid_oper::table, ocher_pl::table,   vidplat::table,     journal_platej::table,
    nal_period::table, amount::table,   amount_plat::table};

// Every column of every table, table by table in the schema's order.
inline constexpr Column columns[] = {taxpayer::id_taxpayer,
                                     taxpayer::name,
                                     taxpayer::name_p,
                                     taxpayer::inn,
                                     taxpayer::type_taxpayer,
                                     taxpayer::mark,
                                     nalog::id_nalog,
                                     nalog::id_taxpayer,
                                     nalog::kbk,
                                     nalog::name_nalog,
                                     nalog::okato,
                                     nalog::kpp,
                                     bank::id_bank,
                                     bank::name_bank,
                                     bank::name_bank_p,
                                     bank::inn_bank,
                                     bank::kpp_bank,
                                     bank::bik_banl,
                                     bank::korschet,
                                     bank::adress_bank,
                                     bank_poluch::id_bank,
                                     bank_poluch::name_bank,
                                     bank_poluch::name_bank_p,
                                     bank_poluch::inn_bank,
                                     bank_poluch::kpp_bank,
                                     bank_poluch::bik_bank,
                                     bank_poluch::korschet,
                                     bank_poluch::adress_bank,
                                     poluch::id_poluch,
                                     poluch::name_poluch,
                                     poluch::name_p,
                                     poluch::inn_poluch,
                                     poluch::kpp_poluch,
                                     poluch::schet_poluch,
                                     poluch::id_bank,
                                     poluch::mark,
                                     rasschet::id_rasschet,
                                     rasschet::id_taxpayer,
                                     rasschet::id_bank,
                                     rasschet::n_schet,
                                     rasschet::mark,
                                     vid_oper::id_vid,
                                     vid_oper::cod_vid_oper,
                                     vid_oper::vid_oper,
                                     vid_oper::mark,
                                     ocher_pl::id_ocher,
                                     ocher_pl::cod_ocher_pl,
                                     ocher_pl::name_ocher,
                                     ocher_pl::mark,
                                     vidplat::id_vidplat,
                                     vidplat::name_vidplat,
                                     vidplat::mark,
                                     journal_platej::id_journal,
                                     journal_platej::data_plat,
                                     journal_platej::summa_plat,
                                     journal_platej::id_vidplat,
                                     journal_platej::id_taxpayer,
                                     journal_platej::id_rasschet,
                                     journal_platej::id_poluch,
                                     journal_platej::id_vid,
                                     journal_platej::id_ocher,
                                     journal_platej::id_nalog,
                                     journal_platej::status,
                                     journal_platej::dop_nazv,
                                     journal_platej::kbk,
                                     journal_platej::okato,
                                     journal_platej::osnplat,
                                     journal_platej::nalperiod,
                                     journal_platej::ndocument,
                                     journal_platej::datadocument,
                                     journal_platej::vidplat,
                                     journal_platej::nazn_plat,
                                     journal_platej::data_print,
                                     journal_platej::kod,
                                     journal_platej::data_spis,
                                     nal_period::name,
                                     amount::table_name,
                                     amount::id,
                                     amount_plat::id_year,
                                     amount_plat::id_journal};

} // namespace tarvena::db
