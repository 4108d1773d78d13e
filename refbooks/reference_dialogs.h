#pragma once

#include "core/bik_directory.h"
#include "core/filling_rules.h"
#include "refbooks/reference_dialog.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace tarvena {

class MaskedEdit;
class MemoEdit;
class UserPort;

// A drop-down list of records and the parallel list of their keys: item i
// stands for the record whose key is ids[i]. Filled by the command.
struct PickList {
    QComboBox* combo = nullptr;
    QList<int> ids;

    void fill(const QStringList& items, const QList<int>& keys);
    // Index of the item whose key is key, or -1.
    int indexOf(int key) const;
    // The key of the chosen item; fallback when nothing is chosen.
    int chosenId(int fallback = 0) const;
};

// The controls of each dialog carry the system's names and are set once by
// the constructor from the dialog's layout.

class TfrmTaxPayer : public ReferenceDialog {
    Q_OBJECT
public:
    explicit TfrmTaxPayer(UserPort& port, QWidget* parent = nullptr);
    void runChecks(CheckList& failed) const override;
    void checkRequisites(RequisiteChecks& checks) const override;

    // RadioGroup1: 0 = "ЮР. ЛИЦО", 1 = "ФИЗ. ЛИЦО".
    int typeIndex() const;
    void setTypeIndex(int index);

    QLineEdit* edtNaimk = nullptr;
    MemoEdit* edtNaimk_p = nullptr;
    MaskedEdit* edtInn = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* rbtnJur = nullptr;
    QRadioButton* rbtnFiz = nullptr;
    QCheckBox* chbMark = nullptr;
};

class TfrmNalog : public ReferenceDialog {
    Q_OBJECT
public:
    explicit TfrmNalog(UserPort& port, QWidget* parent = nullptr);
    void runChecks(CheckList& failed) const override;
    void checkRequisites(RequisiteChecks& checks) const override;

    // Fills cmbTaxpayer with its keys and TypeTaxPayerList with the type of
    // the taxpayer behind each item.
    void setTaxpayers(const QStringList& items, const QList<int>& keys, const QList<int>& types);
    // Chooses the item and sets edtKpp's enabled state by its taxpayer's
    // type, leaving the text as it is.
    void presetTaxpayer(int index);
    // Under today's rules the code of field 105 is the ОКТМО, 8 or 11 digits;
    // under the program's own the ОКАТО, 11 digits. The column is the same.
    void setFillingRules(FillingRules rules);
    int taxpayerId(int fallback = 0) const { return taxpayers_.chosenId(fallback); }
    const QList<int>& idTaxPayerNalogList() const { return taxpayers_.ids; }
    const QList<int>& typeTaxPayerList() const { return typeTaxPayerList_; }

    QComboBox* cmbTaxpayer = nullptr;
    MaskedEdit* edtKBK = nullptr;
    QLineEdit* edtNaimk = nullptr;
    MaskedEdit* edtOKATO = nullptr;
    MaskedEdit* edtKpp = nullptr;

public Q_SLOTS:
    // The user picked a taxpayer: a natural person has no КПП, so the field
    // is emptied and disabled; for a legal entity it is enabled again.
    void cmbTaxpayerChange(int index);

private:
    PickList taxpayers_;
    QList<int> typeTaxPayerList_;
    FillingRules rules_ = FillingRules::Program;
};

// The directory of БИК a bank dialog fills from and checks against.
struct BikLookup {
    std::function<std::optional<BikEntry>(const QString& bik)> find;
    QDate date; // the directory's, for the messages
};

