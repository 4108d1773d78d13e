#pragma once

#include "core/journal_filter.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class TfrmFilter;
}

namespace tarvena {

class Store;
class BrowseCursors;
class UserPort;

// The selection dialog "Выборка": the user composes the condition on the
// journal from a number range, a date range, an amount, a taxpayer, a payer's
// bank and account, and a recipient. Lists are filled by store walks, so they
// never move a browse window; the one handler that does on purpose is
// cmbTaxPayerChange (an open taxpayers window follows the chosen taxpayer).
class TfrmFilter : public QDialog {
    Q_OBJECT
public:
    // Results of the three buttons.
    enum Result { Select = 1, Cancel = 2, ClearSelection = 8 };

    // What an item of cmbBankPoluch stands for: the recipient's bank key and
    // the recipient's key (decimal texts) and the recipient's account.
    struct PoluchItem {
        QString bankKey;
        QString poluchKey;
        QString schet;
    };

    TfrmFilter(Store& store, BrowseCursors& cursors, UserPort& port, QWidget* parent = nullptr);
    ~TfrmFilter() override;

    // Binds the dialog to the session's store, cursors and port for one run.
    void attach(Store& store, BrowseCursors& cursors, UserPort& port);

    // Fills the dialog afresh from the tables: both dates at workDate, every
    // list filled with nothing chosen, the numbers 0, the amount box empty.
    void prepare(const QDate& workDate);

    // The condition of the dialog's present values, clauses in their fixed
    // order. Call after the amount box has been normalised (done(Select) does it).
    JournalFilter condition() const;

    // The parallel id lists of the dialog's own lists (same index as the items).
    QList<int> IdTaxPayerList;
    QList<int> IdBankPayerList;
    QList<int> IdRasschetFilterList;
    QList<PoluchItem> PoluchFilterList;
    // Whether the taxpayer last chosen here is a natural person.
    bool TaxPayerIsPerson = true;

    // Select normalises the amount and refuses an operator other than "=",
    // "<" or ">" when an amount is given. Cancel, Escape and the close box give 2.
    void done(int result) override;
    void reject() override;

public Q_SLOTS:
    void cmbTaxPayerChange();
    void CmbBankPayerChange();
    void cmbBankPoluchChange();
    void EdtSummaExit();

private:
    // The chosen account's key; nullopt when the account box holds no account
    // of its list (empty, or text that is none of its items).
    std::optional<int> chosenAccount() const;
    void guarded(void (TfrmFilter::*handler)());

    std::unique_ptr<Ui::TfrmFilter> ui;
    Store* store_;
    BrowseCursors* cursors_;
    UserPort* port_;
};

} // namespace tarvena
