#include "refbooks/reference_dialogs.h"

#include "refbooks/memo_edit.h"

#include "core/formats.h"
#include "ui/field_sizes.h"
#include "ui/masked_edit.h"
#include "ui/requisite_checks.h"
#include "ui/user_port.h"

#include "ui_bank_dialog.h"
#include "ui_bank_poluch_dialog.h"
#include "ui_nalog_dialog.h"
#include "ui_ocher_pl_dialog.h"
#include "ui_poluch_dialog.h"
#include "ui_rasschet_dialog.h"
#include "ui_taxpayer_dialog.h"
#include "ui_vid_oper_dialog.h"
#include "ui_vidplat_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace tarvena {

namespace {

constexpr int memoLength = 160;

QString empty(const QString& field) {
    return QStringLiteral("- [%1] НЕ МОЖЕТ БЫТЬ ПУСТЫМ;").arg(field);
}

// For example, length("ИНН", 10) gives "- [ИНН] ДОЛЖЕН СОСТОЯТЬ ИЗ 10 СИМВОЛОВ;".
QString length(const QString& field, int n) {
    return QStringLiteral("- [%1] ДОЛЖЕН СОСТОЯТЬ ИЗ %2 СИМВОЛОВ;").arg(field).arg(n);
}

// The БИК of the chosen item of a bank pick list; empty when nothing is chosen.
QString chosenBik(const QComboBox* combo, const QStringList& biks) {
    // currentIndex() is -1 without a choice. The upper bound covers a БИК list shorter than the
    // combo, which then also yields an empty string.
    const int index = combo->currentIndex();
    return index >= 0 && index < biks.size() ? biks.at(index) : QString();
}

// Memos show this many lines: a full name of 160 characters fits without scrolling.
constexpr int memoLines = 4;

// A digit field is as wide as its positions (a short code a little wider, to
// be easy to hit), not as wide as the dialog.
void setDigitField(MaskedEdit* edit, int positions) {
    // The mask keeps the exact count while only the width has a minimum: a 2-position code gets a
    // field 3 wide, a 20-position one stays at 20.
    edit->setDigitMask(positions);
    setFieldWidthFor(edit, std::max(positions, 3));
}

void setUpMemo(MemoEdit* memo) {
    memo->setMaxLength(memoLength);
    setMemoLines(memo, memoLines);
}

void setUpPickList(QComboBox* combo) {
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::NoInsert);
    keepPopupWide(combo, 20);
}

} // namespace

// The combo pointer must be set before this call. Adding items to an empty combo box makes Qt
// select the first one, so the index goes back to -1 at the end; otherwise an untouched list would
// look like a choice of its first record.
void PickList::fill(const QStringList& items, const QList<int>& keys) {
    combo->clear();
    combo->addItems(items);
    ids = keys;
    combo->setCurrentIndex(-1);
}

// With duplicate keys the first match wins. The -1 for an unknown key can go straight to
// setCurrentIndex(), which then clears the choice.
int PickList::indexOf(int key) const {
    return static_cast<int>(ids.indexOf(key));
}

// The fallback is also returned when the index lies beyond the keys, so a combo longer than its
// key list doesn't read out of range.
int PickList::chosenId(int fallback) const {
    const int index = combo->currentIndex();
    return index >= 0 && index < ids.size() ? ids.at(index) : fallback;
}

// --- TfrmTaxPayer

TfrmTaxPayer::TfrmTaxPayer(UserPort& port, QWidget* parent) : ReferenceDialog(port, 101, parent) {
    // The layout object is needed only during construction: the widgets it creates belong to the
    // dialog, and the copied pointers stay valid as long as they do.
    Ui::TfrmTaxPayer ui;
    ui.setupUi(this);
    edtNaimk = ui.edtNaimk;
    edtNaimk_p = ui.edtNaimk_p;
    edtInn = ui.edtInn;
    RadioGroup1 = ui.RadioGroup1;
    rbtnJur = ui.rbtnJur;
    rbtnFiz = ui.rbtnFiz;
    chbMark = ui.chbMark;
    setUpMemo(edtNaimk_p);
    // The mask has room for the longer ИНН of a natural person; runChecks() demands 10 or 12
    // digits by the chosen type.
    setDigitField(edtInn, 12);
    connectButtons(ui.btnSave, ui.btnCancel);
}

