#include "payments/payment_commands.h"

#include "core/error.h"
#include "core/formats.h"
#include "core/identification.h"
#include "data/books.h"
#include "data/browse_cursor.h"
#include "data/record_errors.h"
#include "data/schema_names.h"
#include "data/settings.h"
#include "data/store.h"
#include "payments/identification_dialog.h"
#include "payments/payment_order_dialog.h"
#include "payments/payment_state.h"
#include "platform/system.h"
#include "ui/command_context.h"
#include "ui/save_retry.h"
#include "ui/user_port.h"

#include "ui_payment_order_dialog.h"

#include <algorithm>
#include <optional>

namespace tarvena {

namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

const QString kSeparator = QStringLiteral(" | ");

// One item of a pick list: the key behind it, its text and its default mark.
struct PickItem {
    int id = 0;
    QString text;
    bool marked = false;
};

bool isMarked(const Record& row, const db::Column& mark) {
    return row.trimmed(mark) == QLatin1String("*");
}

// Fills the list and its parallel id list. Without a key the last marked item
// is preset (the first when none is marked); with one, the item of that key
// (the first when none has it).
void fillPickList(QComboBox* list, QList<int>& ids, const QList<PickItem>& items, std::optional<int> key) {
    list->clear();
    ids.clear();
    int preset = 0;
    for (int i = 0; i < items.size(); ++i) {
        list->addItem(items.at(i).text);
        ids.append(items.at(i).id);
        if (key ? items.at(i).id == *key : items.at(i).marked)
            preset = i;
    }
    list->setCurrentIndex(items.isEmpty() ? -1 : preset);
}

QList<PickItem> vidPlatItems(const Store& store) {
    QList<PickItem> items;
    for (const Record& row : store.walk(db::vidplat::table))
        items.append({row.integer(db::vidplat::id_vidplat), row.text(db::vidplat::name_vidplat),
                      isMarked(row, db::vidplat::mark)});
    return items;
}

QList<PickItem> vidOperItems(const Store& store) {
    QList<PickItem> items;
    for (const Record& row : store.walk(db::vid_oper::table))
        items.append({row.integer(db::vid_oper::id_vid),
                      row.text(db::vid_oper::cod_vid_oper) + kSeparator + row.text(db::vid_oper::vid_oper),
                      isMarked(row, db::vid_oper::mark)});
    return items;
}

QList<PickItem> ocherItems(const Store& store) {
    QList<PickItem> items;
    for (const Record& row : store.walk(db::ocher_pl::table))
        items.append(
            {row.integer(db::ocher_pl::id_ocher),
             row.text(db::ocher_pl::cod_ocher_pl) + kSeparator + row.text(db::ocher_pl::name_ocher).left(20),
             isMarked(row, db::ocher_pl::mark)});
    return items;
}

QList<PickItem> poluchItems(const Store& store) {
    QList<PickItem> items;
    for (const Record& row : store.walk(db::poluch::table)) {
        const std::optional<Record> bank =
            store.find(db::bank_poluch::table, db::bank_poluch::id_bank, row.integer(db::poluch::id_bank));
        const QString bankName = bank ? bank->text(db::bank_poluch::name_bank).left(20) : QString();
        items.append({row.integer(db::poluch::id_poluch),
                      row.text(db::poluch::name_poluch) + kSeparator + bankName + QStringLiteral("  | ") +
                          row.text(db::poluch::schet_poluch),
                      isMarked(row, db::poluch::mark)});
    }
    return items;
}

QList<PickItem> taxPayerItems(const Store& store) {
    QList<PickItem> items;
    for (const Record& row : store.walk(db::taxpayer::table))
        items.append({row.integer(db::taxpayer::id_taxpayer),
                      row.text(db::taxpayer::name) + kSeparator + row.text(db::taxpayer::inn),
                      isMarked(row, db::taxpayer::mark)});
    return items;
}

QList<PickItem> rasschetItems(const Store& store, int idTaxPayer) {
    QList<PickItem> items;
    for (const Record& row : store.walk(db::rasschet::table, db::rasschet::id_taxpayer, idTaxPayer)) {
        const std::optional<Record> bank =
            store.find(db::bank::table, db::bank::id_bank, row.integer(db::rasschet::id_bank));
        items.append({row.integer(db::rasschet::id_rasschet),
                      row.text(db::rasschet::n_schet) + kSeparator +
                          (bank ? bank->text(db::bank::name_bank) : QString()),
                      isMarked(row, db::rasschet::mark)});
    }
    return items;
}

int chosenId(const QComboBox* list, const QList<int>& ids) {
    return ids.value(list->currentIndex(), 0);
}

// The preset taxpayer's type, accounts and the dependent fields of the order.
void fillTaxPayerPart(CommandContext& ctx, PaymentOrderState& state, TfrmPlatej& dialog,
                      std::optional<int> accountKey) {
    Ui::TfrmPlatej& ui = dialog.ui();
    const int idTaxPayer = chosenId(ui.cmbTaxPayer, state.IdTaxPayerList);
    const std::optional<Record> taxPayer =
        ctx.store.find(db::taxpayer::table, db::taxpayer::id_taxpayer, idTaxPayer);
    state.TaxPayerIsPerson = !(taxPayer && taxPayer->integer(db::taxpayer::type_taxpayer) == 0);
    fillPickList(ui.cmbRasschet, state.IdRasschetList, rasschetItems(ctx.store, idTaxPayer), accountKey);
    ui.edtInn->setText(taxPayer ? taxPayer->trimmed(db::taxpayer::inn) : QString());
}

IdentificationValues currentValues(const PaymentOrderState& s) {
    return {s.CurKbk,       s.CurOkato,        s.CurOsnPlat, s.CurNalPeriod,
            s.CurNDocument, s.CurDataDocument, s.CurVidPlat};
}

qint64 amountOf(TfrmPlatej& dialog) {
    const std::optional<qint64> kopecks = kopecksFromText(dialog.ui().edtSumma->maskedText());
    if (!kopecks)
        throw Error(u("НЕВЕРНАЯ СУММА ПЛАТЕЖНОГО ПОРУЧЕНИЯ: ") +
                    dialog.ui().edtSumma->maskedText().trimmed());
    return *kopecks;
}

// A document date is stored only when it is a real date.
QVariant documentDate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("0"))
        return {};
    const QDate date = dateFromText(trimmed);
    return date.isValid() ? QVariant(date) : QVariant();
}

