#pragma once

#include "core/filling_rules.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace Ui {
class TfrmNaznPlatej;
}

namespace tarvena {

class Clock;
class DateEdit;
class PrintableCharacters;
class Store;
class UserPort;
struct PaymentOrderState;

// The three families of the bases of payment.
enum class BasisFamily { Period, Date, Zero, Unknown };
BasisFamily basisFamily(const QString& code);

// The dialog "ИДЕНТИФИКАЦИЯ ПЛАТЕЖА": the tax, the basis, the tax period, the
// basis document, the payment type and the purpose. On confirmation it writes
// the current identification of the editing state.
class TfrmNaznPlatej : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int helpContext READ helpContext CONSTANT)
public:
    // What the dialog does to the order dialog that opened it.
    struct OrderHooks {
        std::function<void(const QString&)> setKpp; // edtKpp of the order dialog
        std::function<void()> refreshNaznLine;
    };

    // The rules the dialog fills the identification by; before the pre-set.
    // Under today's rules it shows field 22 (the УИН) and the single tax
    // payment (ЕНП); under the program's own rules neither.
    void setFillingRules(FillingRules rules);
    // What the printed form can show: the purpose, the document's number and
    // the УИН are refused on confirmation when it cannot show them.
    void setPrintable(const PrintableCharacters* printable) { printable_ = printable; }
    FillingRules fillingRules() const { return rules_; }
    // The single tax payment is chosen: the tax's КПП is kept, the basis,
    // period, document and payment type are not asked, fields 104-109 take
    // the ЕНП's values on confirmation.
    bool enpChosen() const;
    // The ЕНП box clicked, or set by the pre-set.
    void enpClick();

    TfrmNaznPlatej(Store& store, UserPort& port, const Clock& clock, QDate workDate, PaymentOrderState& state,
                   OrderHooks hooks, QWidget* parent = nullptr);
    ~TfrmNaznPlatej() override;

    int helpContext() const { return 200; }
    Ui::TfrmNaznPlatej& ui() { return *ui_; }

    // The twelve basis codes, top to bottom, and the ten payment type codes.
    static const QStringList& basisCodes();
    static const QStringList& paymentTypeCodes();
    QRadioButton* basisButton(const QString& code) const;
    DateEdit* basisDatePicker(const QString& code) const; // date bases only
    QLabel* basisDateLabel(const QString& code) const;    // date bases only
    QWidget* basisZeroField(const QString& code) const;   // zero bases only
    QCheckBox* paymentTypeBox(const QString& code) const;
    QString checkedBasisCode() const;
    QString checkedPaymentType() const;

    // Shows and enables the period control of the basis, hides and disables the
    // others, and sets the number, date and payment type controls for it.
    void ApplyBasisLayout(const QString& code);
    // Labels of the number and the date; storedBasis: the dialog opens on a
    // stored identification of this basis.
    void setBasisLabels(const QString& code, bool storedBasis);

    // List fillers of the pre-set.
    void fillPeriodKinds();
    void fillMonths(const QStringList& items, const QString& selected);
    void fillYears(int firstYear, const QString& selected);
    // The first year .. 2029 or the current year + 3, whichever is later.
    static QStringList yearItems(int firstYear, int currentYear);

    // The pre-set of a new identification and of a stored one (from the editing state).
    void presetNew();
    void presetStored();

    // The basis reaction, as run by a click on the basis's button.
    void basisClick(const QString& code);
    // The period kind rule for a chosen kind name.
    void periodKindChosen(const QString& kindName);
    // The payment type exclusion after a click on a box.
    void paymentTypeClick(QCheckBox* box);

    // The confirmation checks: the failed lines, in order, and the control
    // the first of them names (null when none failed).
    QStringList confirmationFailures() const;
    QWidget* firstFailedField() const;

    void done(int result) override;

public Q_SLOTS:
    void rbtnTPClick();
    void rbtnZDClick();
    void rbtnBFClick();
    void rbtnTRClick();
    void rbtnRSClick();
    void rbtnOTClick();
    void rbtnRTClick();
    void rbtnVUClick();
    void rbtnPRClick();
    void rbtnAPClick();
    void rbtnARClick();
    void rbtnSUClick();
    void cmbNalPerTPChange();
    void cmbNalPerZDChange();
    void cmbNalogChange();

private:
    // The purpose takes as many characters as its column holds: a line under
    // it counts what is left as the bookkeeper types; what does not fit is
    // refused, and a paste cut short is told with the part left out.
    void watchPurposeLength(int limit);
    void purposeEdited(int limit);
    // Under today's rules, a УИН of the right form whose control digit does
    // not agree is asked about as the order's requisites are: true to go on.
    bool confirmUin();
    QList<std::pair<QString, QWidget*>> failedChecks() const;
    QList<std::pair<QString, QWidget*>> unprintableFields() const;
    // The tax choice for the item shown in cmbNalog.
    void taxChosen();
    void guarded(const std::function<void()>& action);
    void convert();

    Store& store_;
    UserPort& port_;
    const Clock& clock_;
    QDate workDate_;
    PaymentOrderState& state_;
    OrderHooks hooks_;
    FillingRules rules_ = FillingRules::Program;
    const PrintableCharacters* printable_ = nullptr;
    std::unique_ptr<Ui::TfrmNaznPlatej> ui_;
};

} // namespace tarvena
