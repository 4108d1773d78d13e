// The button "..." of the order dialog: the identification dialog is created,
// filled and pre-set from the current identification, run, and its result
// taken into the editing state (or, on Cancel, the snapshot put back).

#include "core/amount_text.h"
#include "core/filling_rules.h"
#include "core/identification.h"
#include "data/schema_names.h"
#include "data/settings.h"
#include "data/store.h"
#include "payments/identification_dialog.h"
#include "payments/payment_order_dialog.h"
#include "payments/payment_state.h"
#include "ui/user_port.h"

#include "ui_identification_dialog.h"
#include "ui_payment_order_dialog.h"

namespace tarvena {

namespace {

bool isZeroAmount(const QString& normalized) {
    QString s = normalized;
    s.remove(QLatin1Char(' '));
    return s == QLatin1String("0.00");
}

bool amountTyped(const QString& maskedText) {
    QString s = maskedText;
    s.remove(QLatin1Char(' '));
    return !s.isEmpty() && s != QLatin1String(".");
}

} // namespace

void TfrmPlatej::naznPlatClicked() {
    state_.SkipBasisClick = false;

    // The amount comes first: without it there is nothing to identify.
    const QString amount = ui_->edtSumma->maskedText();
    const bool typed = amountTyped(amount);
    if (typed)
        ui_->edtSumma->setMaskedText(NormalizeSumma(amount));
    if (!typed || isZeroAmount(NormalizeSumma(amount))) {
        port_.message(QString::fromUtf8("ВОЙТИ В РЕЖИМ ВВОДА НАЗНАЧЕНИЯ ПЛАТЕЖА НЕВОЗМОЖНО:\n"
                                        "- ВВЕДИТЕ [СУММУ] ПЛАТЕЖНОГО ПОРУЧЕНИЯ\n"),
                      MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
        return;
    }

    // Lives, hidden, until this dialog is destroyed.
    auto* dialog = new TfrmNaznPlatej(
        store_, port_, clock_, workDate_, state_,
        {[this](const QString& kpp) { ui_->edtKpp->setText(kpp); }, [this] { RefreshNaznLine(); }}, this);
    Ui::TfrmNaznPlatej& id = dialog->ui();
    dialog->setFillingRules(fillingRules(store_));
    dialog->setPrintable(printable_);
    id.cmbNalPerTP->clear();
    id.cmbNalPerZD->clear();

    // The taxes of the chosen taxpayer; the one of the current identification is preselected.
    const int payerIndex = ui_->cmbTaxPayer->currentIndex();
    const bool hasPayer = payerIndex >= 0 && payerIndex < state_.IdTaxPayerList.size();
    const QList<Record> taxes =
        hasPayer ? store_.walk(db::nalog::table, db::nalog::id_taxpayer, state_.IdTaxPayerList.at(payerIndex))
                 : QList<Record>();
    const QString lineBefore = ui_->EdtNazn_plat->text();
    state_.IdNalogList.clear();
    int chosen = 0;
    for (const Record& tax : taxes) {
        state_.IdNalogList.append(tax.integer(db::nalog::id_nalog));
        id.cmbNalog->addItem(tax.text(db::nalog::kbk) + QStringLiteral(" | ") +
                             tax.text(db::nalog::name_nalog) + QStringLiteral(" | ") +
                             tax.text(db::nalog::okato));
        // CurKbk carries the payment type's digit 14, so the tax's КБК is compared as it would read with it.
        const QString kbk = tax.trimmed(db::nalog::kbk);
        const QString curKbk = state_.CurKbk.trimmed();
        const bool sameKbk = curKbk == kbk || curKbk == kbkForPaymentType(kbk, state_.CurVidPlat);
        if (sameKbk && state_.CurOkato.trimmed() == tax.trimmed(db::nalog::okato))
            chosen = id.cmbNalog->count() - 1;
    }
    if (!taxes.isEmpty()) {
        if (state_.CurKbk.trimmed().isEmpty()) {
            const Record& first = taxes.first();
            if (!state_.TaxPayerIsPerson)
                ui_->edtKpp->setText(first.trimmed(db::nalog::kpp));
            state_.CurKbk = first.trimmed(db::nalog::kbk);
            state_.CurOkato = first.trimmed(db::nalog::okato);
            state_.CurIdNalog = first.integer(db::nalog::id_nalog);
        }
        RefreshNaznLine();
    }
    // The single tax payment's КБК is no tax's: the tax shown is the one whose КПП it carries.
    if (isEnpKbk(state_.CurKbk) && state_.IdNalogList.contains(state_.CurIdNalog))
        chosen = int(state_.IdNalogList.indexOf(state_.CurIdNalog));
    id.cmbNalog->setCurrentIndex(id.cmbNalog->count() > 0 ? chosen : -1);

    if (state_.CurOsnPlat.trimmed().isEmpty())
        dialog->presetNew();
    else
        dialog->presetStored();

    state_.SkipBasisClick = false;
    if (port_.runDialog(*dialog) == QDialog::Accepted) {
        RefreshNaznLine();
        // A УИН typed for the copy: the note on the one left behind has done its work.
        if (state_.CurKod.trimmed() != QLatin1String("0"))
            ui_->lblKodNotCopied->hide();
        if (!state_.TaxPayerIsPerson)
            ui_->edtKpp->setText(kppOfTax(state_.CurIdNalog));
        if (!dialog->enpChosen())
            state_.CurOsnPlat = dialog->checkedBasisCode();
        state_.keepForCancel(ui_->edtKpp->text());
        if (dialog->enpChosen())
            enpConfirmed();
    } else {
        // The identification as last confirmed, КБК and КПП included, so that a
        // tax chosen and abandoned cannot mix with the ОКАТО of another.
        ui_->edtKpp->setText(state_.restoreKept());
        // The line was redrawn while the dialog was open; it shows what it showed before.
        ui_->EdtNazn_plat->setText(lineBefore);
    }
}

} // namespace tarvena