// The columns both Add and Edit write from the dialog, before the identification.
Values orderValues(const PaymentOrderState& s, TfrmPlatej& dialog, bool adding, FillingRules rules) {
    Ui::TfrmPlatej& ui = dialog.ui();
    Values values = {
        {db::journal_platej::id_taxpayer, chosenId(ui.cmbTaxPayer, s.IdTaxPayerList)},
        {db::journal_platej::id_rasschet, chosenId(ui.cmbRasschet, s.IdRasschetList)},
        {db::journal_platej::id_poluch, chosenId(ui.cmbPoluch, s.IdPoluchList)},
        {db::journal_platej::id_vid, chosenId(ui.cmbVid_Oper, s.IdVidOperList)},
    };
    if (!ui.cmbOcher_plat->currentText().isEmpty())
        values.append({db::journal_platej::id_ocher, chosenId(ui.cmbOcher_plat, s.IdOcherList)});
    else if (adding)
        values.append({db::journal_platej::id_ocher, 0});
    values.append({db::journal_platej::id_vidplat, chosenId(ui.cmbVidPlat, s.IdVidPlatList)});
    values.append({db::journal_platej::id_nalog, s.CurIdNalog});
    values.append({db::journal_platej::data_plat, ui.edtDate->date()});
    values.append({db::journal_platej::summa_plat, amountOf(dialog)});
    values.append({db::journal_platej::osnplat, s.CurOsnPlat});
    values.append({db::journal_platej::nalperiod, s.CurNalPeriod});
    values.append({db::journal_platej::ndocument, s.CurNDocument});
    const QVariant date = documentDate(s.CurDataDocument);
    if (!adding || date.isValid())
        values.append({db::journal_platej::datadocument, date});
    values.append({db::journal_platej::vidplat, s.CurVidPlat});
    values.append({db::journal_platej::nazn_plat, s.CurNaznPlat});
    // Field 22 under today's rules: the УИН, or "0" when the payment has none.
    // Under the program's own rules the column keeps what it holds.
    if (rules == FillingRules::Current)
        values.append(
            {db::journal_platej::kod, s.CurKod.trimmed().isEmpty() ? QStringLiteral("0") : s.CurKod});
    return values;
}

