#include "output/filter_dialog.h"

#include "core/amount_text.h"
#include "core/formats.h"
#include "data/books.h"
#include "data/browse_cursor.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "ui/date_edit.h"
#include "ui/field_sizes.h"
#include "ui/guard.h"
#include "ui/user_port.h"

#include "ui_filter_dialog.h"

#include <QSet>

#include <algorithm>

#include <QAbstractItemView>
#include <QKeyEvent>

#include <limits>

namespace tarvena {

namespace {

// The amount box as the dialog opens: twelve blanks, the point, two blanks.
const QString kEmptySumma = QString(12, QLatin1Char(' ')) + QStringLiteral(".  ");

const char* const kBadOperator = "НЕВЕРНО УКАЗАНО УСЛОВИЕ ПО СУММЕ:\n"
                                 "- ЗНАК СРАВНЕНИЯ ДОЛЖЕН БЫТЬ \"=\", \"<\" ИЛИ \">\"";

// Enter in an editable box whose list is closed goes on to the dialog, which
// confirms with its default button; the box would take it for itself.
class EnterToDialog : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* box = qobject_cast<QComboBox*>(watched);
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !box || box->view()->isVisible())
            return false;
        event->ignore(); // handled here, yet passed on to the dialog
        return true;
    }
};

void setupEditableCombo(QComboBox* box) {
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->installEventFilter(new EnterToDialog(box));
}

// Digit fields as wide as their positions, the account box likewise, and the
// drop-down lists of the name boxes as wide as their widest item.
void arrangeFilterDialog(Ui::TfrmFilter& ui) {
    setFieldWidthFor(ui.EdtSumma, 15);
    setFieldWidthFor(ui.edtInn, 12);
    setFieldWidthFor(ui.edtKpp, 9);
    setFieldWidthFor(ui.edtBikBank_payer, 9);
    setFieldWidthFor(ui.edtBikBank_poluch, 9);
    setFieldWidthFor(ui.edtSchet_Bank_poluch, 30);
    setComboWidthFor(ui.CmbSchet_payer, 30);
    for (QComboBox* box : {ui.cmbTaxPayer, ui.CmbBankPayer, ui.cmbBankPoluch})
        keepPopupWide(box, 20);
}

} // namespace

TfrmFilter::TfrmFilter(Store& store, BrowseCursors& cursors, UserPort& port, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmFilter>()), store_(&store), cursors_(&cursors),
      port_(&port) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    for (QSpinBox* box : {ui->EdtN1, ui->EdtN2})
        box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setupEditableCombo(ui->Cmboper);
    setupEditableCombo(ui->CmbSchet_payer);
    ui->EdtSumma->setAmountMask();
    ui->edtBikBank_payer->setDigitMask(9);
    ui->edtBikBank_poluch->setDigitMask(9);
    ui->edtSchet_Bank_poluch->setDigitMask(30);
    arrangeFilterDialog(*ui);

    connect(ui->cmbTaxPayer, &QComboBox::activated, this,
            [this] { guarded(&TfrmFilter::cmbTaxPayerChange); });
    connect(ui->CmbBankPayer, &QComboBox::activated, this,
            [this] { guarded(&TfrmFilter::CmbBankPayerChange); });
    connect(ui->cmbBankPoluch, &QComboBox::activated, this,
            [this] { guarded(&TfrmFilter::cmbBankPoluchChange); });
    connect(ui->EdtSumma, &MaskedEdit::exited, this, [this] { guarded(&TfrmFilter::EdtSummaExit); });
    // The debit dates count only while the box is ticked.
    connect(ui->chkSpis, &QCheckBox::toggled, this, [this](bool on) {
        ui->EdtSpis1->setEnabled(on);
        ui->EdtSpis2->setEnabled(on);
    });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { done(Select); });
    connect(ui->BitBtn3, &QPushButton::clicked, this, [this] { done(ClearSelection); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, [this] { done(Cancel); });
}

TfrmFilter::~TfrmFilter() = default;

void TfrmFilter::attach(Store& store, BrowseCursors& cursors, UserPort& port) {
    store_ = &store;
    cursors_ = &cursors;
    port_ = &port;
}

void TfrmFilter::guarded(void (TfrmFilter::*handler)()) {
    runGuarded(*port_, [this, handler] { (this->*handler)(); });
}

