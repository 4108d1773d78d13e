// The single tax payment's recipient, the Treasury: proposed to the order
// once the ЕНП is confirmed, from the books when it is there, otherwise added
// to them only when the bookkeeper agrees.

#include "payments/enp_recipient.h"

#include "core/filling_rules.h"
#include "core/identification.h"
#include "data/books.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "payments/payment_order_dialog.h"
#include "payments/payment_state.h"
#include "ui/user_port.h"

#include "ui_payment_order_dialog.h"

namespace tarvena {

namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// The Treasury's bank among the recipients' banks: its БИК and account.
std::optional<int> findEnpBank(const Store& store) {
    // The walk narrows the banks to the БИК and the trimmed account decides; the first match wins.
    for (const Record& bank : store.walk(db::bank_poluch::table, db::bank_poluch::bik_bank, u(enp::kBankBik)))
        if (bank.trimmed(db::bank_poluch::korschet) == u(enp::kBankAccount))
            return bank.integer(db::bank_poluch::id_bank);
    return std::nullopt;
}

// The Treasury among the recipients: its ИНН and account.
std::optional<int> findEnpRecipient(const Store& store) {
    // Name and КПП are not compared, so a row that differs from the constants only in these is
    // still taken as the Treasury.
    for (const Record& row : store.walk(db::poluch::table, db::poluch::inn_poluch, u(enp::kRecipientInn)))
        if (row.trimmed(db::poluch::schet_poluch) == u(enp::kRecipientAccount))
            return row.integer(db::poluch::id_poluch);
    return std::nullopt;
}

} // namespace

std::optional<int> enpRecipient(Store& store, UserPort& port) {
    if (const std::optional<int> found = findEnpRecipient(store))
        return found;
    // This lookup only words the question, which mentions the bank just when it would have to be
    // added too.
    const std::optional<int> knownBank = findEnpBank(store);
    QString question = u("ПОЛУЧАТЕЛЯ ЕДИНОГО НАЛОГОВОГО ПЛАТЕЖА НЕТ В СПРАВОЧНИКЕ ПОЛУЧАТЕЛЕЙ.\n"
                         "ДОБАВИТЬ ПОЛУЧАТЕЛЯ «%1» (ИНН %2, КПП %3, СЧЕТ %4)")
                           .arg(u(enp::kRecipientName), u(enp::kRecipientInn), u(enp::kRecipientKpp),
                                u(enp::kRecipientAccount));
    if (knownBank)
        question += u("?");
    else
        question += u("\nИ ЕГО БАНК «%1» (БИК %2, СЧЕТ %3) В СПРАВОЧНИК БАНКОВ ПОЛУЧАТЕЛЕЙ?")
                        .arg(u(enp::kBankName), u(enp::kBankBik), u(enp::kBankAccount));
    // Any answer but Yes leaves here, before the transaction starts, so a refusal writes nothing.
    if (port.message(question, MsgIcon::Question, MsgButton::Yes | MsgButton::No, MsgButton::Yes) !=
        MsgButton::Yes)
        return std::nullopt;
    const Book& banks = book(BookId::BankPoluch);
    const Book& recipients = book(BookId::Poluch);
    int recipient = 0;
    store.transaction([&] {
        // The bank found stays until the recipient referring to it is written.
        store.lockTables({db::poluch::table}, Store::TableLock::Referring);
        int bank = 0;
        // Searched again under the lock instead of reusing knownBank: while the question was open,
        // another user may have added the bank, and inserting it then would make a duplicate.
        if (const std::optional<int> found = findEnpBank(store))
            bank = *found;
        else
            bank = store.insertWithNewKey(banks.counter, banks.table, banks.key,
                                          {{db::bank_poluch::name_bank, u(enp::kBankShortName)},
                                           {db::bank_poluch::name_bank_p, u(enp::kBankName)},
                                           {db::bank_poluch::bik_bank, u(enp::kBankBik)},
                                           {db::bank_poluch::korschet, u(enp::kBankAccount)},
                                           {db::bank_poluch::adress_bank, u(enp::kBankAddress)}});
        // Comes after the bank because the row stores the bank's key; the new recipient key leaves
        // the lambda through the captured variable.
        recipient = store.insertWithNewKey(recipients.counter, recipients.table, recipients.key,
                                           {{db::poluch::name_poluch, u(enp::kRecipientName)},
                                            {db::poluch::name_p, u(enp::kRecipientName)},
                                            {db::poluch::inn_poluch, u(enp::kRecipientInn)},
                                            {db::poluch::kpp_poluch, u(enp::kRecipientKpp)},
                                            {db::poluch::schet_poluch, u(enp::kRecipientAccount)},
                                            {db::poluch::id_bank, bank}});
    });
    return recipient;
}

// Sets the payer status first, then the recipient, so the status stays changed even when the
// bookkeeper declines to add the Treasury.
void TfrmPlatej::enpConfirmed() {
    // Entries are matched by the code taken from their text, not by position; when none carries
    // the code, the current choice stays.
    for (int i = 0; i < ui_->cmbstatus->count(); ++i)
        if (statusCode(ui_->cmbstatus->itemText(i)) == u(enp::kStatus)) {
            ui_->cmbstatus->setCurrentIndex(i);
            break;
        }

    const std::optional<int> recipient = enpRecipient(store_, port_);
    if (!recipient)
        return;
    // A recipient just added is not yet in the list loaded for the combo box, so the refill
    // callback receives its key and takes over the rest. Without a callback the code goes on
    // below, where a missing key gives index -1 and the combo box ends up with no selection.
    if (!state_.IdPoluchList.contains(*recipient) && refillRecipients) {
        refillRecipients(*recipient);
        return;
    }
    // The position in IdPoluchList serves as the combo box index, so both must be kept in the same
    // order.
    ui_->cmbPoluch->setCurrentIndex(int(state_.IdPoluchList.indexOf(*recipient)));
    fillRecipient();
}

} // namespace tarvena