// The last guard before a row is written: an order never goes out with
// another taxpayer's tax, whatever path its identification took.
void requireOwnTax(const Store& store, const PaymentOrderState& s, TfrmPlatej& dialog) {
    if (!TfrmPlatej::taxOfTaxpayer(store, s.CurIdNalog, chosenId(dialog.ui().cmbTaxPayer, s.IdTaxPayerList)))
        throw Error(u("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ НЕ СОХРАНЕНО: НАЛОГ НЕ ОТНОСИТСЯ К ВЫБРАННОМУ "
                      "НАЛОГОПЛАТЕЛЬЩИКУ. ВЫБЕРИТЕ НАЛОГ В ИНФОРМАЦИИ, ИДЕНТИФИЦИРУЮЩЕЙ ПЛАТЕЖ."));
}

// The start of every write of an order: the journal locked against a
// deletion of the records the order refers to, those records checked to be
// still there (another user may have deleted one while the dialog was open),
// then the last guard of the tax. Inside the writing transaction.
void requireReferences(Store& store, const PaymentOrderState& s, TfrmPlatej& dialog, const Values& values) {
    namespace j = db::journal_platej;
    store.lockTables({j::table}, Store::TableLock::Referring);
    Ui::TfrmPlatej& ui = dialog.ui();
    const QHash<QString, QComboBox*> lists{{j::id_taxpayer, ui.cmbTaxPayer}, {j::id_rasschet, ui.cmbRasschet},
                                           {j::id_poluch, ui.cmbPoluch},     {j::id_vid, ui.cmbVid_Oper},
                                           {j::id_ocher, ui.cmbOcher_plat},  {j::id_vidplat, ui.cmbVidPlat}};
    requireReferredRecords(store, j::table, values, [&](const QString& column) {
        if (column == j::id_nalog.view())
            return s.CurKbk.trimmed();
        const QComboBox* list = lists.value(column);
        return list ? list->currentText() : QString();
    });
    requireOwnTax(store, s, dialog);
}

void appendStatusValues(Values& values, const PaymentOrderState& s, TfrmPlatej& dialog) {
    const QString status = dialog.ui().cmbstatus->currentText();
    values.append({db::journal_platej::kbk, s.CurKbk});
    values.append({db::journal_platej::okato, s.CurOkato});
    values.append({db::journal_platej::status, statusCode(status)});
    values.append({db::journal_platej::dop_nazv, statusAddition(status)});
}

// What the order dialog runs to show a recipient just added to the book.
std::function<void(int)> recipientRefill(const Store& store, PaymentOrderState& state, TfrmPlatej& dialog) {
    return [&store, &state, &dialog](int idPoluch) {
        fillPickList(dialog.ui().cmbPoluch, state.IdPoluchList, poluchItems(store), idPoluch);
        dialog.fillRecipient();
    };
}

// Numbers follow the computer clock's year, not the working date.
QString numberYear(const CommandContext& ctx) {
    return dateText(ctx.clock.today()).mid(6, 4);
}

// On a shared database the number shown when the dialog opened is a proposal:
// the number is issued by the save itself.
void markNumberProposed(const CommandContext& ctx, TfrmPlatej& dialog) {
    if (ctx.store.engine() == Store::Engine::PostgreSQL)
        dialog.showNumberAsProposed();
}

// After the save: the journal stands on the new order, and the bookkeeper
// hears of a number other than the one the dialog showed.
void tellIssuedNumber(CommandContext& ctx, const Store::IssuedOrder& issued, int proposed) {
    if (ctx.updateRecordActions)
        ctx.updateRecordActions();
    ctx.cursors.journal().locateRowid(issued.rowid);
    if (issued.number == proposed)
        return;
    const QString text =
        issued.number > proposed
            ? QStringLiteral("Платежному поручению присвоен номер %1: номер %2 тем временем получило другое "
                             "платежное поручение.")
            : QStringLiteral("Платежному поручению присвоен номер %1, а не %2: счетчик номеров тем временем "
                             "изменён.");
    ctx.port.message(text.arg(issued.number).arg(proposed), MsgIcon::Information, MsgButton::Ok,
                     MsgButton::Ok);
}

} // namespace