// A legal entity is the answer whenever rbtnFiz is off, even if neither button is checked.
int TfrmTaxPayer::typeIndex() const {
    return rbtnFiz->isChecked() ? 1 : 0;
}

// Any index other than 1 selects the legal entity.
void TfrmTaxPayer::setTypeIndex(int index) {
    (index == 1 ? rbtnFiz : rbtnJur)->setChecked(true);
}

void TfrmTaxPayer::runChecks(CheckList& failed) const {
    const QString inn = edtInn->maskedText();
    if (blankText(edtNaimk->text()))
        failed.fail(edtNaimk, empty(QStringLiteral("НАЛОГОПЛАТЕЛЬЩИК")));
    if (blankText(edtNaimk_p->toPlainText()))
        failed.fail(edtNaimk_p,
                    empty(QStringLiteral("ПОЛНЫЕ ДАННЫЕ О НАЛОГОПЛАТЕЛЬЩИКЕ (ДПОЛНИТЕЛЬНАЯ ИНФ.)")));
    if (blankText(inn))
        failed.fail(edtInn, empty(QStringLiteral("ИНН")));
    // An empty ИНН fails both tests and gives two lines, because its length 0 differs from 10 and
    // from 12. The required length follows the radio buttons, so a 10-digit ИНН that passes for a
    // legal entity fails once the type is switched to a natural person.
    const int innLength = typeIndex() == 0 ? 10 : 12;
    if (trimmedLength(inn) != innLength)
        failed.fail(edtInn, length(QStringLiteral("ИНН"), innLength));
}

void TfrmTaxPayer::checkRequisites(RequisiteChecks& checks) const {
    checks.inn(edtInn, QStringLiteral("ИНН"), edtInn->maskedText());
}

// --- TfrmNalog

TfrmNalog::TfrmNalog(UserPort& port, QWidget* parent) : ReferenceDialog(port, 310, parent) {
    Ui::TfrmNalog ui;
    ui.setupUi(this);
    cmbTaxpayer = ui.cmbTaxpayer;
    edtKBK = ui.edtKBK;
    edtNaimk = ui.edtNaimk;
    edtOKATO = ui.edtOKATO;
    edtKpp = ui.edtKpp;
    setUpPickList(cmbTaxpayer);
    // Must be set before setTaxpayers(), whose fill() works through this pointer.
    taxpayers_.combo = cmbTaxpayer;
    setDigitField(edtKBK, 20);
    setDigitField(edtOKATO, 11);
    setDigitField(edtKpp, 9);
    // activated is sent only for a choice by the user, not for setCurrentIndex(). Filling the list
    // or presetting a record's taxpayer therefore doesn't run the slot, which could empty a stored
    // КПП.
    connect(cmbTaxpayer, &QComboBox::activated, this, &TfrmNalog::cmbTaxpayerChange);
    connectButtons(ui.btnSave, ui.btnCancel);
}

// The types are matched to the items by index, so all three lists need the same order and length.
void TfrmNalog::setTaxpayers(const QStringList& items, const QList<int>& keys, const QList<int>& types) {
    taxpayers_.fill(items, keys);
    typeTaxPayerList_ = types;
}

// An index outside the type list, such as -1 from a failed key search, leaves edtKpp enabled or
// disabled as it was.
void TfrmNalog::presetTaxpayer(int index) {
    cmbTaxpayer->setCurrentIndex(index);
    if (index >= 0 && index < typeTaxPayerList_.size())
        edtKpp->setEnabled(typeTaxPayerList_.at(index) == 0);
}

// The label is looked up by object name because the layout object is gone after the constructor.
// The mask stays at 11 positions under both rules, enough for either code; only the caption and
// the length test in runChecks() change.
void TfrmNalog::setFillingRules(FillingRules rules) {
    rules_ = rules;
    if (auto* caption = findChild<QLabel*>(QStringLiteral("lblOKATO")))
        caption->setText(rules == FillingRules::Current ? QStringLiteral("ОКТМО") : QStringLiteral("ОКАТО"));
}

void TfrmNalog::cmbTaxpayerChange(int index) {
    if (index < 0 || index >= typeTaxPayerList_.size())
        return;
    // Type 0 is a legal entity, as in TfrmTaxPayer::typeIndex(). Going from a natural person back
    // to a legal entity enables the field but doesn't bring back the КПП that was emptied.
    if (typeTaxPayerList_.at(index) != 0) {
        edtKpp->setMaskedText(QString());
        edtKpp->setEnabled(false);
    } else {
        edtKpp->setEnabled(true);
    }
}

