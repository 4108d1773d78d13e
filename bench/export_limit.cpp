#include "bench/export_limit.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvena::bench {

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "tarvena_bench: export limit: %s\n", what.c_str());
    std::exit(1);
}

using Row = std::vector<std::string>;

std::string text(sqlite3_stmt* stmt, int column) {
    const unsigned char* t = sqlite3_column_text(stmt, column);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(stmt, column)))
             : std::string();
}

// A book read whole, by its key (the first column).
std::unordered_map<long long, Row> book(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db));
    std::unordered_map<long long, Row> rows;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        Row row;
        for (int c = 1; c < columns; ++c)
            row.push_back(text(stmt, c));
        rows.emplace(sqlite3_column_int64(stmt, 0), std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

const Row kNone(8);

const Row& of(const std::unordered_map<long long, Row>& rows, long long key) {
    const auto found = rows.find(key);
    return found == rows.end() ? kNone : found->second;
}

// UTF-8 to Windows-1251: ASCII, the Cyrillic letters and the few signs the
// files hold; anything else is a refusal.
void append1251(std::string& out, const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        unsigned code = 0;
        if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            code = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
                   (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            i += 3;
        } else {
            fail("a character Windows-1251 lacks");
        }
        if (code >= 0x410 && code <= 0x44F)
            out += char(0xC0 + (code - 0x410));
        else if (code == 0x401)
            out += char(0xA8);
        else if (code == 0x451)
            out += char(0xB8);
        else if (code == 0x2116)
            out += char(0xB9);
        else if (code == 0xAB)
            out += char(0xAB);
        else if (code == 0xBB)
            out += char(0xBB);
        else if (code == 0xA0)
            out += char(0xA0);
        else
            fail("a character Windows-1251 lacks");
    }
}

void line(std::string& out, const char* key, const std::string& value) {
    append1251(out, key);
    out += '=';
    append1251(out, value);
    out += "\r\n";
}

// "2024-03-01" as "01.03.2024".
std::string date(const std::string& iso) {
    return iso.size() < 10 ? iso : iso.substr(8, 2) + '.' + iso.substr(5, 2) + '.' + iso.substr(0, 4);
}

std::string amount(long long kopecks) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%02lld", kopecks / 100, std::llabs(kopecks % 100));
    return buffer;
}

// The city after "г. " in a bank's address, as "г. <name>".
std::string city(const std::string& address) {
    const size_t at = address.find("г. ");
    if (at == std::string::npos)
        return {};
    const size_t from = at + 4; // "г" is two bytes
    const size_t end = address.find(',', from);
    return "г. " + address.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

} // namespace