void addPaymentOrder(CommandContext& ctx, PaymentOrderState& state) {
    state.TaxPayerIsPerson = true;
    state.EditingPlatej = false;

    const QString year = numberYear(ctx);
    // A year's first order is number 1: a bank refuses an order numbered 0.
    const int number = std::max(1, ctx.store.yearCounter(year));

    // The books an order draws on must have rows.
    const QString refusal = addRefusal(ctx.store, book(BookId::Journal));
    if (!refusal.isEmpty()) {
        ctx.port.message(refusal, MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
        return;
    }

    TfrmPlatej dialog(ctx.store, ctx.port, ctx.clock, ctx.workDate, state, ctx.parent);
    dialog.setPrintable(ctx.printable);
    Ui::TfrmPlatej& ui = dialog.ui();
    ui.cmbstatus->setCurrentIndex(0);
    fillPickList(ui.cmbVidPlat, state.IdVidPlatList, vidPlatItems(ctx.store), std::nullopt);
    fillPickList(ui.cmbVid_Oper, state.IdVidOperList, vidOperItems(ctx.store), std::nullopt);
    fillPickList(ui.cmbOcher_plat, state.IdOcherList, ocherItems(ctx.store), std::nullopt);
    fillPickList(ui.cmbPoluch, state.IdPoluchList, poluchItems(ctx.store), std::nullopt);
    fillPickList(ui.cmbTaxPayer, state.IdTaxPayerList, taxPayerItems(ctx.store), std::nullopt);
    fillTaxPayerPart(ctx, state, dialog, std::nullopt);

    // A blank identification; CurIdNalog keeps its value.
    state.CurKbk = ctx.store.blank(db::nalog::table, db::nalog::kbk);
    state.CurOkato = ctx.store.blank(db::nalog::table, db::nalog::okato);
    state.CurOsnPlat = ctx.store.blank(db::journal_platej::table, db::journal_platej::osnplat);
    state.CurNalPeriod = ctx.store.blank(db::journal_platej::table, db::journal_platej::nalperiod);
    state.CurNDocument = ctx.store.blank(db::journal_platej::table, db::journal_platej::ndocument);
    state.CurVidPlat = ctx.store.blank(db::journal_platej::table, db::journal_platej::vidplat);
    state.CurDataDocument.clear();
    state.CurKod.clear();
    state.CurNaznPlat = QString(5, QLatin1Char(' ')) +
                        ctx.store.blank(db::journal_platej::table, db::journal_platej::nazn_plat);
    state.NaznPlatEntered = false;
    state.keepForCancel(QString());

    ui.EdtNazn_plat->setText(identificationLineForAdd(currentValues(state)));
    dialog.fillPayerBank();
    dialog.fillRecipient();
    dialog.refillRecipients = recipientRefill(ctx.store, state, dialog);
    ui.edtNumber->setMaskedText(QString::number(number));
    markNumberProposed(ctx, dialog);
    ui.edtDate->setDate(ctx.workDate);

    Store::IssuedOrder issued;
    if (!saveUntilDone(
            ctx.port, [&] { return ctx.port.runDialog(dialog) == QDialog::Accepted; },
            [&] {
                Values values = orderValues(state, dialog, true, fillingRules(ctx.store));
                appendStatusValues(values, state, dialog);
                ctx.store.transaction([&] {
                    requireReferences(ctx.store, state, dialog, values);
                    issued = ctx.store.insertJournalNext(year, values);
                });
            }))
        return;
    tellIssuedNumber(ctx, issued, number);
}

namespace {

// The journal's current order as stored now, with its version: what the
// dialog shows is what an Edit's save names as read, so that another user's
// save meanwhile is not overwritten unseen. nullopt with no current order (an
// empty journal) or when it is gone.
std::optional<Record> currentStoredOrder(CommandContext& ctx) {
    const std::optional<Record> found = ctx.cursors.journal().current();
    if (!found)
        return std::nullopt;
    return ctx.store.findRow(db::journal_platej::table, found->rowid());
}

// The dialog's pick lists, status and the payer's part on the order's choices.
void fillOrderChoices(CommandContext& ctx, PaymentOrderState& state, TfrmPlatej& dialog,
                      const Record& shown) {
    Ui::TfrmPlatej& ui = dialog.ui();
    fillPickList(ui.cmbVidPlat, state.IdVidPlatList, vidPlatItems(ctx.store),
                 shown.integer(db::journal_platej::id_vidplat));
    int status = -1;
    const QString storedStatus = shown.text(db::journal_platej::status);
    for (int i = 0; i < ui.cmbstatus->count(); ++i)
        if (statusCode(ui.cmbstatus->itemText(i)) == storedStatus)
            status = i;
    ui.cmbstatus->setCurrentIndex(status);
    if (status < 0)
        ui.cmbstatus->setEditText(QString());
    fillPickList(ui.cmbVid_Oper, state.IdVidOperList, vidOperItems(ctx.store),
                 shown.integer(db::journal_platej::id_vid));
    fillPickList(ui.cmbOcher_plat, state.IdOcherList, ocherItems(ctx.store),
                 shown.integer(db::journal_platej::id_ocher));
    fillPickList(ui.cmbPoluch, state.IdPoluchList, poluchItems(ctx.store),
                 shown.integer(db::journal_platej::id_poluch));
    fillPickList(ui.cmbTaxPayer, state.IdTaxPayerList, taxPayerItems(ctx.store),
                 shown.integer(db::journal_platej::id_taxpayer));
    fillTaxPayerPart(ctx, state, dialog, shown.integer(db::journal_platej::id_rasschet));
}

// The order's identification as the dialog's line shows it: the tax's КБК and
// ОКАТО (the single tax payment's as stored), the period given, the УИН.
void fillOrderIdentification(CommandContext& ctx, PaymentOrderState& state, TfrmPlatej& dialog,
                             const Record& shown, const QString& period, bool copying, FillingRules rules) {
    Ui::TfrmPlatej& ui = dialog.ui();
    state.CurOsnPlat = shown.text(db::journal_platej::osnplat);
    state.CurNalPeriod = period;
    state.CurNDocument = shown.text(db::journal_platej::ndocument);
    state.CurNaznPlat = shown.text(db::journal_platej::nazn_plat);
    state.CurVidPlat = shown.text(db::journal_platej::vidplat);
    const std::optional<Record> tax =
        ctx.store.find(db::nalog::table, db::nalog::id_nalog, shown.integer(db::journal_platej::id_nalog));
    state.CurKbk = tax ? tax->trimmed(db::nalog::kbk) : QString();
    // The single tax payment's КБК is no tax's: it stays as stored.
    if (isEnpKbk(shown.text(db::journal_platej::kbk)))
        state.CurKbk = shown.trimmed(db::journal_platej::kbk);
    state.CurKod = shown.trimmed(db::journal_platej::kod);
    // A УИН identifies one accrual: a copy pays another one, under today's
    // rules with "0" unless the bookkeeper types its УИН. Under the
    // program's own rules field 22 is neither written nor printed.
    if (copying && rules == FillingRules::Current && !state.CurKod.isEmpty() &&
        state.CurKod != QLatin1String("0")) {
        dialog.showKodNotCopied(state.CurKod);
        state.CurKod = QStringLiteral("0");
    }
    dialog.RefreshNaznLine();
    state.CurOkato = tax ? tax->trimmed(db::nalog::okato) : QString();
    // The single tax payment stores "0" for the ОКАТО, not its tax's: the line shows what is stored.
    if (isEnpKbk(state.CurKbk))
        state.CurOkato = shown.trimmed(db::journal_platej::okato);
    if (!state.TaxPayerIsPerson)
        ui.edtKpp->setText(tax ? tax->trimmed(db::nalog::kpp) : QString());
    const QString documentText = shown.text(db::journal_platej::datadocument);
    state.CurDataDocument = documentText.trimmed().isEmpty() ? QStringLiteral("0") : documentText;
    ui.EdtNazn_plat->setText(identificationLineForEdit(currentValues(state)));
}

// The identification as it is saved when the identification dialog is not confirmed.
void keepStoredIdentification(PaymentOrderState& state, const QString& kpp, const Record& shown,
                              const QString& period) {
    state.CurIdNalog = shown.integer(db::journal_platej::id_nalog);
    state.CurOkato = shown.text(db::journal_platej::okato);
    state.CurOsnPlat = shown.text(db::journal_platej::osnplat);
    state.CurNalPeriod = period;
    state.CurNDocument = shown.text(db::journal_platej::ndocument);
    state.CurDataDocument = shown.text(db::journal_platej::datadocument);
    state.CurVidPlat = shown.text(db::journal_platej::vidplat);
    state.keepForCancel(kpp);
}

// Fills the dialog from the order under the rules the dialog opened with; a
// copy shows the number given, the working date and, for a periodic payment,
// the next period.
void fillFromStoredOrder(CommandContext& ctx, PaymentOrderState& state, TfrmPlatej& dialog,
                         const Record& shown, bool copying, int number, FillingRules rules) {
    Ui::TfrmPlatej& ui = dialog.ui();
    QString period = shown.text(db::journal_platej::nalperiod);
    if (copying && basisFamily(shown.text(db::journal_platej::osnplat)) == BasisFamily::Period)
        period = nextTaxPeriod(period);
    fillOrderChoices(ctx, state, dialog, shown);
    fillOrderIdentification(ctx, state, dialog, shown, period, copying, rules);

    dialog.fillPayerBank();
    dialog.fillRecipient();
    dialog.refillRecipients = recipientRefill(ctx.store, state, dialog);
    ui.edtNumber->setMaskedText(
        QString::number(copying ? number : shown.integer(db::journal_platej::id_journal)));
    if (copying)
        markNumberProposed(ctx, dialog);
    ui.edtDate->setDate(copying ? ctx.workDate : shown.date(db::journal_platej::data_plat));
    // The bank's debit date, read-only: only a statement's loading sets it, and a copy is not debited.
    ui.edtDataSpis->setText(copying ? QString() : shown.text(db::journal_platej::data_spis));
    ui.edtSumma->setMaskedText(shown.trimmed(db::journal_platej::summa_plat));
    dialog.edtSummaEnter();

    keepStoredIdentification(state, ui.edtKpp->text(), shown, period);
}

// What another user's write did to the order an Edit read, for the save's
// question: deleted, or changed in the columns the save writes. takeStored
// makes the stored row the one read; reload fills the dialog from it.
SaveConflict editConflict(const Store& store, const Error& e, Record& order, const QStringList& written,
                          const std::function<void()>& reload) {
    SaveConflict conflict;
    if (const auto* gone = dynamic_cast<const RecordGoneError*>(&e);
        gone && gone->table() == db::journal_platej::table.view() && gone->rowid() == order.rowid()) {
        conflict.kind = SaveConflict::Kind::Deleted;
    } else if (const auto* changed = dynamic_cast<const RecordChangedError*>(&e);
               changed && changed->table() == db::journal_platej::table.view() &&
               changed->stored().rowid() == order.rowid()) {
        conflict.kind = SaveConflict::Kind::Changed;
        const Record now = changed->stored();
        for (const FieldText& field : changedFields(store, db::journal_platej::table, written, order, now))
            conflict.changes << field.title + QStringLiteral(": «") + field.text + QStringLiteral("»");
        conflict.takeStored = [&order, now] { order = now; };
        conflict.reloadDialog = reload;
    }
    return conflict;
}

// Saves the dialog's order: an Edit over the row where it was read (wherever
// the browse window stands now), naming the version read; a copy as a new
// order with the year's next number. written gets the columns written.
void saveStoredOrder(CommandContext& ctx, PaymentOrderState& state, TfrmPlatej& dialog, bool copying,
                     const QString& year, const Record& order, QStringList& written,
                     Store::IssuedOrder& issued) {
    // Refreshed first, so that a document number stored as blanks is written as "0".
    dialog.RefreshNaznLine();
    Values values = orderValues(state, dialog, copying, fillingRules(ctx.store));
    appendStatusValues(values, state, dialog);
    written.clear();
    for (const auto& pair : values)
        written << pair.first;
    ctx.store.transaction([&] {
        requireReferences(ctx.store, state, dialog, values);
        if (copying)
            issued = ctx.store.insertJournalNext(year, values);
        else
            ctx.store.update(db::journal_platej::table, order.rowid(), values, order.rowVersion());
    });
}

// Edit opens the journal's current order to change it; a copy opens it as a
// new order with the next number, the working date and its period one on,
// stored only when the dialog is confirmed.
void openStoredOrder(CommandContext& ctx, PaymentOrderState& state, bool copying) {
    const std::optional<Record> stored = currentStoredOrder(ctx);
    if (!stored)
        return;
    Record order = *stored;
    state.EditingPlatej = true;
    const QString year = numberYear(ctx);
    const int number = copying ? std::max(1, ctx.store.yearCounter(year)) : 0;
    if (copying)
        state.NaznPlatEntered = false;

    const FillingRules rules = fillingRules(ctx.store);
    TfrmPlatej dialog(ctx.store, ctx.port, ctx.clock, ctx.workDate, state, ctx.parent);
    dialog.setPrintable(ctx.printable);
    // Filled again from the stored order when another user's save came in
    // between and the bookkeeper reloads.
    const auto fill = [&] { fillFromStoredOrder(ctx, state, dialog, order, copying, number, rules); };
    fill();

    Store::IssuedOrder issued;
    QStringList written;      // the columns the last save wrote
    bool othersWrote = false; // another user wrote the row meanwhile
    const bool saved = saveUntilDone(
        ctx.port, [&] { return ctx.port.runDialog(dialog) == QDialog::Accepted; },
        [&] { saveStoredOrder(ctx, state, dialog, copying, year, order, written, issued); },
        [&](const Error& e) {
            // A copy writes a new row: no other user's write is in its way.
            if (copying)
                return SaveConflict{};
            SaveConflict conflict = editConflict(ctx.store, e, order, written, fill);
            othersWrote = othersWrote || conflict.kind != SaveConflict::Kind::None;
            return conflict;
        });
    // The browse window shows the other user's write too, its current row kept
    // where the record is still there.
    if (othersWrote)
        ctx.cursors.journal().requery();
    if (saved && copying)
        tellIssuedNumber(ctx, issued, number);
}

} // namespace

void editPaymentOrder(CommandContext& ctx, PaymentOrderState& state) {
    openStoredOrder(ctx, state, false);
}

void copyPaymentOrder(CommandContext& ctx, PaymentOrderState& state) {
    openStoredOrder(ctx, state, true);
}

QString nextTaxPeriod(const QString& period) {
    // "КД.NN.YYYY": the kind, its number within the year, the year.
    const QString p = period.trimmed();
    bool partOk = false, yearOk = false;
    const int part = p.mid(3, 2).toInt(&partOk);
    const int year = p.mid(6, 4).toInt(&yearOk);
    if (p.size() != 10 || p.at(2) != QLatin1Char('.') || p.at(5) != QLatin1Char('.') || !partOk || !yearOk)
        return period;
    const QChar kind = p.at(0);
    int parts = 0;             // periods in a year
    if (kind == QChar(0x041C)) // М: a month
        parts = 12;
    else if (kind == QChar(0x041A)) // К: a quarter
        parts = 4;
    else if (kind == QChar(0x041F)) // П: a half-year
        parts = 2;
    else if (kind == QChar(0x0413)) // Г: the year
        return p.left(6) + QString::number(year + 1);
    if (parts == 0 || part < 1 || part > parts)
        return period;
    const bool nextYear = part == parts;
    return p.left(3) + QString::number(nextYear ? 1 : part + 1).rightJustified(2, QLatin1Char('0')) +
           QLatin1Char('.') + QString::number(nextYear ? year + 1 : year);
}

void deletePaymentOrder(CommandContext& ctx) {
    BrowseCursor& journal = ctx.cursors.journal();
    if (!journal.current())
        return;
    journal.deleteCurrent();
    if (journal.count() == 0 && ctx.setEmptyTableActions)
        ctx.setEmptyTableActions();
}

} // namespace tarvena