void TfrmNalog::runChecks(CheckList& failed) const {
    const QString okato = edtOKATO->maskedText();
    const QString kpp = edtKpp->maskedText();
    const QString kbk = edtKBK->maskedText();
    if (blankText(edtNaimk->text()))
        failed.fail(edtNaimk, empty(QStringLiteral("НАИМЕНОВАНИЕ НАЛОГА")));
    if (rules_ == FillingRules::Current) {
        if (blankText(okato))
            failed.fail(edtOKATO, empty(QStringLiteral("ОКТМО")));
        // Under the current rules 8 and 11 pass while 9 or 10 fail. An empty code gives this line
        // as well as the one above.
        if (trimmedLength(okato) != 8 && trimmedLength(okato) != 11)
            failed.fail(edtOKATO, QStringLiteral("- [ОКТМО] ДОЛЖЕН СОСТОЯТЬ ИЗ 8 ИЛИ 11 ЦИФР;"));
    } else {
        if (blankText(okato))
            failed.fail(edtOKATO, empty(QStringLiteral("ОКАТО")));
        if (trimmedLength(okato) != 11)
            failed.fail(edtOKATO, length(QStringLiteral("ОКАТО"), 11));
    }
    // The enabled state stands for the taxpayer's type here: a disabled КПП is neither required
    // nor measured, so a natural person's record can be saved without it.
    if (edtKpp->isEnabled() && blankText(kpp))
        failed.fail(edtKpp, empty(QStringLiteral("КПП")));
    if (edtKpp->isEnabled() && trimmedLength(kpp) != 9)
        failed.fail(edtKpp, length(QStringLiteral("КПП"), 9));
    if (blankText(kbk))
        failed.fail(edtKBK, empty(QStringLiteral("КБК")));
    if (trimmedLength(kbk) != 20)
        failed.fail(edtKBK, length(QStringLiteral("КБК"), 20));
}

void TfrmNalog::checkRequisites(RequisiteChecks& checks) const {
    checks.kbk(edtKBK, QStringLiteral("КБК"), edtKBK->maskedText());
    // A disabled КПП is left out here too, which keeps a natural person's record from raising a
    // warning about it.
    if (edtKpp->isEnabled())
        checks.kpp(edtKpp, QStringLiteral("КПП"), edtKpp->maskedText());
}

// --- TfrmBank, TfrmBankPoluch

BankDialog::BankDialog(UserPort& port, QWidget* parent) : ReferenceDialog(port, 320, parent) {}

// Uses the control members, so build() may call it only after assigning them.
void BankDialog::setUpFields(QPushButton* save, QPushButton* cancel) {
    setUpMemo(edtNaimk_p);
    setDigitField(edtInn, 10);
    setDigitField(edtKpp, 9);
    setDigitField(edtBik, 9);
    setDigitField(edtSchet, 30);
    connectButtons(save, cancel);
}

void BankDialog::runChecks(CheckList& failed) const {
    const QString inn = edtInn->maskedText();
    const QString kpp = edtKpp->maskedText();
    const QString bik = edtBik->maskedText();
    if (blankText(edtNaimk->text()))
        failed.fail(edtNaimk, empty(QStringLiteral("КРАТКОЕ НАИМЕНОВАНИЕ")));
    if (blankText(edtNaimk_p->toPlainText()))
        failed.fail(edtNaimk_p, empty(QStringLiteral("ПОЛНОЕ НАИМЕНОВАНИЕ")));
    // ИНН and КПП are optional for a bank: blank passes, but once something is entered it must
    // have the full length, so 7 digits of ИНН are refused. The БИК below is required, and a blank
    // one gives two lines.
    if (!blankText(inn) && trimmedLength(inn) != 10)
        failed.fail(edtInn, length(QStringLiteral("ИНН"), 10));
    if (!blankText(kpp) && trimmedLength(kpp) != 9)
        failed.fail(edtKpp, length(QStringLiteral("КПП"), 9));
    if (blankText(bik))
        failed.fail(edtBik, empty(QStringLiteral("БИК")));
    if (trimmedLength(bik) != 9)
        failed.fail(edtBik, length(QStringLiteral("БИК"), 9));
}

