#include "output/bank_statement_import.h"

#include "core/error.h"
#include "core/formats.h"
#include "data/record.h"
#include "data/record_errors.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "ui/command_context.h"
#include "ui/user_port.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

namespace tarvena {

namespace {

namespace j = db::journal_platej;

// A list of the report shows at most this many lines, then how many more.
constexpr int kMaxListLines = 20;

QString amountText(qint64 kopecks) {
    const QString sign = kopecks < 0 ? QStringLiteral("-") : QString();
    const qint64 a = qAbs(kopecks);
    return sign + QString::number(a / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

QString documentText(const StatementDocument& d) {
    return QStringLiteral("N %1 от %2 на сумму %3 (строка %4)")
        .arg(d.value(QStringLiteral("Номер")), d.value(QStringLiteral("Дата")),
             d.value(QStringLiteral("Сумма")))
        .arg(d.line);
}

QString orderText(int number, const QDate& date, qint64 kopecks) {
    return QStringLiteral("N %1 от %2 на сумму %3").arg(number).arg(dateText(date), amountText(kopecks));
}

// The payer's account of a document: ПлательщикСчет, else ПлательщикРасчСчет.
QString payerAccount(const StatementDocument& d) {
    const QString account = d.value(QStringLiteral("ПлательщикСчет"));
    return account.isEmpty() ? d.value(QStringLiteral("ПлательщикРасчСчет")) : account;
}

// The journal's orders, read once: what the four keys compare.
struct Order {
    Record record;
    int number = 0;
    QDate date;
    qint64 kopecks = 0;
    QString account;
};

QString listed(const QString& heading, const QStringList& lines) {
    if (lines.isEmpty())
        return {};
    QString text = QStringLiteral("\n") + heading + QLatin1Char('\n');
    for (int i = 0; i < lines.size() && i < kMaxListLines; ++i)
        text += QStringLiteral("- ") + lines.at(i) + QLatin1Char('\n');
    if (lines.size() > kMaxListLines)
        text += QStringLiteral("- и еще %1\n").arg(lines.size() - kMaxListLines);
    return text;
}

} // namespace

int StatementImport::written() const {
    int count = 0;
    for (const StatementMatch& m : matched)
        count += m.outcome == StatementMatch::Outcome::Set;
    return count;
}

StatementImport importBankStatement(Store& store, const BankStatement& statement) {
    StatementImport result;
    result.damaged = statement.damaged;
    result.unknownKeys = statement.unknownKeys;

    // The taxpayers' accounts by number.
    QHash<QString, QList<int>> ourAccounts;
    QHash<int, QString> accountOfKey;
    for (const Record& r : store.walk(db::rasschet::table)) {
        const QString number = r.trimmed(db::rasschet::n_schet);
        ourAccounts[number] << r.integer(db::rasschet::id_rasschet);
        accountOfKey.insert(r.integer(db::rasschet::id_rasschet), number);
    }
    if (statement.accounts.isEmpty()) {
        result.refusal = QStringLiteral("В ФАЙЛЕ НЕТ РАЗДЕЛА СЧЕТА (СекцияРасчСчет): ЭТО НЕ ВЫПИСКА БАНКА.");
        return result;
    }
    QStringList foreign;
    QSet<QString> accounts;
    for (const StatementAccount& a : statement.accounts) {
        if (!ourAccounts.contains(a.account))
            foreign << (a.account.isEmpty() ? QStringLiteral("(счет не указан)") : a.account);
        accounts.insert(a.account);
    }
    if (!foreign.isEmpty()) {
        result.refusal = QStringLiteral("ВЫПИСКА ПО СЧЕТУ %1, КОТОРОГО НЕТ СРЕДИ СЧЕТОВ НАЛОГОПЛАТЕЛЬЩИКОВ "
                                        "(СПРАВОЧНИК «БАНКОВСКИЕ СЧЕТА»). ВЫПИСКА НЕ ЗАГРУЖЕНА.")
                             .arg(foreign.join(QStringLiteral(", ")));
        return result;
    }

    store.transaction([&] {
        // The orders of the statement's accounts, read inside the transaction that writes them.
        QList<Order> orders;
        for (const QString& account : accounts)
            for (const int key : ourAccounts.value(account))
                for (const Record& r : store.walk(j::table, j::id_rasschet, key))
                    orders.append({r, r.integer(j::id_journal), r.date(j::data_plat),
                                   r.kopecks(j::summa_plat), account});

        QSet<qint64> taken;      // the orders a document matched
        QSet<qint64> debitedNow; // those whose date is written now
        QHash<QString, qint64> matchedSum;
        for (const StatementDocument& d : statement.documents) {
            const QString payer = payerAccount(d);
            if (d.kind != QString::fromUtf8(kStatementOrderKind) || !accounts.contains(payer)) {
                const QString what = d.kind != QString::fromUtf8(kStatementOrderKind)
                                         ? QStringLiteral("«%1»").arg(d.kind)
                                         : QStringLiteral("поступление на счет %1")
                                               .arg(d.value(QStringLiteral("ПолучательСчет")));
                result.otherDocuments << what + QLatin1Char(' ') + documentText(d);
                continue;
            }
            bool numberOk = false;
            const int number = d.value(QStringLiteral("Номер")).toInt(&numberOk);
            const QDate date = statementDate(d.value(QStringLiteral("Дата")));
            const qint64 kopecks = statementAmount(d.value(QStringLiteral("Сумма"))).value_or(-1);

            const Order* full = nullptr;
            const Order* best = nullptr;
            int bestKeys = 0;
            for (const Order& o : orders) {
                const bool n = numberOk && o.number == number;
                const bool keys[] = {n, o.date == date, o.kopecks == kopecks, o.account == payer};
                const int agree = int(keys[0]) + int(keys[1]) + int(keys[2]) + int(keys[3]);
                if (agree == 4 && (!full || taken.contains(full->record.rowid()))) {
                    full = &o;
                } else if (agree < 4 && agree > bestKeys && (agree == 3 || (keys[0] && keys[3]))) {
                    best = &o;
                    bestKeys = agree;
                }
            }
            if (full) {
                StatementMatch m;
                m.rowid = full->record.rowid();
                m.rowVersion = full->record.rowVersion();
                m.number = full->number;
                m.orderDate = full->date;
                m.kopecks = full->kopecks;
                m.account = full->account;
                m.debited = statementDate(d.value(QStringLiteral("ДатаСписано")));
                m.stored = full->record.date(j::data_spis);
                if (taken.contains(m.rowid))
                    m.outcome = StatementMatch::Outcome::Twice;
                else if (!m.debited.isValid())
                    m.outcome = StatementMatch::Outcome::NoDate;
                else if (m.stored == m.debited)
                    m.outcome = StatementMatch::Outcome::Same;
                else if (m.stored.isValid())
                    m.outcome = StatementMatch::Outcome::Different;
                else
                    m.outcome = StatementMatch::Outcome::Set;
                if (m.outcome != StatementMatch::Outcome::Twice)
                    taken.insert(m.rowid);
                if (m.outcome == StatementMatch::Outcome::Set)
                    debitedNow.insert(m.rowid);
                // The statement's debits against the orders it debited.
                if (m.outcome != StatementMatch::Outcome::Twice &&
                    m.outcome != StatementMatch::Outcome::NoDate)
                    matchedSum[m.account] += m.kopecks;
                result.matched << m;
                continue;
            }
            // Three keys of four, or the number and the account: told with what
            // differs. Two keys else (a day's or an amount's orders) name no order.
            if (best) {
                StatementNearMatch near;
                near.number = best->number;
                near.orderDate = best->date;
                near.documentText = documentText(d);
                if (best->number != number)
                    near.differs << QStringLiteral("номер: в выписке %1, в журнале %2")
                                        .arg(d.value(QStringLiteral("Номер")))
                                        .arg(best->number);
                if (best->date != date)
                    near.differs << QStringLiteral("дата: в выписке %1, в журнале %2")
                                        .arg(d.value(QStringLiteral("Дата")), dateText(best->date));
                if (best->kopecks != kopecks)
                    near.differs << QStringLiteral("сумма: в выписке %1, в журнале %2")
                                        .arg(d.value(QStringLiteral("Сумма")), amountText(best->kopecks));
                if (best->account != payer)
                    near.differs << QStringLiteral("счет плательщика: в выписке %1, в журнале %2")
                                        .arg(payer, best->account);
                result.near << near;
                continue;
            }
            result.unmatchedDocuments << documentText(d);
        }

        for (const StatementMatch& m : result.matched) {
            if (m.outcome != StatementMatch::Outcome::Set)
                continue;
            const Values values{{j::data_spis, m.debited}};
            if (m.rowVersion >= 0)
                store.update(j::table, m.rowid, values, m.rowVersion);
            else
                store.update(j::table, m.rowid, values);
        }

        // What stays open: the period's orders of each account with no debit date.
        for (const StatementAccount& a : statement.accounts) {
            for (const Order& o : orders) {
                if (o.account != a.account || debitedNow.contains(o.record.rowid()) ||
                    o.record.date(j::data_spis).isValid() || !o.date.isValid() ||
                    (a.from.isValid() && o.date < a.from) || (a.to.isValid() && o.date > a.to))
                    continue;
                result.ordersWithoutDebit
                    << orderText(o.number, o.date, o.kopecks) + QStringLiteral(", счет %1").arg(o.account);
            }
            QString line =
                QStringLiteral("Счет %1 за %2 - %3: ").arg(a.account, dateText(a.from), dateText(a.to));
            line += a.debited ? QStringLiteral("всего списано по выписке %1").arg(amountText(*a.debited))
                              : QStringLiteral("итог списаний (ВсегоСписано) в выписке не указан");
            const qint64 sum = matchedSum.value(a.account);
            line += QStringLiteral(", сопоставленные поручения журнала на %1").arg(amountText(sum));
            if (a.debited && *a.debited != sum)
                line += QStringLiteral(", разница %1").arg(amountText(*a.debited - sum));
            else if (a.debited)
                line += QStringLiteral(", совпадает");
            result.totals << line;
        }
    });
    return result;
}

QString statementReport(const StatementImport& r) {
    if (!r.refusal.isEmpty())
        return r.refusal;
    QStringList set, same, different, noDate, twice;
    for (const StatementMatch& m : r.matched) {
        const QString order = orderText(m.number, m.orderDate, m.kopecks);
        switch (m.outcome) {
        case StatementMatch::Outcome::Set:
            set << order + QStringLiteral(": списано %1").arg(dateText(m.debited));
            break;
        case StatementMatch::Outcome::Same:
            same << order + QStringLiteral(": списано %1").arg(dateText(m.debited));
            break;
        case StatementMatch::Outcome::Different:
            different << order +
                             QStringLiteral(": в журнале списано %1, в выписке %2 - оставлена дата журнала")
                                 .arg(dateText(m.stored), dateText(m.debited));
            break;
        case StatementMatch::Outcome::NoDate:
            noDate << order;
            break;
        case StatementMatch::Outcome::Twice:
            twice << order;
            break;
        }
    }
    QString text;
    if (r.written() > 0)
        text = QStringLiteral("Выписка загружена. Отмечено списанными платежных поручений: %1.\n")
                   .arg(r.written());
    else if (!same.isEmpty() && different.isEmpty())
        text = QStringLiteral("Эта выписка уже загружена: даты списания не изменены.\n");
    else
        text = QStringLiteral("Даты списания не изменены.\n");
    text += listed(QStringLiteral("Сопоставлены и отмечены списанными:"), set);
    text += listed(QStringLiteral("Уже отмечены списанными этой датой:"), same);
    text += listed(QStringLiteral("Уже отмечены списанными другой датой (не изменены):"), different);
    text += listed(QStringLiteral("Сопоставлены, но в выписке нет даты списания (ДатаСписано):"), noDate);
    text += listed(QStringLiteral("Повторные документы того же поручения (пропущены):"), twice);
    QStringList near;
    for (const StatementNearMatch& n : r.near)
        near << QStringLiteral("документ %1 похож на поручение N %2 от %3, но отличается: %4")
                    .arg(n.documentText)
                    .arg(n.number)
                    .arg(dateText(n.orderDate), n.differs.join(QStringLiteral("; ")));
    text += listed(QStringLiteral("Совпадают не все реквизиты (дата списания не записана):"), near);
    text += listed(QStringLiteral("Документы выписки без поручения в журнале:"), r.unmatchedDocuments);
    text += listed(QStringLiteral("Поручения периода выписки без даты списания:"), r.ordersWithoutDebit);
    text += listed(QStringLiteral("Прочие документы выписки (не списания по поручениям):"), r.otherDocuments);
    text += listed(QStringLiteral("Итоги:"), r.totals);
    text += listed(QStringLiteral("Поврежденные места файла (пропущены):"), r.damaged);
    if (!r.unknownKeys.isEmpty())
        text += QStringLiteral("\nНеизвестные ключи (прочитаны, на сопоставление не влияют): %1\n")
                    .arg(r.unknownKeys.join(QStringLiteral(", ")));
    return text.trimmed();
}

void loadBankStatement(CommandContext& ctx) {
    OpenDialogOptions options;
    options.caption = QStringLiteral("Загрузить выписку банка");
    options.filter = QStringLiteral("Файлы обмена с банком (*.txt);;Все файлы (*)");
    const std::optional<QString> path = ctx.port.openDialog(options);
    if (!path || path->isEmpty())
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл %1: %2.")
                        .arg(QDir::toNativeSeparators(*path), file.errorString()));
    const QByteArray bytes = file.readAll();
    QString error;
    const std::optional<BankStatement> statement = readBankStatement(bytes, &error);
    if (!statement) {
        ctx.port.message(
            QStringLiteral("ВЫПИСКА НЕ ЗАГРУЖЕНА: %1\nФайл: %2").arg(error, QDir::toNativeSeparators(*path)),
            MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
        return;
    }
    StatementImport result;
    try {
        result = importBankStatement(ctx.store, *statement);
    } catch (const RecordChangedError&) {
        ctx.port.message(
            QStringLiteral("ВЫПИСКА НЕ ЗАГРУЖЕНА: ПОКА ОНА ЧИТАЛАСЬ, ДРУГОЙ ПОЛЬЗОВАТЕЛЬ ИЗМЕНИЛ "
                           "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ ЕЕ СЧЕТА. НИЧЕГО НЕ ЗАПИСАНО; ЗАГРУЗИТЕ ВЫПИСКУ "
                           "ЕЩЕ РАЗ."),
            MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
        return;
    }
    const bool refused = !result.refusal.isEmpty();
    ctx.port.message(statementReport(result), refused ? MsgIcon::Warning : MsgIcon::Information,
                     refused ? MsgButton::Yes : MsgButton::Ok, refused ? MsgButton::Yes : MsgButton::Ok);
}

} // namespace tarvena
