#include "payments/identification_dialog.h"

#include "core/bank_checks.h"
#include "core/error.h"
#include "core/formats.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "payments/payment_state.h"
#include "platform/system.h"
#include "ui/date_edit.h"
#include "ui/field_sizes.h"
#include "ui/guard.h"
#include "ui/printable_fields.h"
#include "ui/requisite_checks.h"
#include "ui/user_port.h"

#include "ui_identification_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>
#include <array>

namespace tarvena {

namespace {

// The literals are UTF-8, where a Cyrillic letter takes two bytes. In the resulting QString it is
// one character, so left(2) elsewhere yields a whole two-letter code.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// One row per basis of payment. The suffix ties the row to its controls by object name, so a new
// row needs a radio button of that name and, depending on its family, a date picker with its
// caption or a line edit.
struct Basis {
    const char* code;
    const char* suffix; // of the control names: rbtnTP, DateTR, lblSrokTR, edtDateAP
    // Decides where the tax period is kept: Period uses the kind, month and year lists, Date the
    // basis's own picker, Zero its line edit.
    BasisFamily family;
    const char* numberLabel;
    const char* numberLabelStored; // when the dialog opens on a stored identification
    const char* dateLabel;
    const char* dateLabelStored;
};

// The order is also the order in which basisCodes lists the bases and checkedBasisCode looks for
// the checked one. БФ shows why there are two sets of captions: its date caption is empty after a
// click but filled for a stored identification.
const std::array<Basis, 12> kBases = {{
    {"ТП", "TP", BasisFamily::Period, "", "", "Дата подписи в нал.деклар.", "Дата подписи в нал.деклар."},
    {"ЗД", "ZD", BasisFamily::Period, "", "", "", ""},
    {"БФ", "BF", BasisFamily::Period, "Индекс документа", "Индекс документа", "", "Дата документа"},
    {"ТР", "TR", BasisFamily::Date, "N треб.об упл.нал.", "N треб.об упл.нал.", "Дата треб.об уплате",
     "Дата треб.об уплате"},
    {"РС", "RS", BasisFamily::Date, "N решения о рассрочке", "N решения о рассрочке",
     "Дата решения о рассрочке", "Дата решения о рассрочке"},
    {"ОТ", "OT", BasisFamily::Date, "N решения об отсрочке", "N решения об отсрочке",
     "Дата решения об отсрочке", "Дата решения об отсрочке"},
    {"РТ", "RT", BasisFamily::Date, "N решения о реструкт.", "N решения о реструкт.",
     "Дата решения о реструкт.", "Дата решения о реструкт."},
    {"ВУ", "VU", BasisFamily::Date, "N решения арб. суда", "N решения арб. суда",
     "Дата решения о приост.взыск.", "Дата решения о приост.взыск."},
    {"ПР", "PR", BasisFamily::Date, "N решения о приостан. взыскания", "N решения о приостан. взыскания",
     "Дата решения о приост.взыскания", "Дата решения о приост.взыскания"},
    {"АП", "AP", BasisFamily::Zero, "N акта проверки", "N акта провеоки", "Дата акта проверки",
     "Дата акта проверки"},
    {"АР", "AR", BasisFamily::Zero, "N пост. об аресте имущества", "N пост. об аресте имущества",
     "Дата вынесения постановления", "Дата вынесения постановления"},
    {"СУ", "SU", BasisFamily::Zero, "N судебного решения", "N судебного решения", "Дата судебного решения",
     "Дата судебного решения"},
}};

// The suffix need not resemble the code: ПЦ belongs to chboxPROC and ИШ to chboxISHTRAF, so the
// box is looked up through this table and not built from the code.
struct PaymentType {
    const char* code;
    const char* suffix; // chboxNS ...
};

const std::array<PaymentType, 10> kPaymentTypes = {{{"НС", "NS"},
                                                    {"АВ", "AV"},
                                                    {"ПЛ", "PL"},
                                                    {"ВЗ", "VZ"},
                                                    {"ГП", "GP"},
                                                    {"ПЕ", "PE"},
                                                    {"ПЦ", "PROC"},
                                                    {"СА", "SA"},
                                                    {"ИШ", "ISHTRAF"},
                                                    {"АШ", "ASHTRAF"}}};

// The types a change of basis unchecks; ПЛ, ВЗ and ГП keep their state.
const std::array<const char*, 7> kTypesClearedByBasis = {"НС", "АВ", "ПЕ", "ПЦ", "СА", "АШ", "ИШ"};
// The types that only the bases other than ТП allow.
const std::array<const char*, 5> kDebtTypes = {"ПЕ", "ПЦ", "СА", "АШ", "ИШ"};

// The match is exact, so blanks around a stored code make it fail; basisFamily and presetStored
// trim first. The pointer leads into the constant table and stays valid for the whole run, and
// null means an unknown code.
const Basis* basisOf(const QString& code) {
    for (const Basis& b : kBases)
        if (code == u(b.code))
            return &b;
    return nullptr;
}

// A zero padded to ten characters, the length of a date written ДД.ММ.ГГГГ. presetStored trims it
// back to "0" and then leaves the document date picker alone.
const QString kAbsentDate = QStringLiteral("    0     ");
constexpr int kLastListedYear = 2029;

QStringList months() {
    QStringList items;
    for (int m = 1; m <= 12; ++m)
        items.append(QString::number(m).rightJustified(2, QLatin1Char('0')));
    return items;
}

// Gives the month in the form the month list holds, so that fillMonths can find it: 3 becomes
// "03", 12 stays "12".
QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// Throws Error, quoting the text, when it is not a date. The exception passes through
// presetStored, so the controls that follow there are not filled.
QDate storedDate(const QString& text) {
    const QDate date = dateFromText(text);
    if (!date.isValid())
        throw Error(
            QStringLiteral("«%1» — НЕВЕРНАЯ ДАТА: ОЖИДАЕТСЯ ДАТА В ВИДЕ ДД.ММ.ГГГГ").arg(text.trimmed()));
    return date;
}

void setShown(QWidget* w, bool on) {
    w->setVisible(on);
    w->setEnabled(on);
}

// Sizes of the dialog's controls, so that it keeps one size whatever basis is
// chosen: the lines that continue a basis's caption start under its text, the
// captions of the basis dates share one width, the "0" fields are as wide as
// a date, the number's and date's captions keep their line when empty, and the
// tax list is as wide as the dialog while its drop-down shows whole items.
void arrangeIdentificationDialog(Ui::TfrmNaznPlatej& ui, QWidget* dialog) {
    // The indicator and its gap are measured from the current style, as both differ between
    // styles; a fixed indent would not line up with the button's text.
    const int indent = dialog->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, ui.rbtnTP) +
                       dialog->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, ui.rbtnTP);
    for (QLabel* line :
         {ui.lblZD1, ui.lblZD2, ui.lblBF1, ui.lblBF2, ui.lblTR1, ui.lblRS1, ui.lblOT1, ui.lblRT1, ui.lblVU1,
          ui.lblVU2, ui.lblPR1, ui.lblAP1, ui.lblAR1, ui.lblAR2, ui.lblSU1, ui.lblSU2})
        line->setIndent(indent);