void BankDialog::checkRequisites(RequisiteChecks& checks) const {
    const QString bik = edtBik->maskedText();
    checks.inn(edtInn, QStringLiteral("ИНН"), edtInn->maskedText());
    checks.kpp(edtKpp, QStringLiteral("КПП"), edtKpp->maskedText());
    checks.bik(edtBik, QStringLiteral("БИК"), bik);
    checks.account(edtSchet, QStringLiteral("КОРРЕСПОНДЕНТСКИЙ СЧЕТ"), edtSchet->maskedText(), bik,
                   AccountKind::Bank);
    const QString typed = bik.trimmed();
    if (!directory_.find || !bikValid(typed))
        return;
    const QString of =
        directory_.date.isValid()
            ? QStringLiteral(" ОТ %1").arg(directory_.date.toString(QStringLiteral("dd.MM.yyyy")))
            : QString();
    const std::optional<BikEntry> entry = directory_.find(typed);
    if (!entry) {
        checks.problem(edtBik, QStringLiteral("БИК"), typed, QStringLiteral("НЕТ В СПРАВОЧНИКЕ БИК") + of);
        return;
    }
    if (entry->closed()) {
        checks.problem(edtBik, QStringLiteral("БИК"), typed,
                       entry->dateOut.isValid()
                           ? QStringLiteral("ИСКЛЮЧЕН ИЗ СПРАВОЧНИКА БИК С %1")
                                 .arg(entry->dateOut.toString(QStringLiteral("dd.MM.yyyy")))
                           : QStringLiteral("ИСКЛЮЧАЕТСЯ ИЗ СПРАВОЧНИКА БИК") + of);
        return;
    }
    const QString account = edtSchet->maskedText().trimmed();
    if (account.isEmpty() || account == entry->account)
        return;
    checks.problem(
        edtSchet, QStringLiteral("КОРРЕСПОНДЕНТСКИЙ СЧЕТ"), account,
        entry->account.isEmpty()
            ? QStringLiteral("В СПРАВОЧНИКЕ БИК%1 У БИК %2 НЕТ КОРРЕСПОНДЕНТСКОГО СЧЕТА").arg(of, typed)
            : QStringLiteral("В СПРАВОЧНИКЕ БИК%1 СЧЕТ %2").arg(of, entry->account));
}

void BankDialog::setBikDirectory(BikLookup lookup) {
    directory_ = std::move(lookup);
    lookedUp_ = edtBik->maskedText().trimmed();
}

void BankDialog::edtBikExit() {
    const QString bik = edtBik->maskedText().trimmed();
    if (!directory_.find || !bikValid(bik) || bik == lookedUp_)
        return;
    lookedUp_ = bik;
    const std::optional<BikEntry> entry = directory_.find(bik);
    if (!entry || entry->closed())
        return; // told by the requisite warning at the save
    struct Field {
        QString caption;
        QString now;
        QString proposed;
        std::function<void(const QString&)> set;
    };
    QList<Field> fields{
        {QStringLiteral("КРАТКОЕ НАИМЕНОВАНИЕ"), edtNaimk->text().trimmed(),
         entry->name.left(edtNaimk->maxLength()), [this](const QString& v) { edtNaimk->setText(v); }},
        {QStringLiteral("ПОЛНОЕ НАИМЕНОВАНИЕ И МЕСТОНАХОЖДЕНИЕ"), edtNaimk_p->toPlainText().trimmed(),
         entry->fullName(), [this](const QString& v) { edtNaimk_p->setPlainText(v); }},
        {QStringLiteral("КОРРЕСПОНДЕНТСКИЙ СЧЕТ"), edtSchet->maskedText().trimmed(), entry->account,
         [this](const QString& v) { edtSchet->setMaskedText(v); }},
    };
    QStringList differing;
    QList<const Field*> toAsk;
    for (const Field& field : fields) {
        if (field.proposed.isEmpty() || field.now == field.proposed)
            continue;
        if (field.now.isEmpty()) {
            field.set(field.proposed);
            continue;
        }
        differing << QStringLiteral("- %1: «%2» вместо «%3»").arg(field.caption, field.proposed, field.now);
        toAsk << &field;
    }
    if (toAsk.isEmpty())
        return;
    const QString of =
        directory_.date.isValid()
            ? QStringLiteral(" от %1").arg(directory_.date.toString(QStringLiteral("dd.MM.yyyy")))
            : QString();
    if (port().message(QStringLiteral("В справочнике БИК%1 у БИК %2 другие сведения:\n\n%3\n\n"
                                      "Заменить введенное сведениями справочника?")
                           .arg(of, bik, differing.join(QLatin1Char('\n'))),
                       MsgIcon::Question, MsgButton::Yes | MsgButton::No, MsgButton::No) != MsgButton::Yes)
        return;
    for (const Field* field : toAsk)
        field->set(field->proposed);
}

