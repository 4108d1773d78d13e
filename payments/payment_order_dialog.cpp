#include "payments/payment_order_dialog.h"

#include "core/amount_text.h"
#include "core/identification.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "payments/payment_state.h"
#include "ui/date_edit.h"
#include "ui/field_sizes.h"
#include "ui/guard.h"
#include "ui/printable_fields.h"
#include "ui/requisite_checks.h"
#include "ui/user_port.h"

#include "ui_payment_order_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLocale>

#include <algorithm>

namespace tarvena {

namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// The amount with its blanks removed; "." when nothing is typed.
QString bareAmount(const QString& maskedText) {
    // The amount mask keeps its decimal point even when empty, so twelve blanks, the point and two
    // blanks come out as "." here, and "         150.00" comes out as "150.00".
    QString s = maskedText;
    s.remove(QLatin1Char(' '));
    return s;
}

// Both an empty string and a lone decimal point count as nothing typed; "0.00" counts as typed, so
// callers test for a zero amount separately.
bool amountTyped(const QString& maskedText) {
    const QString s = bareAmount(maskedText);
    return !s.isEmpty() && s != QLatin1String(".");
}

// The captions of a column's rows get one width, so that their fields line
// up; the rows without a caption start under the fields.
void alignCaptions(const QList<QLabel*>& captions, const QList<QHBoxLayout*>& uncaptioned) {
    // Two passes are needed: the widest size hint must be known before any label is fixed to it.
    int width = 0;
    for (const QLabel* label : captions)
        width = std::max(width, label->sizeHint().width());
    for (QLabel* label : captions)
        label->setFixedWidth(width);
    // The left margin stands in for the missing caption and the gap after it: with captions 120
    // wide and a spacing of 6, the row's field starts at 126, level with the others.
    for (QHBoxLayout* row : uncaptioned)
        row->setContentsMargins(width + row->spacing(), 0, 0, 0);
}

// Sizes of the order dialog's controls: digit fields as long as their
// positions, the identification line as wide as its longest values, the
// captions of the rows in one column so that the fields of all groups line
// up, and the full names under the fields. The date field sizes itself.
void arrangeOrderDialog(Ui::TfrmPlatej& ui) {
    const QList<std::pair<QLineEdit*, int>> fields = {
        {ui.edtNumber, 10},       {ui.edtSumma, 15},           {ui.edtInn, 12},          {ui.edtKpp, 9},
        {ui.edtBikBank_plat, 9},  {ui.edtSchet_Bank_plat, 30}, {ui.edtInnPoluch, 12},    {ui.edtKppPoluch, 9},
        {ui.edtSchet_Poluch, 30}, {ui.edtBikBank_poluch, 9},   {ui.edtSchet_Bank_p, 30}, {ui.edtDataSpis, 10},
    };
    for (const auto& [edit, characters] : fields)
        setFieldWidthFor(edit, characters);

    const QString digits20(20, QLatin1Char('0'));
    const QString line = identificationLine(
        {digits20, digits20.left(11), u("ТП"), u("МС.00.0000"), digits20.left(15), u("00.00.0000"), u("НС")});
    const QFontMetrics lineMetrics(ui.EdtNazn_plat->font());
    ui.EdtNazn_plat->setMinimumWidth(lineMetrics.horizontalAdvance(line) + fieldWidthFor(ui.EdtNazn_plat, 0));
    ui.btnNaznPlat->setFixedWidth(ui.btnNaznPlat->fontMetrics().horizontalAdvance(QStringLiteral("....")) *
                                  2);

    keepPopupWide(ui.cmbVidPlat, 14);
    keepPopupWide(ui.cmbstatus, 30);
    keepPopupWide(ui.cmbTaxPayer, 24);
    keepPopupWide(ui.cmbRasschet, 24);
    keepPopupWide(ui.cmbPoluch, 24);
    keepPopupWide(ui.cmbVid_Oper, 24);
    keepPopupWide(ui.cmbOcher_plat, 20);
    ui.grid_pnlHead->setColumnStretch(4, 1);
    // The payer's and the recipient's columns share the width equally.
    ui.rowParties->setStretch(0, 1);
    ui.rowParties->setStretch(1, 1);

    alignCaptions({ui.lblTaxPayer, ui.lblInn, ui.lblRasschet, ui.lblBikBank_plat}, {ui.rowNaimk_bank_plat});
    alignCaptions({ui.lblPoluch, ui.lblInnPoluch, ui.lblVid_Oper, ui.lblOcher_plat, ui.lblSchet_Poluch,
                   ui.lblBikBank_poluch},
                  {ui.rowName_Poluch_p, ui.rowName_Bank_poluch});
    for (QPlainTextEdit* memo : {ui.edtNaimk_bank_plat, ui.edtName_Poluch_p, ui.edtName_Bank_poluch})
        setMemoLines(memo, 3);
}

} // namespace