    const QList<QLabel*> dateCaptions = {ui.lblSrokTR, ui.lblSrokRS, ui.lblSrokOT,
                                         ui.lblSrokRT, ui.lblSrokVU, ui.lblSrokPR};
    // The widest caption must be known before the first one is fixed, hence one pass to measure
    // and another to apply.
    int captionWidth = 0;
    for (const QLabel* caption : dateCaptions)
        captionWidth = std::max(captionWidth, caption->sizeHint().width());
    for (QLabel* caption : dateCaptions)
        caption->setFixedWidth(captionWidth);
    for (QLineEdit* zero : {ui.edtDateAP, ui.edtDateAR, ui.edtDateSU})
        zero->setFixedWidth(ui.DateTR->sizeHint().width());

    for (QLabel* caption : {ui.lblNumberDocument, ui.lblDataDocument})
        caption->setMinimumHeight(caption->fontMetrics().height());
    keepPopupWide(ui.cmbNalog, 40);
}

} // namespace

// Trims first, so a code padded with blanks still finds its family. An empty or unlisted code
// gives Unknown.
BasisFamily basisFamily(const QString& code) {
    const Basis* b = basisOf(code.trimmed());
    return b ? b->family : BasisFamily::Unknown;
}

TfrmNaznPlatej::TfrmNaznPlatej(Store& store, UserPort& port, const Clock& clock, QDate workDate,
                               PaymentOrderState& state, OrderHooks hooks, QWidget* parent)
    : QDialog(parent), store_(store), port_(port), clock_(clock), workDate_(workDate), state_(state),
      hooks_(std::move(hooks)), ui_(std::make_unique<Ui::TfrmNaznPlatej>()) {
    ui_->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    arrangeIdentificationDialog(*ui_, this);
    limitToColumns(this,
                   {{QStringLiteral("edtNumberDocument"), db::journal_platej::ndocument},
                    {QStringLiteral("edtPrimech"), db::journal_platej::nazn_plat}},
                   [this](const QString& column) { return store_.width(db::journal_platej::table, column); });
    watchPurposeLength(store_.width(db::journal_platej::table, db::journal_platej::nazn_plat));

    connect(ui_->rbtnTP, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnTPClick);
    connect(ui_->rbtnZD, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnZDClick);
    connect(ui_->rbtnBF, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnBFClick);
    connect(ui_->rbtnTR, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnTRClick);
    connect(ui_->rbtnRS, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnRSClick);
    connect(ui_->rbtnOT, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnOTClick);
    connect(ui_->rbtnRT, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnRTClick);
    connect(ui_->rbtnVU, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnVUClick);
    connect(ui_->rbtnPR, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnPRClick);
    connect(ui_->rbtnAP, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnAPClick);
    connect(ui_->rbtnAR, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnARClick);
    connect(ui_->rbtnSU, &QRadioButton::clicked, this, &TfrmNaznPlatej::rbtnSUClick);
    connect(ui_->cmbNalPerTP, &QComboBox::activated, this, &TfrmNaznPlatej::cmbNalPerTPChange);
    connect(ui_->cmbNalPerZD, &QComboBox::activated, this, &TfrmNaznPlatej::cmbNalPerZDChange);
    connect(ui_->cmbNalog, &QComboBox::activated, this, &TfrmNaznPlatej::cmbNalogChange);
    for (const QString& code : paymentTypeCodes()) {
        QCheckBox* box = paymentTypeBox(code);
        connect(box, &QCheckBox::clicked, this,
                [this, box] { guarded([this, box] { paymentTypeClick(box); }); });
    }
    connect(ui_->chboxENP, &QCheckBox::clicked, this, [this] {
        guarded([this] {
            enpClick();
            // Back from the ЕНП, the shown tax gives the КБК and ОКТМО again.
            if (!enpChosen())
                taxChosen();
        });
    });
    setFillingRules(FillingRules::Program);
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the generated Ui header is included, because unique_ptr needs the complete
// type to delete the form.
TfrmNaznPlatej::~TfrmNaznPlatej() = default;

void TfrmNaznPlatej::setFillingRules(FillingRules rules) {
    rules_ = rules;
    ui_->pnlRules->setVisible(rules == FillingRules::Current);
    // Outside the Current rules the ЕНП box is hidden with its panel, so a tick left in it is
    // removed. setChecked emits no clicked, so enpClick is called by hand to enable the groups
    // again.
    if (rules != FillingRules::Current && ui_->chboxENP->isChecked()) {
        ui_->chboxENP->setChecked(false);
        enpClick();
    }
}

// Tests the rules as well as the box, so the other methods need only this one question to tell an
// ЕНП payment.
bool TfrmNaznPlatej::enpChosen() const {
    return rules_ == FillingRules::Current && ui_->chboxENP->isChecked();
}

void TfrmNaznPlatej::enpClick() {
    // The ЕНП asks for none of these; the tax stays, for the payer's КПП.
    const bool enp = enpChosen();
    // Disabling a group box disables its children without changing their own settings. When it is
    // enabled again, the fields that ApplyBasisLayout turned off for the current basis stay off.
    for (QWidget* group :
         {static_cast<QWidget*>(ui_->grpOsnPlat), static_cast<QWidget*>(ui_->grpNalPeriod),
          static_cast<QWidget*>(ui_->grpNumberDocument), static_cast<QWidget*>(ui_->grpDataDocument),
          static_cast<QWidget*>(ui_->grpVidPlat)})
        group->setEnabled(!enp);
}

namespace {
// The УИН the dialog shows: the stored one, or "0" proposed.
QString proposedKod(const QString& kod) {
    return kod.trimmed().isEmpty() ? QStringLiteral("0") : kod.trimmed();
}
} // namespace

// Built on first use and kept, so callers may hold the reference and loop over it.
const QStringList& TfrmNaznPlatej::basisCodes() {
    static const QStringList codes = [] {
        QStringList list;
        for (const Basis& b : kBases)
            list.append(u(b.code));
        return list;
    }();
    return codes;
}

const QStringList& TfrmNaznPlatej::paymentTypeCodes() {
    static const QStringList codes = [] {
        QStringList list;
        for (const PaymentType& t : kPaymentTypes)
            list.append(u(t.code));
        return list;
    }();
    return codes;
}

// Null for an unlisted code. basisClick tests for that, while the callers that walk basisCodes
// rely on the form having a button for every row.
QRadioButton* TfrmNaznPlatej::basisButton(const QString& code) const {
    const Basis* b = basisOf(code);
    return b ? findChild<QRadioButton*>(QStringLiteral("rbtn") + QLatin1String(b->suffix)) : nullptr;
}

DateEdit* TfrmNaznPlatej::basisDatePicker(const QString& code) const {
    const Basis* b = basisOf(code);
    return b && b->family == BasisFamily::Date
               ? findChild<DateEdit*>(QStringLiteral("Date") + QLatin1String(b->suffix))
               : nullptr;
}

QLabel* TfrmNaznPlatej::basisDateLabel(const QString& code) const {
    const Basis* b = basisOf(code);
    return b && b->family == BasisFamily::Date
               ? findChild<QLabel*>(QStringLiteral("lblSrok") + QLatin1String(b->suffix))
               : nullptr;
}

// Null for every family but Zero. The search is for a QLineEdit, which is what makes the casts
// back to that type in presetStored and convert valid.
QWidget* TfrmNaznPlatej::basisZeroField(const QString& code) const {
    const Basis* b = basisOf(code);
    return b && b->family == BasisFamily::Zero
               ? findChild<QLineEdit*>(QStringLiteral("edtDate") + QLatin1String(b->suffix))
               : nullptr;
}

QCheckBox* TfrmNaznPlatej::paymentTypeBox(const QString& code) const {
    for (const PaymentType& t : kPaymentTypes)
        if (code == u(t.code))
            return findChild<QCheckBox*>(QStringLiteral("chbox") + QLatin1String(t.suffix));
    return nullptr;
}

// The code is taken from the button's caption, which must begin with the same two letters as the
// table; even a mnemonic ampersand there would shift them. With no button checked the result is
// empty, and its family is Unknown.
QString TfrmNaznPlatej::checkedBasisCode() const {
    for (const QString& code : basisCodes())
        if (basisButton(code)->isChecked())
            return basisButton(code)->text().left(2);
    return {};
}

QString TfrmNaznPlatej::checkedPaymentType() const {
    for (const QString& code : paymentTypeCodes())
        if (paymentTypeBox(code)->isChecked())
            return paymentTypeBox(code)->text().left(2);
    return {};
}

void TfrmNaznPlatej::guarded(const std::function<void()>& action) {
    runGuarded(port_, action);
}

// Shows and enables what the basis uses and hides the rest. It unchecks nothing: basisClick clears
// the payment types afterwards, so that a box disabled here does not keep a tick from the previous
// basis.
void TfrmNaznPlatej::ApplyBasisLayout(const QString& code) {
    const BasisFamily family = basisFamily(code);
    const bool tp = code == u("ТП");
    const bool zdbf = code == u("ЗД") || code == u("БФ");
    setShown(ui_->cmbNalPerTP, tp);
    setShown(ui_->cmbNalPerZD, zdbf);
    setShown(ui_->cmbMonth, tp || zdbf);
    setShown(ui_->cmbYear, tp || zdbf);
    // These bases have no period kind, month or year. The emptied kind lists are what basisClick
    // looks at later to know that it must fill them again.
    if (family == BasisFamily::Date || family == BasisFamily::Zero) {
        ui_->cmbNalPerTP->clear();
        ui_->cmbNalPerZD->clear();
        ui_->cmbMonth->clear();
        ui_->cmbYear->clear();
    }
    for (const Basis& b : kBases) {
        const QString other = u(b.code);
        if (b.family == BasisFamily::Date) {
            setShown(basisDatePicker(other), other == code);
            setShown(basisDateLabel(other), other == code);
        } else if (b.family == BasisFamily::Zero) {
            basisZeroField(other)->setVisible(other == code);
            // Stays disabled even while shown: the user can read the value but not edit it, and
            // convert stores it as it stands.
            basisZeroField(other)->setEnabled(false);
        }
    }
    // ТП and ЗД leave the document number locked, and ЗД the document date too. convert reads the
    // disabled date field as an absent date.
    ui_->edtNumberDocument->setEnabled(!(tp || code == u("ЗД")));
    ui_->DatDocument->setEnabled(code != u("ЗД"));
    paymentTypeBox(u("НС"))->setEnabled(true);
    // An advance payment type fits ТП alone, and the debt types fit every other basis, so these
    // two settings are opposites.
    paymentTypeBox(u("АВ"))->setEnabled(tp);
    for (const char* type : kDebtTypes)
        paymentTypeBox(u(type))->setEnabled(!tp);
    for (const char* type : {"ПЛ", "ВЗ", "ГП"})
        paymentTypeBox(u(type))->setEnabled(true);
}

// An unlisted code leaves the captions as they are. storedBasis is true only from presetStored; a
// click takes the captions for a new choice.
void TfrmNaznPlatej::setBasisLabels(const QString& code, bool storedBasis) {
    const Basis* b = basisOf(code);
    if (!b)
        return;
    ui_->lblNumberDocument->setText(u(storedBasis ? b->numberLabelStored : b->numberLabel));
    ui_->lblDataDocument->setText(u(storedBasis ? b->dateLabelStored : b->dateLabel));
}

// Both lists get the same rows in the same order, so an index found in one is valid in the other;
// presetStored depends on this.
void TfrmNaznPlatej::fillPeriodKinds() {
    ui_->cmbNalPerTP->clear();
    ui_->cmbNalPerZD->clear();
    for (const Record& row : store_.walk(db::nal_period::table)) {
        ui_->cmbNalPerTP->addItem(row.trimmed(db::nal_period::name));
        ui_->cmbNalPerZD->addItem(row.trimmed(db::nal_period::name));
    }
}

void TfrmNaznPlatej::fillMonths(const QStringList& items, const QString& selected) {
    ui_->cmbMonth->clear();
    ui_->cmbMonth->addItems(items);
    // indexOf gives -1 for a text that is not in the list, and the first item is then selected in
    // place of an empty choice.
    ui_->cmbMonth->setCurrentIndex(std::max(0, int(items.indexOf(selected))));
}

// With firstYear 1990 and currentYear 2025 the list ends at 2029, as 2028 is less; with 2027 it
// ends at 2030.
QStringList TfrmNaznPlatej::yearItems(int firstYear, int currentYear) {
    // The list reaches at least three years past today, so the current year is always offered.
    const int last = std::max(kLastListedYear, currentYear + 3);
    QStringList items;
    for (int year = firstYear; year <= last; ++year)
        items.append(QString::number(year));
    return items;
}

void TfrmNaznPlatej::fillYears(int firstYear, const QString& selected) {
    // A year outside the usual range (a stored order of 1999) is listed too,
    // so that confirming the identification keeps it.
    bool number = false;
    const int year = selected.trimmed().toInt(&number);
    const bool listed = number && year >= 1000 && year <= 9999;
    // A listed year below firstYear moves the start: 1999 with firstYear 2000 gives a list from
    // 1999. Text that is no four-digit number changes nothing and leaves the first year selected.
    QStringList items = yearItems(listed ? std::min(firstYear, year) : firstYear, clock_.today().year());
    // Extends the list upwards one year at a time: if it ends at 2029 and 2032 is stored, 2030,
    // 2031 and 2032 are added. The four-digit limit keeps this loop short.
    while (listed && items.last().toInt() < year)
        items.append(QString::number(items.last().toInt() + 1));
    ui_->cmbYear->clear();
    ui_->cmbYear->addItems(items);
    ui_->cmbYear->setCurrentIndex(std::max(0, int(items.indexOf(selected))));
}

// Opens a new identification on ТП. Pickers take the working date, while month and year come from
// the clock's today, so the two may differ. basisClick comes last among the basis steps, as it
// sets the layout, captions and document number.
void TfrmNaznPlatej::presetNew() {
    const QDate today = clock_.today();
    state_.CurOsnPlat = u("ТП");
    state_.CurNDocument = QStringLiteral("0");
    fillPeriodKinds();
    ui_->cmbNalPerTP->setCurrentIndex(ui_->cmbNalPerTP->count() > 0 ? 0 : -1);
    fillMonths(months(), twoDigits(today.month()));
    fillYears(1990, QString::number(today.year()));
    for (const Basis& b : kBases)
        if (b.family == BasisFamily::Date)
            basisDatePicker(u(b.code))->setDate(workDate_);
    ui_->DatDocument->setDate(workDate_);
    basisClick(u("ТП"));
    ui_->edtKod->setText(proposedKod(state_.CurKod));
}

void TfrmNaznPlatej::presetStored() {
    state_.SkipBasisClick = true;
    QString code = state_.CurOsnPlat.trimmed();
    if (basisFamily(code) == BasisFamily::Unknown)
        code = u("ТП"); // a basis the program does not know opens as ТП
    // An unlisted code has become ТП by now, so the family is Period, Date or Zero and the last
    // branches below can count on that.
    const BasisFamily family = basisFamily(code);
    const QString period = state_.CurNalPeriod;

    fillPeriodKinds();
    int kindIndex = 0;
    const QStringList kinds = [this] {
        QStringList list;
        for (int i = 0; i < ui_->cmbNalPerTP->count(); ++i)
            list.append(ui_->cmbNalPerTP->itemText(i));
        return list;
    }();
    // The first two characters of the period name its kind. If none matches, index 0 remains; if
    // several do, the last one wins.
    for (int i = 0; i < kinds.size(); ++i)
        if (kinds.at(i) == period.left(2).trimmed())
            kindIndex = i;
    const int first = kinds.isEmpty() ? -1 : 0;
    const int kind = kinds.isEmpty() ? -1 : kindIndex;
    // Only the list this basis uses takes the stored kind; the other shows its first item. With no
    // kinds in the store both indexes are -1, meaning no selection.
    if (code == u("ТП")) {
        ui_->cmbNalPerTP->setCurrentIndex(kind);
        ui_->cmbNalPerZD->setCurrentIndex(first);
    } else {
        ui_->cmbNalPerTP->setCurrentIndex(first);
        ui_->cmbNalPerZD->setCurrentIndex(family == BasisFamily::Period ? kind : first);
    }

    // The pickers the stored identification leaves alone show the working
    // date, as for a new one, rather than the picker's own default day.
    for (const Basis& b : kBases)
        if (b.family == BasisFamily::Date)
            basisDatePicker(u(b.code))->setDate(workDate_);
    ui_->DatDocument->setDate(workDate_);

    // The period is read by position, as convert writes it: in "КВ.02.2024" the kind is at 0, the
    // month "02" at 3 and the year "2024" at 6. An empty period takes the year of the working
    // date.
    if (family == BasisFamily::Period) {
        fillMonths(months(), period.mid(3, 2));
        fillYears(2000, period.trimmed().isEmpty() ? QString::number(workDate_.year()) : period.mid(6, 4));
    } else if (family == BasisFamily::Date) {
        basisDatePicker(code)->setDate(storedDate(period));
    } else {
        static_cast<QLineEdit*>(basisZeroField(code))->setText(period);
    }

    if (state_.CurDataDocument.trimmed().isEmpty())
        state_.CurDataDocument = dateText(workDate_);
    ui_->edtNumberDocument->setText(state_.CurNDocument);
    // An empty or zero document date is kept from storedDate, which would throw on it, and the
    // picker keeps the working date set above.
    const QString document = state_.CurDataDocument.trimmed();
    if (code == u("ЗД"))
        ui_->DatDocument->setDate(clock_.today());
    else if (!document.isEmpty() && document != QLatin1String("0"))
        ui_->DatDocument->setDate(storedDate(document));
    setBasisLabels(code, true);

    if (state_.CurVidPlat.trimmed().isEmpty())
        state_.CurVidPlat = u("НС");
    // Sets every box, not just the stored one, so a tick from an earlier use is removed as well.
    for (const QString& type : paymentTypeCodes())
        paymentTypeBox(type)->setChecked(type == state_.CurVidPlat.trimmed());
    // The stored text comes padded with blanks to its width: without them,
    // what is typed at its end joins the purpose directly. Its beginning is shown.
    QString purpose = state_.CurNaznPlat;
    while (purpose.endsWith(QLatin1Char(' ')))
        purpose.chop(1);
    ui_->edtPrimech->setText(purpose);
    ui_->edtPrimech->setCursorPosition(0);

    // A programmatic check emits no clicked(), so the basis reaction does not run here.
    basisButton(code)->setChecked(true);
    ApplyBasisLayout(code);

    ui_->edtKod->setText(proposedKod(state_.CurKod));
    // The stored order has no mark of its own for the ЕНП; its КБК tells it. Setting the box by
    // code starts no slot, so enpClick follows to disable the groups.
    ui_->chboxENP->setChecked(rules_ == FillingRules::Current && isEnpKbk(state_.CurKbk));
    enpClick();
}

void TfrmNaznPlatej::basisClick(const QString& code) {
    if (state_.SkipBasisClick) {
        state_.SkipBasisClick = false;
        return;
    }
    QRadioButton* button = basisButton(code);
    if (!button)
        return;
    // Already true after a user's click, but presetNew gets here without one.
    button->setChecked(true);
    // convert does not write the basis except for the ЕНП, so this assignment is what stores the
    // user's choice.
    state_.CurOsnPlat = button->text().left(2);
    ApplyBasisLayout(code);
    const BasisFamily family = basisFamily(code);
    if (family == BasisFamily::Period) {
        // A date or zero basis chosen before emptied the period kind lists.
        if (ui_->cmbNalPerTP->count() == 0 || ui_->cmbNalPerZD->count() == 0)
            fillPeriodKinds();
        QComboBox* kinds = code == u("ТП") ? ui_->cmbNalPerTP : ui_->cmbNalPerZD;
        kinds->setCurrentIndex(kinds->count() > 0 ? 0 : -1);
        const QDate today = clock_.today();
        fillMonths(months(), twoDigits(today.month()));
        fillYears(1990, QString::number(today.year()));
    }
    // Period bases start with "0", which stands for no document. The others start empty, so
    // failedChecks asks for a number until one is typed.
    if (family == BasisFamily::Period)
        ui_->edtNumberDocument->setText(QStringLiteral("0"));
    else
        ui_->edtNumberDocument->clear();
    setBasisLabels(code, false);
    // Covers НС and every type whose availability depends on the basis, so after a change none of
    // those is both checked and disabled.
    for (const char* type : kTypesClearedByBasis)
        paymentTypeBox(u(type))->setChecked(false);
}

// The first letter of the kind decides which numbers the middle part of the period may take: "КВ"
// gives 01 to 04 with 01 selected, and a kind starting with Г only "00". Any other letter leaves
// the list as it was.
void TfrmNaznPlatej::periodKindChosen(const QString& kindName) {
    const QString first = kindName.trimmed().left(1);
    if (first == u("Д") || first == u("М"))
        fillMonths(months(), twoDigits(clock_.today().month()));
    else if (first == u("К"))
        fillMonths({"01", "02", "03", "04"}, QStringLiteral("01"));
    else if (first == u("П"))
        fillMonths({"01", "02"}, QStringLiteral("01"));
    else if (first == u("Г"))
        fillMonths({"00"}, QStringLiteral("00"));
}

// Makes the check boxes exclusive while still letting the user clear the last one, which radio
// buttons would not allow. Unchecking therefore returns early, and failedChecks reports the
// missing type on confirmation.
void TfrmNaznPlatej::paymentTypeClick(QCheckBox* box) {
    if (!box->isChecked())
        return;
    // setChecked emits no clicked, so clearing the others does not call this method again.
    for (const QString& code : paymentTypeCodes())
        if (paymentTypeBox(code) != box)
            paymentTypeBox(code)->setChecked(false);
}

// The twelve basis slots differ only in the code they pass; the reaction itself is in basisClick,
// run through guarded so that errors take the same path as elsewhere in the dialog.
void TfrmNaznPlatej::rbtnTPClick() {
    guarded([this] { basisClick(u("ТП")); });
}
void TfrmNaznPlatej::rbtnZDClick() {
    guarded([this] { basisClick(u("ЗД")); });
}
void TfrmNaznPlatej::rbtnBFClick() {
    guarded([this] { basisClick(u("БФ")); });
}
void TfrmNaznPlatej::rbtnTRClick() {
    guarded([this] { basisClick(u("ТР")); });
}
void TfrmNaznPlatej::rbtnRSClick() {
    guarded([this] { basisClick(u("РС")); });
}
void TfrmNaznPlatej::rbtnOTClick() {
    guarded([this] { basisClick(u("ОТ")); });
}
void TfrmNaznPlatej::rbtnRTClick() {
    guarded([this] { basisClick(u("РТ")); });
}
void TfrmNaznPlatej::rbtnVUClick() {
    guarded([this] { basisClick(u("ВУ")); });
}
void TfrmNaznPlatej::rbtnPRClick() {
    guarded([this] { basisClick(u("ПР")); });
}
void TfrmNaznPlatej::rbtnAPClick() {
    guarded([this] { basisClick(u("АП")); });
}
void TfrmNaznPlatej::rbtnARClick() {
    guarded([this] { basisClick(u("АР")); });
}
void TfrmNaznPlatej::rbtnSUClick() {
    guarded([this] { basisClick(u("СУ")); });
}

void TfrmNaznPlatej::cmbNalPerTPChange() {
    guarded([this] { periodKindChosen(ui_->cmbNalPerTP->currentText()); });
}

void TfrmNaznPlatej::cmbNalPerZDChange() {
    guarded([this] { periodKindChosen(ui_->cmbNalPerZD->currentText()); });
}

void TfrmNaznPlatej::cmbNalogChange() {
    guarded([this] { taxChosen(); });
}

// The row in cmbNalog is used as the index into IdNalogList, so whoever fills them must keep both
// in the same order. An index outside the list, including -1 for no selection, changes nothing.
void TfrmNaznPlatej::taxChosen() {
    const int index = ui_->cmbNalog->currentIndex();
    if (index < 0 || index >= state_.IdNalogList.size())
        return;
    // A tax deleted meanwhile changes nothing.
    const std::optional<Record> tax =
        store_.find(db::nalog::table, db::nalog::id_nalog, state_.IdNalogList.at(index));
    if (!tax)
        return;
    // A person has no КПП, so the hook is called only for other taxpayers, and only if it was
    // supplied.
    if (!state_.TaxPayerIsPerson && hooks_.setKpp)
        hooks_.setKpp(tax->trimmed(db::nalog::kpp));
    state_.CurKbk = tax->trimmed(db::nalog::kbk);
    // Called after CurKbk has the new value but before CurOkato and CurIdNalog do, so a hook that
    // reads those two would still see the previous tax.
    if (hooks_.refreshNaznLine)
        hooks_.refreshNaznLine();
    state_.CurOkato = tax->trimmed(db::nalog::okato);
    state_.CurIdNalog = tax->integer(db::nalog::id_nalog);
}

QList<std::pair<QString, QWidget*>> TfrmNaznPlatej::unprintableFields() const {
    QList<std::pair<QString, QWidget*>> failed;
    checkPrintable(printable_,
                   {{ui_->edtPrimech, u("НАЗНАЧЕНИЕ ПЛАТЕЖА")},
                    {ui_->edtNumberDocument, u("НОМЕР ДОКУМЕНТА")},
                    {ui_->edtKod, u("КОД (УИН)")}},
                   [&failed](QWidget* field, const QString& line) {
                       failed.append({line, field});
                   });
    return failed;
}

QList<std::pair<QString, QWidget*>> TfrmNaznPlatej::failedChecks() const {
    QList<std::pair<QString, QWidget*>> failed = unprintableFields();
    if (ui_->cmbNalog->count() == 0)
        failed.append({u("- НЕ ВЫБРАН НАЛОГ"), ui_->cmbNalog});
    if (rules_ == FillingRules::Current && !uinFormValid(ui_->edtKod->text()))
        failed.append({u("- [КОД] (УИН): 20 ИЛИ 25 ЦИФР ИЛИ ЗАГЛАВНЫХ ЛАТИНСКИХ БУКВ, ЛИБО 0"), ui_->edtKod});
    if (enpChosen())
        return failed; // the ЕНП asks for no payment type and no document
    if (checkedPaymentType().isEmpty()) {
        // The first payment type the basis allows.
        QWidget* box = nullptr;
        for (const QString& code : paymentTypeCodes())
            if (!box && paymentTypeBox(code)->isEnabled())
                box = paymentTypeBox(code);
        failed.append({u("- УКАЖИТЕ [ТИП ПЛАТЕЖА]"), box});
    }
    const BasisFamily family = basisFamily(checkedBasisCode());
    if (family == BasisFamily::Date || family == BasisFamily::Zero) {
        const QString number = ui_->edtNumberDocument->text();
        if (number.trimmed().isEmpty())
            failed.append({u("- ВВЕДИТЕ [НОМЕР ДОКУМЕНТА]"), ui_->edtNumberDocument});
        if (number.contains(u("№")))
            failed.append(
                {u("- В [НОМЕРЕ ДОКУМЕНТА] НЕ ДОЛЖЕН СОДЕРЖАТЬСЯ СИМВОЛ: №"), ui_->edtNumberDocument});
    }
    return failed;
}

QStringList TfrmNaznPlatej::confirmationFailures() const {
    QStringList lines;
    for (const auto& [line, field] : failedChecks())
        lines.append(line);
    return lines;
}

// Runs the checks again instead of remembering them, so it matches confirmationFailures only while
// the controls stay unchanged between the two calls.
QWidget* TfrmNaznPlatej::firstFailedField() const {
    const auto failed = failedChecks();
    return failed.isEmpty() ? nullptr : failed.first().second;
}

// Expects entries that failedChecks has passed, and writes them to state_ without checking again.
void TfrmNaznPlatej::convert() {
    state_.NaznPlatEntered = true;
    // Under other rules the stored УИН is left as it was, whatever the field shows.
    if (rules_ == FillingRules::Current)
        state_.CurKod = ui_->edtKod->text().trimmed();
    if (enpChosen()) {
        // Status 01 and the recipient are the order dialog's (see the assembly).
        const QString zero = QLatin1String(enp::kZero);
        // Overwrites the КБК and ОКТМО that taxChosen took from the tax, so in done this must run
        // after taxChosen. CurIdNalog is kept.
        state_.CurKbk = QLatin1String(enp::kKbk);
        state_.CurOkato = state_.CurOsnPlat = state_.CurNalPeriod = state_.CurNDocument = zero;
        state_.CurDataDocument = zero;
        state_.CurVidPlat.clear();
        state_.CurNaznPlat = ui_->edtPrimech->text();
        return;
    }
    state_.CurDataDocument = ui_->ChboxShow->isChecked() || !ui_->DatDocument->isEnabled()
                                 ? kAbsentDate
                                 : dateText(ui_->DatDocument->date());
    const QString code = checkedBasisCode();
    switch (basisFamily(code)) {
    case BasisFamily::Period: {
        const QComboBox* kinds = code == u("ТП") ? ui_->cmbNalPerTP : ui_->cmbNalPerZD;
        // The parts must have fixed widths for presetStored to find them again: kind "КВ", month
        // "01" and year "2024" give "КВ.01.2024".
        state_.CurNalPeriod = kinds->currentText() + QLatin1Char('.') + ui_->cmbMonth->currentText() +
                              QLatin1Char('.') + ui_->cmbYear->currentText();
        break;
    }
    case BasisFamily::Date:
        state_.CurNalPeriod = dateText(basisDatePicker(code)->date());
        break;
    case BasisFamily::Zero:
        state_.CurNalPeriod = static_cast<QLineEdit*>(basisZeroField(code))->text();
        break;
    // With no basis checked, the period already in state_ stays.
    case BasisFamily::Unknown:
        break;
    }
    state_.CurNDocument = ui_->edtNumberDocument->text();
    state_.CurVidPlat = checkedPaymentType();
    state_.CurNaznPlat = ui_->edtPrimech->text();
}

namespace {

// "Осталось 1 знак", "Осталось 3 знака", "Осталось 37 знаков".
QString charactersLeft(int n) {
    const int tens = n % 100, ones = n % 10;
    const char* word = tens >= 11 && tens <= 14 ? "знаков"
                       : ones == 1              ? "знак"
                       : ones >= 2 && ones <= 4 ? "знака"
                                                : "знаков";
    return QStringLiteral("Осталось %1 %2").arg(n).arg(QString::fromUtf8(word));
}

} // namespace

void TfrmNaznPlatej::watchPurposeLength(int limit) {
    if (limit <= 0)
        return;
    // The field takes a paste whole, so that the part cut off is known and told.
    ui_->edtPrimech->setMaxLength(32767);
    const auto count = [this, limit] {
        const int left = std::max(0, limit - int(ui_->edtPrimech->text().size()));
        ui_->lblPrimechLeft->setText(charactersLeft(left));
        ui_->lblPrimechLeft->setForegroundRole(left == 0 ? QPalette::Highlight : QPalette::PlaceholderText);
    };
    connect(ui_->edtPrimech, &QLineEdit::textChanged, this, count);
    connect(ui_->edtPrimech, &QLineEdit::textEdited, this,
            [this, limit] { guarded([this, limit] { purposeEdited(limit); }); });
    count();
}

void TfrmNaznPlatej::purposeEdited(int limit) {
    QLineEdit* edit = ui_->edtPrimech;
    QString text = edit->text();
    const int over = int(text.size()) - limit;
    if (over <= 0)
        return;
    // The characters just typed or pasted end at the cursor: their end goes.
    const int cursor = edit->cursorPosition();
    const int from = std::max(0, cursor - over);
    const QString cut = text.mid(from, over);
    text.remove(from, over);
    if (text.size() > limit) // a longer text set otherwise: its end
        text.truncate(limit);
    edit->setText(text);
    edit->setCursorPosition(std::min(from, int(text.size())));
    // One character more than the field holds is the counter's business; a paste cut short is told.
    if (over > 1)
        port_.message(QStringLiteral("НАЗНАЧЕНИЕ ПЛАТЕЖА ВМЕЩАЕТ НЕ БОЛЕЕ %1 ЗНАКОВ: ВСТАВЛЕННЫЙ ТЕКСТ НЕ "
                                     "ПОМЕСТИЛСЯ ЦЕЛИКОМ.\nНЕ ВОШЛО (%2 ЗН.): «%3»\nСОКРАТИТЕ ТЕКСТ, "
                                     "ЧТОБЫ ОН ПОМЕСТИЛСЯ.")
                          .arg(limit)
                          .arg(over)
                          .arg(cut),
                      MsgIcon::Warning, MsgButton::Ok, MsgButton::Ok);
}

bool TfrmNaznPlatej::confirmUin() {
    if (rules_ != FillingRules::Current)
        return true;
    RequisiteChecks checks;
    checks.uin(ui_->edtKod, u("УИН"), ui_->edtKod->text());
    return confirmRequisites(port_, this, checks);
}

void TfrmNaznPlatej::done(int result) {
    if (result == QDialog::Accepted && firstRefusedDate(this))
        return;
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    bool close = false;
    guarded([&] {
        const QStringList failures = confirmationFailures();
        if (!failures.isEmpty()) {
            QString text = u("НЕВЕРНО ЗАПОЛНЕНА ИНФОРМАЦИЯ, ИДЕНТИФИЦИРУЮЩАЯ ПЛАТЕЖ:\n");
            for (const QString& line : failures)
                text += line + QLatin1Char('\n');
            port_.message(text, MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
            // The focus goes where the first line points, its frame shown.
            if (QWidget* field = firstFailedField()) {
                setAttribute(Qt::WA_KeyboardFocusChange);
                field->setFocus(Qt::ShortcutFocusReason);
            }
            return;
        }
        if (!confirmUin())
            return;
        // A current tax that is not one of the listed taxpayer's (left from
        // another taxpayer) gives way to the tax shown, which is confirmed.
        if (!state_.IdNalogList.contains(state_.CurIdNalog))
            taxChosen();
        convert();
        close = true;
    });
    if (close)
        QDialog::done(result);
}

} // namespace tarvena