// The two bank layouts carry the same controls under the same names.
template <class Layout> void BankDialog::build(Layout& ui) {
    ui.setupUi(this);
    edtNaimk = ui.edtNaimk;
    edtNaimk_p = ui.edtNaimk_p;
    edtInn = ui.edtInn;
    edtKpp = ui.edtKpp;
    edtBik = ui.edtBik;
    edtSchet = ui.edtSchet;
    setUpFields(ui.btnSave, ui.btnCancel);
    connect(edtBik, &QLineEdit::editingFinished, this, &BankDialog::edtBikExit);
}

TfrmBank::TfrmBank(UserPort& port, QWidget* parent) : BankDialog(port, parent) {
    // The base constructor leaves the control pointers null; build() has to run here, where the
    // layout type is known.
    Ui::TfrmBank ui;
    build(ui);
}

TfrmBankPoluch::TfrmBankPoluch(UserPort& port, QWidget* parent) : BankDialog(port, parent) {
    Ui::TfrmBankPoluch ui;
    build(ui);
}

// --- TfrmPoluch

TfrmPoluch::TfrmPoluch(UserPort& port, QWidget* parent) : ReferenceDialog(port, 330, parent) {
    Ui::TfrmPoluch ui;
    ui.setupUi(this);
    edtNaimk = ui.edtNaimk;
    edtNaimk_p = ui.edtNaimk_p;
    edtInn = ui.edtInn;
    edtKpp = ui.edtKpp;
    edtSchet = ui.edtSchet;
    cmbBank = ui.cmbBank;
    chbMark = ui.chbMark;
    setUpMemo(edtNaimk_p);
    setDigitField(edtInn, 10);
    setDigitField(edtKpp, 9);
    setDigitField(edtSchet, 30);
    setUpPickList(cmbBank);
    // Ties the key list to its combo; the command must not call banks().fill() before this is
    // done.
    banks_.combo = cmbBank;
    connectButtons(ui.btnSave, ui.btnCancel);
}

void TfrmPoluch::runChecks(CheckList& failed) const {
    const QString inn = edtInn->maskedText();
    const QString kpp = edtKpp->maskedText();
    if (blankText(edtNaimk->text()))
        failed.fail(edtNaimk, empty(QStringLiteral("КРАТКОЕ НАИМЕНОВАНИЕ")));
    if (blankText(edtNaimk_p->toPlainText()))
        failed.fail(edtNaimk_p, empty(QStringLiteral("ПОЛНОЕ НАИМЕНОВАНИЕ")));
    if (blankText(inn))
        failed.fail(edtInn, empty(QStringLiteral("ИНН")));
    // A blank ИНН or КПП gives both an "empty" and a "length" line. Unlike in the bank dialogs,
    // both are required here.
    if (trimmedLength(inn) != 10)
        failed.fail(edtInn, length(QStringLiteral("ИНН"), 10));
    if (blankText(kpp))
        failed.fail(edtKpp, empty(QStringLiteral("КПП")));
    if (trimmedLength(kpp) != 9)
        failed.fail(edtKpp, length(QStringLiteral("КПП"), 9));
    // Only emptiness refuses the account; its length is not tested in this method. The choice of
    // bank isn't tested either.
    if (blankText(edtSchet->maskedText()))
        failed.fail(edtSchet, empty(QStringLiteral("БЮДЖЕТНЫЙ СЧЕТ")));
}

void TfrmPoluch::checkRequisites(RequisiteChecks& checks) const {
    checks.inn(edtInn, QStringLiteral("ИНН"), edtInn->maskedText());
    checks.kpp(edtKpp, QStringLiteral("КПП"), edtKpp->maskedText());
    // Without a chosen bank the БИК passed on is an empty string. bankBiks must follow the order
    // of cmbBank, or the account would be checked against another bank's БИК.
    checks.account(edtSchet, QStringLiteral("БЮДЖЕТНЫЙ СЧЕТ"), edtSchet->maskedText(),
                   chosenBik(cmbBank, bankBiks), AccountKind::Customer);
}