// Sets up the masks, the status list and the connections, but fills no book lists and shows no
// order. The caller does that afterwards, through ui() and the public fill methods. The state is
// held by reference and must outlive the dialog.
TfrmPlatej::TfrmPlatej(Store& store, UserPort& port, const Clock& clock, QDate workDate,
                       PaymentOrderState& state, QWidget* parent)
    : QDialog(parent), store_(store), port_(port), clock_(clock), workDate_(workDate), state_(state),
      ui_(std::make_unique<Ui::TfrmPlatej>()) {
    ui_->setupUi(this);
    // The dialog follows its layout's size hint and cannot be resized by the user, so it also
    // adapts by itself when showNumberAsProposed() adds a row later.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    ui_->edtNumber->setDigitMask(10);
    ui_->edtSumma->setAmountMask();
    // Twelve blanks, the point and two blanks: the 15 positions of an empty amount. amountTyped()
    // sees this as nothing typed.
    ui_->edtSumma->setMaskedText(QStringLiteral("            .  "));
    ui_->edtBikBank_plat->setDigitMask(9);
    ui_->edtSchet_Bank_plat->setDigitMask(30);
    ui_->edtSchet_Poluch->setDigitMask(30);
    ui_->edtBikBank_poluch->setDigitMask(9);
    ui_->edtSchet_Bank_p->setDigitMask(30);

    ui_->cmbstatus->addItems(statusItems());
    // The status may be typed as well as picked. Typed text must not become a new item, and
    // without a completer it is not extended to a listed one.
    ui_->cmbstatus->setInsertPolicy(QComboBox::NoInsert);
    ui_->cmbstatus->setCompleter(nullptr);
    ui_->cmbstatus->setMaxVisibleItems(15);
    arrangeOrderDialog(*ui_);

    // activated fires only on a choice by the user, not on setCurrentIndex. Code that fills these
    // lists must therefore call fillPayerBank() and fillRecipient() itself, and presetting a
    // stored order does not wipe its identification through cmbTaxPayerChange.
    connect(ui_->cmbTaxPayer, &QComboBox::activated, this, &TfrmPlatej::cmbTaxPayerChange);
    connect(ui_->cmbRasschet, &QComboBox::activated, this, &TfrmPlatej::cmbRasschetChange);
    connect(ui_->cmbPoluch, &QComboBox::activated, this, &TfrmPlatej::cmbPoluchChange);
    connect(ui_->edtSumma, &MaskedEdit::entered, this, &TfrmPlatej::edtSummaEnter);
    connect(ui_->edtSumma, &MaskedEdit::exited, this, &TfrmPlatej::edtSummaExit);
    connect(ui_->btnNaznPlat, &QPushButton::clicked, this, &TfrmPlatej::btnNaznPlatClick);
    // accept and reject both end in done(), so the confirmation checks cannot be bypassed by the
    // way the dialog is closed.
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because destroying the unique_ptr needs the complete Ui::TfrmPlatej, which the
// generated header included above supplies.
TfrmPlatej::~TfrmPlatej() = default;

void TfrmPlatej::showNumberAsProposed() {
    const QString hint =
        QStringLiteral("Номер предварительный: он присваивается при сохранении и может "
                       "оказаться больше, если другой пользователь сохранит поручение раньше.");
    ui_->lblNumber->setToolTip(hint);
    ui_->edtNumber->setToolTip(hint);
    // The dialog can be filled again after a save conflict or marked more than once; the object
    // name set below lets the note be found, so that a second one is not laid over it.
    if (findChild<QLabel*>(QStringLiteral("lblNumberProposed")))
        return;
    auto* note = new QLabel(QStringLiteral("номер будет присвоен при сохранении"), ui_->pnlHead);
    note->setObjectName(QStringLiteral("lblNumberProposed"));
    note->setToolTip(hint);
    QFont small = note->font();
    small.setItalic(true);
    small.setPointSizeF(small.pointSizeF() * 0.9);
    note->setFont(small);
    note->setForegroundRole(QPalette::PlaceholderText);
    // Under the number, across the head's columns, so that none of them widens.
    ui_->grid_pnlHead->addWidget(note, 2, 0, 1, ui_->grid_pnlHead->columnCount(), Qt::AlignLeft);
}

void TfrmPlatej::showKodNotCopied(const QString& kod) {
    ui_->lblKodNotCopied->setText(
        QStringLiteral("УИН %1 не перенесен в копию: в поле 22 будет 0. Если платеж по тому же начислению, "
                       "введите УИН в информации, идентифицирующей платеж (кнопка «...»).")
            .arg(kod));
    ui_->lblKodNotCopied->setForegroundRole(QPalette::PlaceholderText);
    ui_->lblKodNotCopied->setVisible(true);
}

// The position in the list is not the code: 12 stands before 11. A stored status is found by
// comparing the code taken from each item's text, so the leading digits matter, while a new order
// simply starts on the first item.
const QStringList& TfrmPlatej::statusItems() {
    static const QStringList items = {
        u("01 - налогоплательщик"),
        u("02 - налоговый агент"),
        u("03 - сборщик налогов и сборов"),
        u("04 - налоговый орган"),
        u("05 - служба судебных приставов"),
        u("06 - участник внешнеэконом. деятельности"),
        u("07 - таможенный орган"),
        u("08 - плательщик иных обязательных платежей "),
        u("09 - индивид.  предприниматель                                       (ИП)"),
        u("10 - частный нотариус                                                        (нотариус)"),
        u("12 - глава крестьянского хоз-ва                                       (КВХ)"),
        u("11 - адвокат, учред. ад. кабинет                                        (адвокат) "),
        u("13 - физич. лицо - клиент банка"),
        u("14 - НП, проиизводящий выплаты физ. лицам"),
        u("15 -  кредит. орг-ция , оформившая сводный расч. документ ФЛ"),
    };
    return items;
}

// False also when no such tax exists. This is what stops an order whose tax was reset to 0 by a
// change of taxpayer. It is static so that the save can repeat the check inside its transaction.
bool TfrmPlatej::taxOfTaxpayer(const Store& store, int idNalog, int idTaxpayer) {
    const std::optional<Record> tax = store.find(db::nalog::table, db::nalog::id_nalog, idNalog);
    return tax && tax->integer(db::nalog::id_taxpayer) == idTaxpayer;
}

void TfrmPlatej::RefreshNaznLine() {
    // The adjusted values are written back into the state, not just displayed, so what is saved
    // afterwards matches the line. A caller about to save runs this first for that reason.
    state_.CurKbk = kbkForPaymentType(state_.CurKbk, state_.CurVidPlat);
    // A number typed as blanks is as empty as no number at all.
    if (state_.CurNDocument.trimmed().isEmpty())
        state_.CurNDocument = QStringLiteral("0");
    ui_->EdtNazn_plat->setText(
        identificationLine({state_.CurKbk, state_.CurOkato, state_.CurOsnPlat, state_.CurNalPeriod,
                            state_.CurNDocument, state_.CurDataDocument, state_.CurVidPlat}));
}

// Goes from the selected position to the account id, then to the account and its bank. Each step
// may find nothing, and the fields are then emptied rather than left showing the previous bank.
void TfrmPlatej::fillPayerBank() {
    const int index = ui_->cmbRasschet->currentIndex();
    std::optional<Record> bank;
    if (index >= 0 && index < state_.IdRasschetList.size()) {
        const std::optional<Record> account =
            store_.find(db::rasschet::table, db::rasschet::id_rasschet, state_.IdRasschetList.at(index));
        if (account)
            bank = store_.find(db::bank::table, db::bank::id_bank, account->integer(db::rasschet::id_bank));
    }
    // An account or bank deleted meanwhile leaves the fields empty.
    ui_->edtBikBank_plat->setMaskedText(bank ? bank->trimmed(db::bank::bik_banl) : QString());
    ui_->edtSchet_Bank_plat->setMaskedText(bank ? bank->trimmed(db::bank::korschet) : QString());
    ui_->edtNaimk_bank_plat->setPlainText(bank ? bank->trimmed(db::bank::name_bank_p) : QString());
}

// Works like fillPayerBank(), but reads the recipients' own bank table. A recipient whose bank is
// missing keeps its name, numbers and account shown, and only the bank fields are emptied.
void TfrmPlatej::fillRecipient() {
    const int index = ui_->cmbPoluch->currentIndex();
    std::optional<Record> recipient;
    if (index >= 0 && index < state_.IdPoluchList.size())
        recipient = store_.find(db::poluch::table, db::poluch::id_poluch, state_.IdPoluchList.at(index));
    std::optional<Record> bank;
    if (recipient)
        bank = store_.find(db::bank_poluch::table, db::bank_poluch::id_bank,
                           recipient->integer(db::poluch::id_bank));
    ui_->edtInnPoluch->setText(recipient ? recipient->trimmed(db::poluch::inn_poluch) : QString());
    ui_->edtKppPoluch->setText(recipient ? recipient->trimmed(db::poluch::kpp_poluch) : QString());
    ui_->edtName_Poluch_p->setPlainText(recipient ? recipient->trimmed(db::poluch::name_p) : QString());
    ui_->edtSchet_Poluch->setMaskedText(recipient ? recipient->text(db::poluch::schet_poluch) : QString());
    ui_->edtBikBank_poluch->setMaskedText(bank ? bank->trimmed(db::bank_poluch::bik_bank) : QString());
    ui_->edtSchet_Bank_p->setMaskedText(bank ? bank->trimmed(db::bank_poluch::korschet) : QString());
    ui_->edtName_Bank_poluch->setPlainText(bank ? bank->trimmed(db::bank_poluch::name_bank_p) : QString());
}

void TfrmPlatej::cmbTaxPayerChange() {
    runGuarded(port_, [this] { taxPayerChanged(); });
}

void TfrmPlatej::taxPayerChanged() {
    const int index = ui_->cmbTaxPayer->currentIndex();
    // Without a valid position the whole reaction is skipped, so the accounts and the
    // identification stay as they were.
    if (index < 0 || index >= state_.IdTaxPayerList.size())
        return;
    const int id = state_.IdTaxPayerList.at(index);

    // A person is the default: only a record found with type 0 makes the payer an organisation, so
    // a taxpayer missing from the book counts as a person.
    state_.TaxPayerIsPerson = true;
    const std::optional<Record> taxPayer = store_.find(db::taxpayer::table, db::taxpayer::id_taxpayer, id);
    if (taxPayer && taxPayer->integer(db::taxpayer::type_taxpayer) == 0)
        state_.TaxPayerIsPerson = false;

    // The box and the id list are cleared together and filled row by row in the loop below;
    // fillPayerBank() and payerAccount() rely on their positions matching.
    ui_->cmbRasschet->clear();
    state_.IdRasschetList.clear();
    state_.IdNalogList.clear();
    int marked = 0;
    for (const Record& account : store_.walk(db::rasschet::table, db::rasschet::id_taxpayer, id)) {
        state_.IdRasschetList.append(account.integer(db::rasschet::id_rasschet));
        const std::optional<Record> bank =
            store_.find(db::bank::table, db::bank::id_bank, account.integer(db::rasschet::id_bank));
        ui_->cmbRasschet->addItem(account.text(db::rasschet::n_schet) + QStringLiteral(" | ") +
                                  (bank ? bank->text(db::bank::name_bank) : QString()));
        // The last marked account wins: with marks on rows 1 and 3, row 3 is preset. With no mark
        // the first row stays chosen, and with no accounts at all the index becomes -1.
        if (account.trimmed(db::rasschet::mark) == QLatin1String("*"))
            marked = ui_->cmbRasschet->count() - 1;
    }
    ui_->cmbRasschet->setCurrentIndex(ui_->cmbRasschet->count() > 0 ? marked : -1);

    const db::Table journal = db::journal_platej::table;
    // The identification belongs to the previous taxpayer's tax, so every part of it is blanked.
    // The blanks come from the store for each column, as they do for a new order.
    state_.CurKbk = store_.blank(db::nalog::table, db::nalog::kbk);
    state_.CurOkato = store_.blank(db::nalog::table, db::nalog::okato);
    state_.CurOsnPlat = store_.blank(journal, db::journal_platej::osnplat);
    state_.CurNalPeriod = store_.blank(journal, db::journal_platej::nalperiod);
    state_.CurNDocument = store_.blank(journal, db::journal_platej::ndocument);
    state_.CurVidPlat = store_.blank(journal, db::journal_platej::vidplat);
    state_.CurDataDocument = QStringLiteral(" ");
    state_.CurNaznPlat = QString(5, QLatin1Char(' ')) + store_.blank(journal, db::journal_platej::nazn_plat);
    state_.NaznPlatEntered = false;
    ui_->EdtNazn_plat->clear();
    // The previous taxpayer's tax goes with it, from the identification and
    // from the copy that Cancel in the identification dialog restores, and
    // its КПП is no longer shown.
    state_.CurIdNalog = 0;
    ui_->edtKpp->clear();
    // Has to follow the resets above: a copy kept earlier would let Cancel bring back the previous
    // taxpayer's identification.
    state_.keepForCancel(QString());

    for (const Record& tax : store_.walk(db::nalog::table, db::nalog::id_taxpayer, id))
        state_.IdNalogList.append(tax.integer(db::nalog::id_nalog));

    ui_->edtInn->setText(taxPayer ? taxPayer->trimmed(db::taxpayer::inn) : QString());
    // Runs only after the accounts are rebuilt and one is selected, since it reads the current
    // position and the id list.
    fillPayerBank();
    // A stored order may be confirmed without reopening its identification, but not once the
    // taxpayer has changed. With this flag and NaznPlatEntered both false, done() demands that the
    // identification be entered again.
    state_.EditingPlatej = false;
}

void TfrmPlatej::cmbRasschetChange() {
    runGuarded(port_, [this] { fillPayerBank(); });
}

void TfrmPlatej::cmbPoluchChange() {
    runGuarded(port_, [this] { fillRecipient(); });
}

void TfrmPlatej::edtSummaExit() {
    runGuarded(port_, [this] {
        const QString normalized = NormalizeSumma(ui_->edtSumma->maskedText());
        // A zero amount is shown as an empty field, so it reads as not entered, which is also how
        // done() treats it.
        if (bareAmount(normalized) == QLatin1String("0.00"))
            ui_->edtSumma->clear();
        else
            ui_->edtSumma->setMaskedText(normalized);
    });
}

// Also called directly by the code that opens a stored order, to bring the amount just put into
// the field to its normal form.
void TfrmPlatej::edtSummaEnter() {
    runGuarded(port_, [this] {
        if (bareAmount(ui_->edtSumma->maskedText()) == QLatin1String("0.00"))
            ui_->edtSumma->clear();
        // Tested again because the line above may just have cleared the field; an empty amount is
        // left empty instead of being normalized.
        if (amountTyped(ui_->edtSumma->maskedText()))
            ui_->edtSumma->setMaskedText(NormalizeSumma(ui_->edtSumma->maskedText()));
    });
}

void TfrmPlatej::btnNaznPlatClick() {
    runGuarded(port_, [this] { naznPlatClicked(); });
}

QString TfrmPlatej::kppOfTax(int idNalog) const {
    const std::optional<Record> tax = store_.find(db::nalog::table, db::nalog::id_nalog, idNalog);
    return tax ? tax->trimmed(db::nalog::kpp) : QString();
}

// Looks the number up by id because the text in the list also carries the bank's name. Empty when
// no account is chosen or the record is gone, and that is what the account check then receives.
QString TfrmPlatej::payerAccount() const {
    const int index = ui_->cmbRasschet->currentIndex();
    if (index < 0 || index >= state_.IdRasschetList.size())
        return {};
    const std::optional<Record> account =
        store_.find(db::rasschet::table, db::rasschet::id_rasschet, state_.IdRasschetList.at(index));
    return account ? account->trimmed(db::rasschet::n_schet) : QString();
}

// Only collects the checks; done() hands them to confirmRequisites(). Each account is passed along
// with the BIK of its own side, so the payer's and the recipient's values must not be mixed. The
// КБК comes from the state, as it has no field of its own here.
void TfrmPlatej::checkRequisites(RequisiteChecks& checks) const {
    const Ui::TfrmPlatej& ui = *ui_;
    // The fields are shown from the books and cannot be typed in: the focus
    // goes to the choice they follow.
    const QString payerBik = ui.edtBikBank_plat->maskedText();
    checks.inn(ui.cmbTaxPayer, u("ИНН ПЛАТЕЛЬЩИКА"), ui.edtInn->text());
    checks.kpp(ui.btnNaznPlat, u("КПП ПЛАТЕЛЬЩИКА"), ui.edtKpp->text());
    checks.account(ui.cmbRasschet, u("СЧЕТ ПЛАТЕЛЬЩИКА"), payerAccount(), payerBik, AccountKind::Customer);
    checks.bik(ui.cmbRasschet, u("БИК БАНКА ПЛАТЕЛЬЩИКА"), payerBik);
    checks.account(ui.cmbRasschet, u("К/С БАНКА ПЛАТЕЛЬЩИКА"), ui.edtSchet_Bank_plat->maskedText(), payerBik,
                   AccountKind::Bank);
    const QString recipientBik = ui.edtBikBank_poluch->maskedText();
    checks.inn(ui.cmbPoluch, u("ИНН ПОЛУЧАТЕЛЯ"), ui.edtInnPoluch->text());
    checks.kpp(ui.cmbPoluch, u("КПП ПОЛУЧАТЕЛЯ"), ui.edtKppPoluch->text());
    checks.account(ui.cmbPoluch, u("СЧЕТ ПОЛУЧАТЕЛЯ"), ui.edtSchet_Poluch->maskedText(), recipientBik,
                   AccountKind::Customer);
    checks.bik(ui.cmbPoluch, u("БИК БАНКА ПОЛУЧАТЕЛЯ"), recipientBik);
    checks.account(ui.cmbPoluch, u("К/С БАНКА ПОЛУЧАТЕЛЯ"), ui.edtSchet_Bank_p->maskedText(), recipientBik,
                   AccountKind::Bank);
    checks.kbk(ui.btnNaznPlat, u("КБК"), state_.CurKbk);
}

void TfrmPlatej::done(int result) {
    if (result == QDialog::Accepted && firstRefusedDate(this))
        return;
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    bool close = false;
    runGuarded(port_, [&] {
        // Each failed line with the control the user goes to to mend it.
        QStringList lines;
        QList<QWidget*> fields;
        const auto fail = [&](QWidget* field, const char* line) {
            lines.append(u(line));
            fields.append(field);
        };
        const bool identified = state_.NaznPlatEntered || state_.EditingPlatej;
        if (!identified)
            fail(ui_->btnNaznPlat, "- НЕОБХОДИМО ЗАПОЛНИТЬ ИНФОРМАЦИЮ, ИДЕНТИФИЦИРУЮЩУЮ ПЛАТЕЖ");
        const int payer = ui_->cmbTaxPayer->currentIndex();
        if (identified && payer >= 0 && payer < state_.IdTaxPayerList.size() &&
            !taxOfTaxpayer(store_, state_.CurIdNalog, state_.IdTaxPayerList.at(payer)))
            fail(ui_->btnNaznPlat, "- НАЛОГ НЕ ОТНОСИТСЯ К ВЫБРАННОМУ НАЛОГОПЛАТЕЛЬЩИКУ: "
                                   "ВЫБЕРИТЕ НАЛОГ В ИНФОРМАЦИИ, ИДЕНТИФИЦИРУЮЩЕЙ ПЛАТЕЖ");
        if (ui_->cmbRasschet->count() == 0)
            fail(ui_->cmbRasschet, "- НЕ ВЫБРАН РАСЧЕТНЫЙ СЧЕТ НАЛОГОПЛАТЕЛЬЩИКА");
        if (ui_->cmbPoluch->count() == 0)
            fail(ui_->cmbPoluch, "- НЕ ВЫБРАН ПОЛУЧАТЕЛЬ П/П");
        if (ui_->cmbTaxPayer->count() == 0)
            fail(ui_->cmbTaxPayer, "- НЕ ВЫБРАН НАЛОГОПЛАТЕЛЬЩИК");
        checkPrintable(printable_, {{ui_->cmbstatus, u("СТАТУС")}}, [&](QWidget* field, const QString& line) {
            lines.append(line);
            fields.append(field);
        });
        const QString amount = ui_->edtSumma->maskedText();
        if (!amountTyped(amount) || bareAmount(NormalizeSumma(amount)) == QLatin1String("0.00"))
            fail(ui_->edtSumma, "- НЕ ВВЕДЕНА СУММА ПО П/П");
        // The amount shows as on leaving the field.
        const QString normalized = NormalizeSumma(amount);
        if (bareAmount(normalized) == QLatin1String("0.00"))
            ui_->edtSumma->clear();
        else
            ui_->edtSumma->setMaskedText(normalized);
        if (!lines.isEmpty()) {
            QString text = u("СОХРАНИТЬ ПЛАТЕЖНОЕ ПОРУЧЕНИЕ НЕВОЗМОЖНО, ТАК КАК:\n");
            for (const QString& line : lines)
                text += line + QLatin1Char('\n');
            port_.message(text, MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
            // The focus goes where the first line points, its frame shown.
            setAttribute(Qt::WA_KeyboardFocusChange);
            fields.first()->setFocus(Qt::ShortcutFocusReason);
            return;
        }
        RequisiteChecks requisites;
        checkRequisites(requisites);
        if (!confirmRequisites(port_, this, requisites))
            return;
        close = true;
    });
    if (close)
        QDialog::done(result);
}

} // namespace tarvena