void TfrmFilter::prepare(const QDate& workDate) {
    ui->EdtN1->setValue(0);
    ui->EdtN2->setValue(0);
    ui->EdtDat1->setDate(workDate);
    ui->EdtDat2->setDate(workDate);
    ui->chkSpis->setChecked(true); // toggled: the dates follow the box
    ui->chkSpis->setChecked(false);
    ui->EdtSpis1->setDate(workDate);
    ui->EdtSpis2->setDate(workDate);

    ui->Cmboper->clear();
    ui->Cmboper->addItems({QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">")});
    ui->Cmboper->setCurrentIndex(-1);
    ui->Cmboper->setEditText(QStringLiteral("="));
    ui->EdtSumma->setMaskedText(kEmptySumma);

    TaxPayerIsPerson = true;
    IdTaxPayerList.clear();
    ui->cmbTaxPayer->clear();
    for (const Record& r : store_->walk(db::taxpayer::table)) {
        IdTaxPayerList.append(r.integer(db::taxpayer::id_taxpayer));
        ui->cmbTaxPayer->addItem(r.trimmed(db::taxpayer::name) + QStringLiteral(" | ") +
                                 r.trimmed(db::taxpayer::inn));
    }
    ui->cmbTaxPayer->setCurrentIndex(-1);
    ui->edtInn->clear();
    ui->edtKpp->clear();

    IdBankPayerList.clear();
    ui->CmbBankPayer->clear();
    for (const Record& r : store_->walk(db::bank::table)) {
        IdBankPayerList.append(r.integer(db::bank::id_bank));
        ui->CmbBankPayer->addItem(r.trimmed(db::bank::name_bank));
    }
    ui->CmbBankPayer->setCurrentIndex(-1);
    ui->edtBikBank_payer->setMaskedText(QString());

    IdRasschetFilterList.clear();
    ui->CmbSchet_payer->clear();
    for (const Record& r : store_->walk(db::rasschet::table)) {
        IdRasschetFilterList.append(r.integer(db::rasschet::id_rasschet));
        ui->CmbSchet_payer->addItem(r.trimmed(db::rasschet::n_schet));
    }
    ui->CmbSchet_payer->setCurrentIndex(-1);

    PoluchFilterList.clear();
    ui->cmbBankPoluch->clear();
    for (const Record& r : store_->walk(db::poluch::table)) {
        const int bankKey = r.integer(db::poluch::id_bank);
        const std::optional<Record> bank =
            store_->find(db::bank_poluch::table, db::bank_poluch::id_bank, bankKey);
        // A recipient whose bank row is missing is still offered (by its account):
        // orders to it can be selected all the same.
        const QString bankName = bank ? bank->trimmed(db::bank_poluch::name_bank) : QString();
        const PoluchItem item{QString::number(bankKey), QString::number(r.integer(db::poluch::id_poluch)),
                              r.trimmed(db::poluch::schet_poluch)};
        PoluchFilterList.append(item);
        ui->cmbBankPoluch->addItem(bankName + QStringLiteral(" | ") + item.schet);
    }
    ui->cmbBankPoluch->setCurrentIndex(-1);
    ui->edtBikBank_poluch->setMaskedText(QString());
    ui->edtSchet_Bank_poluch->setMaskedText(QString());
}

void TfrmFilter::cmbTaxPayerChange() {
    const int index = ui->cmbTaxPayer->currentIndex();
    if (index < 0 || index >= IdTaxPayerList.size())
        return;
    const int id = IdTaxPayerList[index];
    TaxPayerIsPerson = true;
    const std::optional<Record> taxpayer = store_->find(db::taxpayer::table, db::taxpayer::id_taxpayer, id);
    if (!taxpayer) {
        ui->edtInn->clear();
        ui->edtKpp->clear();
        return;
    }
    if (taxpayer->integer(db::taxpayer::type_taxpayer) == 0)
        TaxPayerIsPerson = false;
    ui->edtInn->setText(taxpayer->trimmed(db::taxpayer::inn));

    // The taxpayer row holds no КПП; the taxpayer's taxes do. Shown when they
    // agree on one, left empty otherwise.
    QSet<QString> kpps;
    for (const Record& tax : store_->walk(db::nalog::table, db::nalog::id_taxpayer, id)) {
        const QString kpp = tax.trimmed(db::nalog::kpp);
        if (!kpp.isEmpty())
            kpps.insert(kpp);
    }
    ui->edtKpp->setText(kpps.size() == 1 ? *kpps.cbegin() : QString());

    // An open taxpayers window follows the chosen taxpayer.
    const Book& taxpayers = book(BookId::Taxpayer);
    if (BrowseCursor* cursor = cursors_->byToken(taxpayers.token); cursor && cursor->isOpen())
        cursor->locate(taxpayers.key, id);
}

