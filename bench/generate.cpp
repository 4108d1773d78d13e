// Makes a benchmark database: a copy of the supplied database with reference
// books of a firm's size and N payment orders spread over several years, the
// values written as the program stores them.
//
//   tarvena_bench_gen <supplied db_plat.dbc> <output file> <N> [unprinted]
//
// "unprinted" leaves data_print empty on every order (for mass print);
// otherwise all but the most recent orders carry a print date. The output is
// deterministic for a given N. Everything goes in one transaction through the
// SQLite C API; the journal's indexes are dropped for the load and made again
// from their own stored definitions, so the schema stays the supplied one.

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what, sqlite3* db = nullptr) {
    std::fprintf(stderr, "tarvena_bench_gen: %s%s%s\n", what.c_str(), db ? ": " : "",
                 db ? sqlite3_errmsg(db) : "");
    std::exit(1);
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        die(sql + ": " + text);
    }
}

// A prepared statement bound by position, run and reset for every row.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            die("prepare " + sql, db);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& integer(int64_t v) {
        sqlite3_bind_int64(stmt_, ++pos_, v);
        return *this;
    }
    Statement& text(const std::string& v) {
        sqlite3_bind_text(stmt_, ++pos_, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& null() {
        sqlite3_bind_null(stmt_, ++pos_);
        return *this;
    }
    void run() {
        if (sqlite3_step(stmt_) != SQLITE_DONE)
            die("step", db_);
        sqlite3_reset(stmt_);
        pos_ = 0;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int pos_ = 0;
};

// splitmix64: small, fast and the same on every machine.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }
    std::string digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char('0' + below(10));
        return s;
    }

private:
    uint64_t state_;
};

// Days since 1970-01-01 and back (proleptic Gregorian).
int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int y, m, d;
};

Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(yoe + era * 400 + (m <= 2)), m, d};
}

std::string iso(int64_t days) {
    const Civil c = civilFromDays(days);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.y, c.m, c.d);
    return buf;
}

std::string two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

const std::array<const char*, 12> kMonths = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                             "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

struct Tax {
    int id;
    int taxpayer;
    std::string kbk;
    std::string okato;
    std::string name;
};