// The two bank dialogs share their controls and checks.
class BankDialog : public ReferenceDialog {
    Q_OBJECT
public:
    void runChecks(CheckList& failed) const override;
    // The bank's correspondent account is checked with its own БИК; with a
    // directory of БИК, also the БИК (absent, closed) and the account
    // against the directory's.
    void checkRequisites(RequisiteChecks& checks) const override;
    // Without one (the directory not imported), the dialog works as before.
    // Set once the record's values are shown: the БИК it holds is not looked
    // up again unless the bookkeeper changes it.
    void setBikDirectory(BikLookup lookup);

public Q_SLOTS:
    // The БИК typed and left: a БИК of the directory in force fills the
    // names (with the city) and the correspondent account. An empty field
    // takes its value at once; one holding something else is replaced only
    // when the bookkeeper says so. Each БИК is looked up once while it stays.
    void edtBikExit();

public:
    QLineEdit* edtNaimk = nullptr;
    MemoEdit* edtNaimk_p = nullptr;
    MaskedEdit* edtInn = nullptr;
    MaskedEdit* edtKpp = nullptr;
    MaskedEdit* edtBik = nullptr;
    MaskedEdit* edtSchet = nullptr;

protected:
    BankDialog(UserPort& port, QWidget* parent);
    // Sets up the layout and takes its controls.
    template <class Layout> void build(Layout& ui);

private:
    void setUpFields(QPushButton* save, QPushButton* cancel);

    BikLookup directory_;
    QString lookedUp_; // the БИК edtBikExit last looked up
};

class TfrmBank : public BankDialog {
    Q_OBJECT
public:
    explicit TfrmBank(UserPort& port, QWidget* parent = nullptr);
};

class TfrmBankPoluch : public BankDialog {
    Q_OBJECT
public:
    explicit TfrmBankPoluch(UserPort& port, QWidget* parent = nullptr);
};

class TfrmPoluch : public ReferenceDialog {
    Q_OBJECT
public:
    explicit TfrmPoluch(UserPort& port, QWidget* parent = nullptr);
    void runChecks(CheckList& failed) const override;
    // The account is checked with the БИК of the bank chosen.
    void checkRequisites(RequisiteChecks& checks) const override;

    PickList& banks() { return banks_; } // IdBankPoluchList beside cmbBank
    // The БИК of the bank behind each item of cmbBank; filled by the command.
    QStringList bankBiks;

    QLineEdit* edtNaimk = nullptr;
    MemoEdit* edtNaimk_p = nullptr;
    MaskedEdit* edtInn = nullptr;
    MaskedEdit* edtKpp = nullptr;
    MaskedEdit* edtSchet = nullptr;
    QComboBox* cmbBank = nullptr;
    QCheckBox* chbMark = nullptr;

private:
    PickList banks_;
};

class TfrmRasschet : public ReferenceDialog {
    Q_OBJECT
public:
    explicit TfrmRasschet(UserPort& port, QWidget* parent = nullptr);
    void runChecks(CheckList& failed) const override;
    // The account is checked with the БИК of the bank chosen.
    void checkRequisites(RequisiteChecks& checks) const override;

    PickList& taxpayers() { return taxpayers_; } // IdTaxPayerRasschetList beside cmbTaxpayer
    PickList& banks() { return banks_; }         // IdBankList beside cmbBank
    // The БИК of the bank behind each item of cmbBank; filled by the command.
    QStringList bankBiks;

    QComboBox* cmbTaxpayer = nullptr;
    MaskedEdit* edtSchet = nullptr;
    QComboBox* cmbBank = nullptr;
    QCheckBox* chbMark = nullptr;

private:
    PickList taxpayers_;
    PickList banks_;
};

// Kinds of operation and payment priorities: a two-digit code and a name.
class CodeNameDialog : public ReferenceDialog {
    Q_OBJECT
public:
    MaskedEdit* edtCod = nullptr;
    QLineEdit* edtNaimk = nullptr;
    QCheckBox* chbMark = nullptr;

protected:
    CodeNameDialog(UserPort& port, int helpContext, QWidget* parent);
    // Sets up the layout and takes its controls.
    template <class Layout> void build(Layout& ui);
};

class TfrmVid_Oper : public CodeNameDialog {
    Q_OBJECT
public:
    explicit TfrmVid_Oper(UserPort& port, QWidget* parent = nullptr);
    void runChecks(CheckList& failed) const override;
};

class TfrmOcher_Pl : public CodeNameDialog {
    Q_OBJECT
public:
    explicit TfrmOcher_Pl(UserPort& port, QWidget* parent = nullptr);
    void runChecks(CheckList& failed) const override;
};

class TfrmVidPlat : public ReferenceDialog {
    Q_OBJECT
public:
    explicit TfrmVidPlat(UserPort& port, QWidget* parent = nullptr);

    QLineEdit* edtNaimk = nullptr;
    QCheckBox* chbMark = nullptr;
};

} // namespace tarvena
