#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TfrmPlatej;
}

namespace tarvena {

class Clock;
class PrintableCharacters;
class RequisiteChecks;
class Store;
class UserPort;
struct PaymentOrderState;

// The dialog "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ" in which one payment order is composed. The
// journal's Add and Edit fill it and the editing state, run it and write the
// record on OK. It keeps the dependent fields in step with the taxpayer,
// account and recipient chosen, normalises the amount, opens the
// identification dialog and refuses to close while the order is incomplete.
class TfrmPlatej : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int helpContext READ helpContext CONSTANT)
public:
    TfrmPlatej(Store& store, UserPort& port, const Clock& clock, QDate workDate, PaymentOrderState& state,
               QWidget* parent = nullptr);
    ~TfrmPlatej() override;

    int helpContext() const { return 200; }
    Ui::TfrmPlatej& ui() { return *ui_; }

    // The fifteen payer statuses of cmbstatus, in their order.
    static const QStringList& statusItems();

    // Whether the tax idNalog is one of the taxpayer's own: an order is never
    // saved with another taxpayer's tax (its КБК, ОКАТО and КПП).
    static bool taxOfTaxpayer(const Store& store, int idNalog, int idTaxpayer);

    // Digit 14 of CurKbk from the payment type, then the identification line.
    void RefreshNaznLine();

    // The dependent fields of the chosen account and recipient (lookups that
    // find nothing empty their fields).
    void fillPayerBank();
    void fillRecipient();

    // The whole order's requisites a bank checks (the payer's and the
    // recipient's ИНН, КПП, accounts with their banks' БИК, the КБК), each
    // with the choice the bookkeeper changes to mend it. Saving asks about
    // them once the order is complete.
    void checkRequisites(RequisiteChecks& checks) const;
    // Refills cmbPoluch from the book and selects the recipient idPoluch
    // (set by the journal's commands, which own the pick lists).
    std::function<void(int idPoluch)> refillRecipients;
    // The single tax payment confirmed in the identification dialog: the
    // status 01, and the Treasury as the recipient: found in the book by its
    // ИНН and account, or, on the bookkeeper's word, added with its bank.
    void enpConfirmed();
    // The number shown is only proposed: on a shared database the number is
    // issued when the order is saved, and another bookkeeper's order saved
    // first takes it. A line under the number says so.
    void showNumberAsProposed();
    // What the printed form can show: the status typed here and the texts of
    // the identification dialog are refused on confirmation when it cannot.
    void setPrintable(const PrintableCharacters* printable) { printable_ = printable; }
    // A copy does not take the original's УИН (it names one accrual): field
    // 22 of the copy is "0", and a line under the identification says so,
    // naming the code left behind, until a УИН is typed in the identification.
    void showKodNotCopied(const QString& kod);

public Q_SLOTS:
    void cmbTaxPayerChange();
    void cmbRasschetChange();
    void cmbPoluchChange();
    void edtSummaEnter();
    void edtSummaExit();
    void btnNaznPlatClick();

public:
    void done(int result) override;

private:
    void taxPayerChanged();
    void naznPlatClicked();
    QString kppOfTax(int idNalog) const;
    QString payerAccount() const;

    Store& store_;
    UserPort& port_;
    const Clock& clock_;
    QDate workDate_;
    PaymentOrderState& state_;
    const PrintableCharacters* printable_ = nullptr;
    std::unique_ptr<Ui::TfrmPlatej> ui_;
};

} // namespace tarvena