long long exportLimit(const std::string& database, const std::string& target) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db));
    // The books once: name, INN, and the rest each order needs.
    const auto taxpayers = book(db, "SELECT id_taxpayer, name_p, inn FROM taxpayer");
    const auto accounts = book(db, "SELECT id_rasschet, n_schet, id_bank FROM rasschet");
    const auto banks = book(db, "SELECT id_bank, name_bank_p, bik_banl, korschet, adress_bank FROM bank");
    const auto recipients =
        book(db, "SELECT id_poluch, name_p, inn_poluch, kpp_poluch, schet_poluch, id_bank FROM poluch");
    const auto recipientBanks =
        book(db, "SELECT id_bank, name_bank_p, bik_bank, korschet, adress_bank FROM bank_poluch");
    const auto kinds = book(db, "SELECT id_vidplat, name_vidplat FROM vidplat");
    const auto operations = book(db, "SELECT id_vid, cod_vid_oper FROM vid_oper");
    const auto priorities = book(db, "SELECT id_ocher, cod_ocher_pl FROM ocher_pl");
    const auto taxes = book(db, "SELECT id_nalog, kpp FROM nalog");

    sqlite3_stmt* orders = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT id_journal, data_plat, summa_plat, id_vidplat, id_taxpayer, id_rasschet, "
                           "id_poluch, id_vid, id_ocher, id_nalog, status, dop_nazv, kbk, okato, osnplat, "
                           "nalperiod, ndocument, datadocument, vidplat, nazn_plat FROM journal_platej "
                           "ORDER BY rowid",
                           -1, &orders, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db));

    const std::string sectionsPath = target + ".sections";
    std::FILE* sections = std::fopen(sectionsPath.c_str(), "w+b");
    if (!sections)
        fail("cannot write " + sectionsPath);
    std::string first, last;
    std::vector<std::string> accountList;
    std::unordered_set<std::string> seen;
    std::string s;
    long long written = 0;
    while (sqlite3_step(orders) == SQLITE_ROW) {
        const Row& taxpayer = of(taxpayers, sqlite3_column_int64(orders, 4));
        const Row& account = of(accounts, sqlite3_column_int64(orders, 5));
        const Row& bank = of(banks, std::atoll(account[1].c_str()));
        const Row& recipient = of(recipients, sqlite3_column_int64(orders, 6));
        const Row& recipientBank = of(recipientBanks, std::atoll(recipient[4].c_str()));
        const Row& tax = of(taxes, sqlite3_column_int64(orders, 9));
        const std::string day = text(orders, 1);
        const std::string payer = taxpayer[0] + ' ' + text(orders, 11);
        s.clear();
        line(s, "СекцияДокумент", "Платежное поручение");
        line(s, "Номер", text(orders, 0));
        line(s, "Дата", date(day));
        line(s, "Сумма", amount(sqlite3_column_int64(orders, 2)));
        line(s, "ПлательщикСчет", account[0]);
        line(s, "ПлательщикИНН", taxpayer[1]);
        line(s, "ПлательщикКПП", tax[0].empty() ? "0" : tax[0]);
        line(s, "Плательщик", payer);
        line(s, "Плательщик1", payer);
        line(s, "ПлательщикРасчСчет", account[0]);
        line(s, "ПлательщикБанк1", bank[0]);
        line(s, "ПлательщикБанк2", city(bank[3]));
        line(s, "ПлательщикБИК", bank[1]);
        line(s, "ПлательщикКорсчет", bank[2]);
        line(s, "ПолучательСчет", recipient[3]);
        line(s, "ПолучательИНН", recipient[1]);
        line(s, "ПолучательКПП", recipient[2]);
        line(s, "Получатель", recipient[0]);
        line(s, "Получатель1", recipient[0]);
        line(s, "ПолучательРасчСчет", recipient[3]);
        line(s, "ПолучательБанк1", recipientBank[0]);
        line(s, "ПолучательБанк2", city(recipientBank[3]));
        line(s, "ПолучательБИК", recipientBank[1]);
        line(s, "ПолучательКорсчет", recipientBank[2]);
        line(s, "ВидПлатежа", of(kinds, sqlite3_column_int64(orders, 3))[0]);
        line(s, "ВидОплаты", of(operations, sqlite3_column_int64(orders, 7))[0]);
        line(s, "Очередность", of(priorities, sqlite3_column_int64(orders, 8))[0]);
        line(s, "СтатусСоставителя", text(orders, 10));
        line(s, "ПоказательКБК", text(orders, 12));
        line(s, "ОКАТО", text(orders, 13));
        line(s, "ПоказательОснования", text(orders, 14));
        line(s, "ПоказательПериода", text(orders, 15));
        line(s, "ПоказательНомера", text(orders, 16));
        line(s, "ПоказательДаты", date(text(orders, 17)));
        line(s, "ПоказательТипа", text(orders, 18));
        line(s, "НазначениеПлатежа", text(orders, 19));
        line(s, "КонецДокумента", {});
        s.resize(s.size() - 3); // "КонецДокумента" without "="
        s += "\r\n";
        if (std::fwrite(s.data(), 1, s.size(), sections) != s.size())
            fail("cannot write " + sectionsPath);
        if (!day.empty()) {
            if (first.empty() || day < first)
                first = day;
            if (last.empty() || day > last)
                last = day;
        }
        if (!account[0].empty() && seen.insert(account[0]).second)
            accountList.push_back(account[0]);
        ++written;
    }
    sqlite3_finalize(orders);
    sqlite3_close(db);

    const std::string partPath = target + ".part";
    std::FILE* out = std::fopen(partPath.c_str(), "wb");
    if (!out)
        fail("cannot write " + partPath);
    std::string head = "1CClientBankExchange\r\n";
    line(head, "ВерсияФормата", "1.03");
    line(head, "Кодировка", "Windows");
    line(head, "Отправитель", "ТАРВЕНА");
    line(head, "ДатаСоздания", "05.01.2027");
    line(head, "ВремяСоздания", "10:20:30");
    line(head, "ДатаНачала", date(first));
    line(head, "ДатаКонца", date(last));
    for (const std::string& a : accountList)
        line(head, "РасчСчет", a);
    line(head, "Документ", "Платежное поручение");
    std::fwrite(head.data(), 1, head.size(), out);
    std::rewind(sections);
    std::vector<char> piece(1 << 20);
    for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), sections)) > 0;)
        if (std::fwrite(piece.data(), 1, n, out) != n)
            fail("cannot write " + partPath);
    std::string tail;
    append1251(tail, "КонецФайла\r\n");
    std::fwrite(tail.data(), 1, tail.size(), out);
    std::fclose(sections);
    std::remove(sectionsPath.c_str());
    if (std::fflush(out) != 0 || std::fclose(out) != 0 || std::rename(partPath.c_str(), target.c_str()) != 0)
        fail("cannot write " + target);
    return written;
}

} // namespace tarvena::bench