// --- TfrmRasschet

TfrmRasschet::TfrmRasschet(UserPort& port, QWidget* parent) : ReferenceDialog(port, 340, parent) {
    Ui::TfrmRasschet ui;
    ui.setupUi(this);
    cmbTaxpayer = ui.cmbTaxpayer;
    edtSchet = ui.edtSchet;
    cmbBank = ui.cmbBank;
    chbMark = ui.chbMark;
    setDigitField(edtSchet, 30);
    setUpPickList(cmbTaxpayer);
    setUpPickList(cmbBank);
    // Each PickList gets its own combo before the command fills it through taxpayers() or banks().
    taxpayers_.combo = cmbTaxpayer;
    banks_.combo = cmbBank;
    connectButtons(ui.btnSave, ui.btnCancel);
}

// The account number is the one required input. A list left without a choice doesn't stop the
// save, and chosenId() then returns its fallback.
void TfrmRasschet::runChecks(CheckList& failed) const {
    if (blankText(edtSchet->maskedText()))
        failed.fail(edtSchet, empty(QStringLiteral("НОМЕР СЧЕТА")));
}

void TfrmRasschet::checkRequisites(RequisiteChecks& checks) const {
    // The БИК comes from the bank list by index, so refilling cmbBank means refilling bankBiks in
    // the same order.
    checks.account(edtSchet, QStringLiteral("СЧЕТ"), edtSchet->maskedText(), chosenBik(cmbBank, bankBiks),
                   AccountKind::Customer);
}

// --- TfrmVid_Oper, TfrmOcher_Pl

CodeNameDialog::CodeNameDialog(UserPort& port, int helpContext, QWidget* parent)
    : ReferenceDialog(port, helpContext, parent) {}

// The two code-and-name layouts carry the same controls under the same names.
template <class Layout> void CodeNameDialog::build(Layout& ui) {
    // The derived constructors supply the layout and call this once; until then the control
    // pointers are null.
    ui.setupUi(this);
    edtCod = ui.edtCod;
    edtNaimk = ui.edtNaimk;
    chbMark = ui.chbMark;
    // Two positions are accepted, though setDigitField() makes the field three wide.
    setDigitField(edtCod, 2);
    connectButtons(ui.btnSave, ui.btnCancel);
}

TfrmVid_Oper::TfrmVid_Oper(UserPort& port, QWidget* parent) : CodeNameDialog(port, 350, parent) {
    Ui::TfrmVid_Oper ui;
    build(ui);
}

// The name may stay blank here; only the code is required. One digit is enough, as the length
// isn't tested.
void TfrmVid_Oper::runChecks(CheckList& failed) const {
    if (blankText(edtCod->maskedText()))
        failed.fail(edtCod, empty(QStringLiteral("КОД")));
}

TfrmOcher_Pl::TfrmOcher_Pl(UserPort& port, QWidget* parent) : CodeNameDialog(port, 360, parent) {
    Ui::TfrmOcher_Pl ui;
    build(ui);
}

void TfrmOcher_Pl::runChecks(CheckList& failed) const {
    if (blankText(edtNaimk->text()))
        failed.fail(edtNaimk, empty(QStringLiteral("НАИМЕНОВАНИЕ")));
    if (blankText(edtCod->maskedText()))
        failed.fail(edtCod, empty(QStringLiteral("КОД")));
    else if (!priorityDigit(edtCod->maskedText()))
        failed.fail(edtCod,
                    QStringLiteral("- [КОД] ДОЛЖЕН БЫТЬ ЦИФРОЙ ОТ 1 ДО 5 (ОЧЕРЕДНОСТЬ ПЛАТЕЖА В ПОЛЕ 21);"));
}

// --- TfrmVidPlat: no checks, OK always closes.

TfrmVidPlat::TfrmVidPlat(UserPort& port, QWidget* parent) : ReferenceDialog(port, 370, parent) {
    // With neither check overridden, the base versions add nothing: done() finds an empty
    // CheckList and passes confirmRequisites() an object without any requisites.
    Ui::TfrmVidPlat ui;
    ui.setupUi(this);
    edtNaimk = ui.edtNaimk;
    chbMark = ui.chbMark;
    connectButtons(ui.btnSave, ui.btnCancel);
}

} // namespace tarvena