const std::array<const char*, 12> kTaxNames = {"Налог на доходы физических лиц",
                                               "Налог на добавленную стоимость",
                                               "Налог на прибыль (ФБ)",
                                               "Налог на прибыль (РБ)",
                                               "Налог на имущество организаций",
                                               "Транспортный налог",
                                               "Земельный налог",
                                               "Страховые взносы (ОПС)",
                                               "Страховые взносы (ОМС)",
                                               "Страховые взносы (ВНиМ)",
                                               "УСН (доходы)",
                                               "Единый налоговый платеж"};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <supplied db> <output db> <N> [unprinted]\n", argv[0]);
        return 2;
    }
    const std::string source = argv[1];
    const std::string target = argv[2];
    const long long n = std::atoll(argv[3]);
    const bool unprinted = argc > 4 && std::string(argv[4]) == "unprinted";
    const auto started = std::chrono::steady_clock::now();

    std::error_code ec;
    std::filesystem::remove(target, ec);
    std::filesystem::copy_file(source, target, ec);
    if (ec)
        die("copy " + source + " -> " + target + ": " + ec.message());
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("open " + target, db);
    // Only for the load: nothing else uses the file until it is complete.
    exec(db, "PRAGMA synchronous = OFF");
    exec(db, "PRAGMA journal_mode = MEMORY");
    exec(db, "PRAGMA cache_size = -262144");

    // The journal's index definitions, dropped now and made again after the load.
    std::vector<std::pair<std::string, std::string>> indexes;
    {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                           "tbl_name = 'journal_platej' AND sql IS NOT NULL",
                           -1, &q, nullptr);
        while (sqlite3_step(q) == SQLITE_ROW)
            indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
        sqlite3_finalize(q);
    }

    exec(db, "BEGIN");
    for (const auto& [name, sql] : indexes)
        exec(db, "DROP INDEX \"" + name + "\"");

    Random rnd(0x7A28E7A);
    constexpr int kTaxpayers = 40;
    constexpr int kBanks = 25;
    constexpr int kBankPoluch = 15;
    constexpr int kPoluch = 150;
    constexpr int kVidOper = 4;
    constexpr int kOcher = 5; // the priorities a payment order may carry: 1 to 5
    constexpr int kVidplat = 3;

    // Taxpayers: one in four a natural person (an entrepreneur).
    std::vector<bool> person(kTaxpayers + 1);
    {
        Statement ins(db, "INSERT INTO taxpayer (id_taxpayer, name, name_p, inn, type_taxpayer, mark) "
                          "VALUES (?, ?, ?, ?, ?, ?)");
        for (int i = 1; i <= kTaxpayers; ++i) {
            person[i] = i % 4 == 0;
            const std::string name = person[i] ? "ИП Петров П.П. №" + std::to_string(i)
                                               : "ООО \"Предприятие " + std::to_string(i) + "\"";
            const std::string full = person[i] ? "Индивидуальный предприниматель Петров Петр Петрович №" +
                                                     std::to_string(i) + ", г. Москва"
                                               : "Общество с ограниченной ответственностью \"Предприятие " +
                                                     std::to_string(i) + "\", г. Москва, ул. Ленина, д. " +
                                                     std::to_string(i);
            ins.integer(i)
                .text(name)
                .text(full)
                .text(rnd.digits(person[i] ? 12 : 10))
                .integer(person[i] ? 1 : 0)
                .text(i == 1 ? "*" : "")
                .run();
        }
    }
    const auto bankRows = [&](const char* table, const char* bikColumn, int count) {
        Statement ins(db, std::string("INSERT INTO ") + table +
                              " (id_bank, name_bank, name_bank_p, inn_bank, kpp_bank, " + bikColumn +
                              ", korschet, adress_bank) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 1; i <= count; ++i)
            ins.integer(i)
                .text("Банк №" + std::to_string(i))
                .text("ПАО \"Банк №" + std::to_string(i) + "\" г. Москва")
                .text(rnd.digits(10))
                .text(rnd.digits(9))
                .text("04452" + rnd.digits(4))
                .text("30101810" + rnd.digits(12))
                .text("г. Москва, ул. Банковская, д. " + std::to_string(i))
                .run();
    };
    bankRows("bank", "bik_banl", kBanks);
    bankRows("bank_poluch", "bik_bank", kBankPoluch);
    {
        Statement ins(db, "INSERT INTO poluch (id_poluch, name_poluch, name_p, inn_poluch, kpp_poluch, "
                          "schet_poluch, id_bank, mark) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 1; i <= kPoluch; ++i)
            ins.integer(i)
                .text("УФК (ИФНС № " + std::to_string(i) + ")")
                .text("УФК по г. Москве (ИФНС России № " + std::to_string(i) + " по г. Москве)")
                .text(rnd.digits(10))
                .text(rnd.digits(9))
                .text("031006430000000" + rnd.digits(5))
                .integer(1 + rnd.below(kBankPoluch))
                .text(i == 1 ? "*" : "")
                .run();
    }
    // Accounts and taxes, several per taxpayer.
    std::vector<std::vector<int>> accounts(kTaxpayers + 1);
    std::vector<std::vector<Tax>> taxes(kTaxpayers + 1);
    {
        Statement ins(db, "INSERT INTO rasschet (id_rasschet, id_taxpayer, id_bank, n_schet, mark) "
                          "VALUES (?, ?, ?, ?, ?)");
        int id = 0;
        for (int t = 1; t <= kTaxpayers; ++t) {
            const int count = 2 + rnd.below(7);
            for (int k = 0; k < count; ++k) {
                accounts[t].push_back(++id);
                ins.integer(id)
                    .integer(t)
                    .integer(1 + rnd.below(kBanks))
                    .text("40702810" + rnd.digits(12))
                    .text(k == 0 ? "*" : "")
                    .run();
            }
        }
        Statement tax(db, "INSERT INTO nalog (id_nalog, id_taxpayer, kbk, name_nalog, okato, kpp) "
                          "VALUES (?, ?, ?, ?, ?, ?)");
        id = 0;
        for (int t = 1; t <= kTaxpayers; ++t) {
            const int count = 4 + rnd.below(8);
            const std::string kpp = person[t] ? std::string() : rnd.digits(9);
            for (int k = 0; k < count; ++k) {
                Tax x{++id, t, "182" + rnd.digits(17), rnd.digits(11),
                      kTaxNames[size_t(k) % kTaxNames.size()]};
                tax.integer(x.id).integer(t).text(x.kbk).text(x.name).text(x.okato).text(kpp).run();
                taxes[t].push_back(x);
            }
        }
        Statement counter(db, "UPDATE amount SET id = ? WHERE TABLE_NAME = ?");
        counter.integer(kTaxpayers).text("TAXPAYER").run();
        counter.integer(id).text("NALOG").run();
        counter.integer(kBanks).text("BANK").run();
        counter.integer(kBankPoluch).text("BANK_POLUCH").run();
        counter.integer(kPoluch).text("POLUCH").run();
        counter.integer(accounts[kTaxpayers].back()).text("RASSCHET").run();
        counter.integer(kVidOper).text("VID_OPER").run();
        counter.integer(kOcher).text("OCHER_PL").run();
        counter.integer(kVidplat).text("VIDPLAT").run();
    }
    // The supplied database holds the standard entries of these books: the
    // bench writes its own in their place.
    exec(db, "DELETE FROM vid_oper");
    exec(db, "DELETE FROM ocher_pl");
    exec(db, "DELETE FROM vidplat");
    {
        Statement ins(db, "INSERT INTO vid_oper (id_vid, cod_vid_oper, vid_oper, mark) VALUES (?, ?, ?, ?)");
        const char* names[] = {"Платежное поручение", "Платежное требование", "Инкассовое поручение",
                               "Платежный ордер"};
        for (int i = 1; i <= kVidOper; ++i)
            ins.integer(i).text(two(i)).text(names[i - 1]).text(i == 1 ? "*" : "").run();
        Statement och(db,
                      "INSERT INTO ocher_pl (id_ocher, cod_ocher_pl, name_ocher, mark) VALUES (?, ?, ?, ?)");
        for (int i = 1; i <= kOcher; ++i)
            och.integer(i)
                .text(std::to_string(i))
                .text("Очередь " + std::to_string(i))
                .text(i == 5 ? "*" : "")
                .run();
        Statement vp(db, "INSERT INTO vidplat (id_vidplat, name_vidplat, mark) VALUES (?, ?, ?)");
        const char* kinds[] = {"Электронно", "Почтой", "Телеграфом"};
        for (int i = 1; i <= kVidplat; ++i)
            vp.integer(i).text(kinds[i - 1]).text(i == 1 ? "*" : "").run();
    }

    // The orders, in date order over five years, numbered per year from 0.
    const int64_t first = daysFromCivil(2021, 1, 1);
    const int64_t days = daysFromCivil(2026, 1, 1) - first;
    std::vector<std::pair<int, int>> counters; // year, next number
    {
        Statement ins(
            db, "INSERT INTO journal_platej (id_journal, data_plat, summa_plat, id_vidplat, id_taxpayer, "
                "id_rasschet, id_poluch, id_vid, id_ocher, id_nalog, status, dop_nazv, kbk, okato, "
                "osnplat, nalperiod, ndocument, datadocument, vidplat, nazn_plat, data_print) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        int year = 0;
        int number = 0;
        for (long long i = 0; i < n; ++i) {
            const int64_t day = first + (n > 1 ? i * days / n : 0);
            const Civil c = civilFromDays(day);
            if (c.y != year) {
                if (year)
                    counters.emplace_back(year, number);
                year = c.y;
                number = 0;
            }
            const int t = 1 + rnd.below(kTaxpayers);
            const Tax& tax = taxes[t][size_t(rnd.below(int(taxes[t].size())))];
            // The period paid for: the month before the order's month.
            const int pm = c.m == 1 ? 12 : c.m - 1;
            const int py = c.m == 1 ? c.y - 1 : c.y;
            const std::string period = "МС." + two(pm) + "." + std::to_string(py);
            std::string purpose =
                tax.name + " за " + kMonths[size_t(pm - 1)] + " " + std::to_string(py) + " г.";
            if (rnd.below(3) == 0)
                purpose += " Сумма без НДС. Платеж по сроку уплаты " + two(1 + rnd.below(28)) + "." +
                           two(c.m) + "." + std::to_string(c.y) + " г.";
            const bool hasDocument = rnd.below(10) == 0;
            // Printed on the day or a few days after, except the last orders and a few forgotten ones.
            const bool printed = !unprinted && i < n - n / 200 && rnd.below(100) != 0;

            ins.integer(number++)
                .text(iso(day))
                .integer(int64_t(100 + rnd.below(100000)) * int64_t(1 + rnd.below(10000)))
                .integer(1 + rnd.below(kVidplat))
                .integer(t)
                .integer(accounts[t][size_t(rnd.below(int(accounts[t].size())))])
                .integer(1 + rnd.below(kPoluch))
                .integer(1 + rnd.below(kVidOper))
                .integer(rnd.below(8) == 0 ? 0 : 1 + rnd.below(kOcher))
                .integer(tax.id)
                .text(two(1 + rnd.below(15)))
                .text(person[t] ? "(ИП)" : "")
                .text(tax.kbk)
                .text(tax.okato)
                .text("ТП")
                .text(period)
                .text("0");
            if (hasDocument)
                ins.text(iso(day - 1 - rnd.below(30)));
            else
                ins.null();
            ins.text("НС").text(purpose);
            if (printed)
                ins.text(iso(day + rnd.below(3)));
            else
                ins.null();
            ins.run();
        }
        if (year)
            counters.emplace_back(year, number);
    }
    {
        Statement del(db, "DELETE FROM amount_plat WHERE ID_YEAR = ?");
        Statement ins2(db, "INSERT INTO amount_plat (ID_YEAR, id_journal) VALUES (?, ?)");
        for (const auto& [y, next] : counters) {
            del.text(std::to_string(y)).run();
            ins2.text(std::to_string(y)).integer(next).run();
        }
    }
    const double loaded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const auto& [name, sql] : indexes)
        exec(db, sql);
    const double indexed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    exec(db, "COMMIT");
    if (sqlite3_close(db) != SQLITE_OK)
        die("close", db);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr,
                 "tarvena_bench_gen: %s: %lld orders in %.1f s (rows %.1f s, indexes %.1f s), %.0f MiB\n",
                 target.c_str(), n, seconds, loaded, indexed - loaded,
                 double(std::filesystem::file_size(target)) / (1024.0 * 1024.0));
    return 0;
}