void TfrmFilter::CmbBankPayerChange() {
    const int index = ui->CmbBankPayer->currentIndex();
    if (index < 0 || index >= IdBankPayerList.size())
        return;
    const int id = IdBankPayerList[index];
    const std::optional<Record> bank = store_->find(db::bank::table, db::bank::id_bank, id);
    ui->edtBikBank_payer->setMaskedText(bank ? bank->text(db::bank::bik_banl) : QString());

    IdRasschetFilterList.clear();
    ui->CmbSchet_payer->clear();
    for (const Record& r : store_->walk(db::rasschet::table, db::rasschet::id_bank, id)) {
        IdRasschetFilterList.append(r.integer(db::rasschet::id_rasschet));
        ui->CmbSchet_payer->addItem(r.trimmed(db::rasschet::n_schet));
    }
    ui->CmbSchet_payer->setCurrentIndex(IdRasschetFilterList.isEmpty() ? -1 : 0);
}

void TfrmFilter::cmbBankPoluchChange() {
    const int index = ui->cmbBankPoluch->currentIndex();
    if (index < 0 || index >= PoluchFilterList.size())
        return;
    const PoluchItem& item = PoluchFilterList[index];
    const std::optional<Record> bank =
        store_->find(db::bank_poluch::table, db::bank_poluch::id_bank, item.bankKey.toInt());
    ui->edtBikBank_poluch->setMaskedText(bank ? bank->text(db::bank_poluch::bik_bank) : QString());
    ui->edtSchet_Bank_poluch->setMaskedText(item.schet);
}

void TfrmFilter::EdtSummaExit() {
    // Unlike the payment order's amount, an empty box becomes 0.00 here.
    const QString normal = NormalizeSumma(ui->EdtSumma->maskedText()).trimmed();
    ui->EdtSumma->setMaskedText(normal.rightJustified(15, QLatin1Char(' ')));
}

std::optional<int> TfrmFilter::chosenAccount() const {
    const QString text = ui->CmbSchet_payer->currentText().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    int index = ui->CmbSchet_payer->currentIndex();
    if (index < 0 || ui->CmbSchet_payer->itemText(index) != text)
        index = ui->CmbSchet_payer->findText(text, Qt::MatchExactly);
    if (index < 0 || index >= IdRasschetFilterList.size())
        return std::nullopt;
    return IdRasschetFilterList[index];
}

JournalFilter TfrmFilter::condition() const {
    JournalFilter filter;
    const int from = ui->EdtN1->value();
    const int to = ui->EdtN2->value();
    if (from != 0 && to != 0)
        filter.add(FilterClause::numberRange(from, to));

    filter.add(FilterClause::dateRange(ui->EdtDat1->date(), ui->EdtDat2->date()));
    if (ui->chkSpis->isChecked())
        filter.add(FilterClause::debitRange(ui->EdtSpis1->date(), ui->EdtSpis2->date()));

    const QString summa = ui->EdtSumma->maskedText();
    const std::optional<qint64> kopecks = kopecksFromText(summa);
    FilterComparison::Op op;
    if (kopecks && *kopecks != 0 && filterOpFromText(ui->Cmboper->currentText(), &op))
        filter.add(FilterClause::amount(op, *kopecks, ui->Cmboper->currentText(), summa));

    const int taxpayer = ui->cmbTaxPayer->currentIndex();
    if (taxpayer >= 0 && taxpayer < IdTaxPayerList.size())
        filter.add(FilterClause::taxpayer(IdTaxPayerList[taxpayer]));

    if (ui->CmbBankPayer->currentIndex() >= 0) {
        if (const std::optional<int> account = chosenAccount())
            filter.add(FilterClause::rasschet(*account));
        else
            filter.add(FilterClause::noRasschet());
    }

    const int poluch = ui->cmbBankPoluch->currentIndex();
    if (poluch >= 0 && poluch < PoluchFilterList.size()) {
        const PoluchItem& item = PoluchFilterList[poluch];
        filter.add(FilterClause::poluch(item.poluchKey.toInt(), item.poluchKey));
    }
    return filter;
}

void TfrmFilter::done(int result) {
    if (result == Select && firstRefusedDate(this))
        return;
    if (result == Select) {
        // The box may still hold the text as typed (Enter pressed in it).
        EdtSummaExit();
        const std::optional<qint64> kopecks = kopecksFromText(ui->EdtSumma->maskedText());
        FilterComparison::Op op;
        if (kopecks && *kopecks != 0 && !filterOpFromText(ui->Cmboper->currentText(), &op)) {
            port_->message(QString::fromUtf8(kBadOperator), MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
            ui->Cmboper->setFocus();
            return;
        }
    }
    QDialog::done(result);
}

void TfrmFilter::reject() {
    done(Cancel);
}

} // namespace tarvena
