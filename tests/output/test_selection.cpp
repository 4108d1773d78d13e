#include "data/browse_cursor.h"
#include "data/store.h"
#include "output/filter_dialog.h"
#include "output/selection_command.h"
#include "output/selection_state.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/fixtures/test_database.h"
#include "ui/command_context.h"
#include "ui/date_edit.h"
#include "ui/masked_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace tarvena;
using tarvena::test::JournalRow;
using tarvena::test::ScriptedPort;
using tarvena::test::TestDatabase;

namespace {

const QDate kWorkDate(2026, 3, 15);
// The condition an untouched dialog yields, because both date boxes start at the working date.
// Cases that leave the dates alone append their own clause to it.
const QString kToday = QStringLiteral("Data_plat >= 15.03.2026 AND Data_plat <= 15.03.2026");

template <typename T> T* control(QDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Chooses an item of a list as the user does.
void choose(QDialog& dialog, const char* name, int index) {
    auto* box = control<QComboBox>(dialog, name);
    box->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so it is emitted by hand. Without it, code that listens for activated() would not run.
    Q_EMIT box->activated(index);
}

void press(QDialog& dialog, const char* name) {
    control<QPushButton>(dialog, name)->click();
}

// Two taxpayers, two payer's banks (the second without accounts), two
// recipients at two recipient's banks, and five orders:
//   no. date        amount   taxpayer account recipient
//   0   15.03.2026  1000.00  1        1       1
//   1   15.03.2026  1234.50  2        2       2
//   2   15.03.2026  2000.00  1        1       2
//   3   14.03.2026  5000.00  1        1       1
//   4   15.03.2026   700.00  1        0       1
struct Books {
    Books() {
        db.addTaxpayer(QStringLiteral("ООО Ромашка"), QStringLiteral("7701234567"), 0);
        db.addTaxpayer(QStringLiteral("Петров И.И."), QStringLiteral("770212345678"), 1);
        db.addNalog(1, QStringLiteral("18210101011011000110"), QStringLiteral("Налог на прибыль"),
                    QStringLiteral("45286575000"), QStringLiteral("770101001"));
        db.addNalog(1, QStringLiteral("18210102010011000110"), QStringLiteral("НДФЛ"),
                    QStringLiteral("45286575000"), QStringLiteral("770101001"));
        db.addBank(QStringLiteral("Сбербанк"), QStringLiteral("7707083893"), QStringLiteral("773601001"),
                   QStringLiteral("044525225"));
        db.addBank(QStringLiteral("ВТБ"), QStringLiteral("7702070139"), QStringLiteral("770201001"),
                   QStringLiteral("044525187"));
        db.addRasschet(1, 1, QStringLiteral("40702810000000000001"));
        db.addRasschet(2, 1, QStringLiteral("40802810000000000002"));
        db.addBankPoluch(QStringLiteral("ГУ Банка России"), QStringLiteral("7702235133"),
                         QStringLiteral("770201002"), QStringLiteral("044583001"));
        db.addBankPoluch(QStringLiteral("Отделение Тула"), QStringLiteral("7102235133"),
                         QStringLiteral("710201002"), QStringLiteral("047003001"));
        db.addPoluch(QStringLiteral("ИФНС 1"), 1, QStringLiteral("7701000001"), QStringLiteral("770101001"),
                     QStringLiteral("40101810800000010041"));
        db.addPoluch(QStringLiteral("ИФНС 2"), 2, QStringLiteral("7101000002"), QStringLiteral("710101001"),
                     QStringLiteral("40101810700000010107"));
        addOrder({2026, 3, 15}, 100000, 1, 1, 1);
        addOrder({2026, 3, 15}, 123450, 2, 2, 2);
        addOrder({2026, 3, 15}, 200000, 1, 1, 2);
        addOrder({2026, 3, 14}, 500000, 1, 1, 1);
        addOrder({2026, 3, 15}, 70000, 1, 0, 1);
        // Order 1 the bank debited, as its statement said.
        db.store().updateWhere(QStringLiteral("journal_platej"), QStringLiteral("id_journal"), 1,
                               {{QStringLiteral("data_spis"), QDate(2026, 3, 16)}});
        cursors.journal().open();
    }

    void addOrder(QDate date, qint64 kopecks, int taxpayer, int account, int poluch) {
        JournalRow row;
        row.dataPlat = date;
        row.kopecks = kopecks;
        row.idTaxpayer = taxpayer;
        row.idRasschet = account;
        row.idPoluch = poluch;
        db.addJournal(row);
    }

    CommandContext context() {
        // Built anew for each run(), so a test that changes workDate between two runs has the new
        // date used by the next one.
        return CommandContext{db.store(), cursors, port, clock, workDate, QStringLiteral("JOURNAL"),
                              nullptr,    {},      {}};
    }

    void run() {
        CommandContext ctx = context();
        selectJournalOrders(ctx, state);
    }

    // The numbers of the orders the journal window shows.
    QList<int> shown() const {
        QList<int> numbers;
        // Read through the journal cursor and not from the store, so a filter set on the cursor
        // shortens the list.
        BrowseCursor& journal = cursors.journal();
        for (int i = 0; i < journal.count(); ++i)
            numbers << journal.recordAt(i).integer(QStringLiteral("id_journal"));
        return numbers;
    }

    TestDatabase db;
    // Members are constructed in the order of declaration, so db has to stand above the cursors
    // that take its store.
    BrowseCursors cursors{db.store()};
    ScriptedPort port;
    test::FixedClock clock{kWorkDate};
    QDate workDate = kWorkDate;
    SelectionState state;
};

using Fill = std::function<void(QDialog&)>;

struct ClauseCase {
    const char* name;
    Fill fill;
    QString text;
    QList<int> shown;
};

QList<ClauseCase> clauseCases() {
    const auto amount = [](const char* op, const char* typed) {
        return [op, typed](QDialog& d) {
            control<QComboBox>(d, "Cmboper")->setEditText(QString::fromLatin1(op));
            control<MaskedEdit>(d, "EdtSumma")->setMaskedText(QString::fromLatin1(typed));
        };
    };
    return {
        {"nothing touched: the working day only", [](QDialog&) {}, kToday, {0, 1, 2, 4}},
        {"only one number box set",
         [](QDialog& d) { control<QSpinBox>(d, "EdtN1")->setValue(1); },
         kToday,
         {0, 1, 2, 4}},
        {"number range and a month",
         [](QDialog& d) {
             control<QSpinBox>(d, "EdtN1")->setValue(1);
             control<QSpinBox>(d, "EdtN2")->setValue(3);
             control<DateEdit>(d, "EdtDat1")->setDate({2026, 3, 1});
             control<DateEdit>(d, "EdtDat2")->setDate({2026, 3, 31});
         },
         QStringLiteral("id_journal >= 1 AND id_journal <= 3 AND Data_plat >= 01.03.2026 AND Data_plat <= "
                        "31.03.2026"),
         {1, 2, 3}},
        {"a single earlier day, compared as whole days",
         [](QDialog& d) {
             control<DateEdit>(d, "EdtDat1")->setDate({2026, 3, 14});
             control<DateEdit>(d, "EdtDat2")->setDate({2026, 3, 14});
         },
         QStringLiteral("Data_plat >= 14.03.2026 AND Data_plat <= 14.03.2026"),
         {3}},
        {"start after end: nothing",
         [](QDialog& d) {
             control<DateEdit>(d, "EdtDat1")->setDate({2026, 3, 16});
         },
         QStringLiteral("Data_plat >= 16.03.2026 AND Data_plat <= 15.03.2026"),
         {}},
        {"amount 0.00 adds no clause", amount("=", "0           .00"), kToday, {0, 1, 2, 4}},
        {"any operator goes unchecked without an amount",
         amount("<>", "            .  "),
         kToday,
         {0, 1, 2, 4}},
        {"amount above 1234.50",
         amount(">", "1234        .5 "),
         kToday + QStringLiteral(" AND Summa_plat >        1234.50"),
         {2}},
        {"amount equal to 1234.50",
         amount("=", "1234        .5 "),
         kToday + QStringLiteral(" AND Summa_plat =        1234.50"),
         {1}},
        {"amount below 1000 (as numbers, not texts)",
         amount("<", "1000        .  "),
         kToday + QStringLiteral(" AND Summa_plat <        1000.00"),
         {4}},
        {"taxpayer",
         [](QDialog& d) { choose(d, "cmbTaxPayer", 1); },
         kToday + QStringLiteral(" AND  id_Taxpayer =2"),
         {1}},
        {"bank with accounts: its first account",
         [](QDialog& d) { choose(d, "CmbBankPayer", 0); },
         kToday + QStringLiteral(" AND  Id_Rasschet= 1"),
         {0, 2}},
        {"bank with accounts, the other account typed",
         [](QDialog& d) {
             choose(d, "CmbBankPayer", 0);
             control<QComboBox>(d, "CmbSchet_payer")->setEditText(QStringLiteral("40802810000000000002"));
         },
         kToday + QStringLiteral(" AND  Id_Rasschet= 2"),
         {1}},
        {"bank without accounts: the condition so far in brackets",
         [](QDialog& d) { choose(d, "CmbBankPayer", 1); },
         QLatin1Char('(') + kToday + QStringLiteral(") AND Id_rasschet =0"),
         {4}},
        {"typed text that is no account counts as an empty account box",
         [](QDialog& d) {
             choose(d, "CmbBankPayer", 0);
             control<QComboBox>(d, "CmbSchet_payer")->setEditText(QStringLiteral("12345"));
         },
         QLatin1Char('(') + kToday + QStringLiteral(") AND Id_rasschet =0"),
         {4}},
        {"debited in a range",
         [](QDialog& d) {
             control<QCheckBox>(d, "chkSpis")->setChecked(true);
             control<DateEdit>(d, "EdtSpis1")->setDate({2026, 3, 16});
             control<DateEdit>(d, "EdtSpis2")->setDate({2026, 3, 31});
         },
         kToday + QStringLiteral(" AND Data_spis >= 16.03.2026 AND Data_spis <= 31.03.2026"),
         {1}},
        {"debit dates without the box ticked add no clause",
         [](QDialog& d) {
             control<DateEdit>(d, "EdtSpis1")->setDate({2026, 3, 16});
             control<DateEdit>(d, "EdtSpis2")->setDate({2026, 3, 31});
         },
         kToday,
         {0, 1, 2, 4}},
        {"recipient",
         [](QDialog& d) { choose(d, "cmbBankPoluch", 1); },
         kToday + QStringLiteral(" AND  id_poluch =2"),
         {1, 2}},
        {"everything at once",
         [](QDialog& d) {
             control<QSpinBox>(d, "EdtN1")->setValue(1);
             control<QSpinBox>(d, "EdtN2")->setValue(4);
             control<QComboBox>(d, "Cmboper")->setEditText(QStringLiteral(">"));
             control<MaskedEdit>(d, "EdtSumma")->setMaskedText(QStringLiteral("500         .  "));
             choose(d, "cmbTaxPayer", 0);
             choose(d, "CmbBankPayer", 0);
             choose(d, "cmbBankPoluch", 1);
         },
         QStringLiteral("id_journal >= 1 AND id_journal <= 4 AND ") + kToday +
             QStringLiteral(" AND Summa_plat >         500.00 AND  id_Taxpayer =1 AND  Id_Rasschet= 1 AND  "
                            "id_poluch =2"),
         {2}},
    };
}

} // namespace

class TestSelection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshDialog();
    void clauses_data();
    void clauses();
    void handlersFillDependentBoxes();
    void emptyAmountBecomesZeroOnLeaving();
    void refusedOperatorLeavesJournal();
    void clearSelectionThenFreshDialog();
    void activeSelectionKeepsDialogAsLeft();
    void enterSelects_data();
    void enterSelects();
};

void TestSelection::freshDialog() {
    Books b;
    // A failed QCOMPARE returns from this lambda alone. The failure is recorded, but the button
    // press at the end is skipped and the test continues after run().
    b.port.onDialog([](QDialog& d) {
        QCOMPARE(d.objectName(), QStringLiteral("TfrmFilter"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Выборка"));
        for (const char* name : {"EdtN1", "EdtN2"}) {
            auto* box = control<QSpinBox>(d, name);
            QCOMPARE(box->value(), 0);
            QCOMPARE(box->minimum(), std::numeric_limits<int>::min());
            QCOMPARE(box->maximum(), std::numeric_limits<int>::max());
        }
        QCOMPARE(control<DateEdit>(d, "EdtDat1")->date(), kWorkDate);
        QCOMPARE(control<DateEdit>(d, "EdtDat2")->date(), kWorkDate);
        // The box shows "=" although no item is chosen, as the index check below confirms, so the
        // operator is in its text and not in its index.
        QCOMPARE(control<QComboBox>(d, "Cmboper")->currentText(), QStringLiteral("="));
        QCOMPARE(control<QComboBox>(d, "Cmboper")->count(), 3);
        QCOMPARE(control<MaskedEdit>(d, "EdtSumma")->maskedText(), QStringLiteral("            .  "));
        for (const char* name : {"Cmboper", "cmbTaxPayer", "CmbBankPayer", "CmbSchet_payer", "cmbBankPoluch"})
            QVERIFY2(control<QComboBox>(d, name)->currentIndex() == -1, name);
        const auto* payers = control<QComboBox>(d, "cmbTaxPayer");
        QCOMPARE(payers->itemText(0), QStringLiteral("ООО Ромашка | 7701234567"));
        QCOMPARE(payers->itemText(1), QStringLiteral("Петров И.И. | 770212345678"));
        QCOMPARE(control<QComboBox>(d, "CmbBankPayer")->itemText(1), QStringLiteral("ВТБ"));
        QCOMPARE(control<QComboBox>(d, "CmbSchet_payer")->count(), 2);
        QCOMPARE(control<QComboBox>(d, "cmbBankPoluch")->itemText(1),
                 QStringLiteral("Отделение Тула | 40101810700000010107"));
        QVERIFY(!control<QLineEdit>(d, "edtInn")->isEnabled());
        QVERIFY(!control<QLineEdit>(d, "edtBikBank_payer")->isEnabled());
        press(d, "BitBtn2");
    });
    b.run();
    QCOMPARE(b.port.dialogs, QStringList{QStringLiteral("TfrmFilter")});
    QVERIFY(!b.state.SelectionActive);
    QVERIFY(!b.cursors.journal().filtered());
}

void TestSelection::clauses_data() {
    QTest::addColumn<int>("index");
    const QList<ClauseCase> cases = clauseCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void TestSelection::clauses() {
    QFETCH(int, index);
    // Copied out, because the list returned by clauseCases() is a temporary that ends with this
    // statement.
    const ClauseCase c = clauseCases()[index];
    Books b;
    b.port.onDialog([&](QDialog& d) {
        c.fill(d);
        press(d, "BitBtn1");
    });
    b.run();
    // A dialog still open after its handler would mean that BitBtn1 was refused;
    // refusedOperatorLeavesJournal() shows that case.
    QVERIFY(b.port.dialogsLeftOpen.isEmpty());
    QVERIFY(b.port.messages.isEmpty());
    QVERIFY(b.state.SelectionActive);
    QCOMPARE(b.cursors.journal().filter().text(), c.text);
    QCOMPARE(b.shown(), c.shown);
}

void TestSelection::handlersFillDependentBoxes() {
    Books b;
    BrowseCursor* taxpayers = b.cursors.byToken(QStringLiteral("TAXPAYER"));
    taxpayers->open();
    // Put on the first row so that the later move to taxpayer 2 is seen as a change.
    taxpayers->setCurrentRow(0);
    b.port.onDialog([&](QDialog& d) {
        choose(d, "cmbTaxPayer", 0);
        QCOMPARE(control<QLineEdit>(d, "edtInn")->text(), QStringLiteral("7701234567"));
        QCOMPARE(control<QLineEdit>(d, "edtKpp")->text(), QStringLiteral("770101001"));
        QVERIFY(!static_cast<TfrmFilter&>(d).TaxPayerIsPerson);
        QCOMPARE(taxpayers->currentRow(), 0);
        choose(d, "cmbTaxPayer", 1);
        QCOMPARE(control<QLineEdit>(d, "edtInn")->text(), QStringLiteral("770212345678"));
        QCOMPARE(control<QLineEdit>(d, "edtKpp")->text(), QString()); // no taxes, no КПП
        QVERIFY(static_cast<TfrmFilter&>(d).TaxPayerIsPerson);
        // The open taxpayers window follows the chosen taxpayer.
        QCOMPARE(taxpayers->current()->integer(QStringLiteral("id_taxpayer")), 2);

        choose(d, "CmbBankPayer", 0);
        QCOMPARE(control<MaskedEdit>(d, "edtBikBank_payer")->maskedText(), QStringLiteral("044525225"));
        QCOMPARE(control<QComboBox>(d, "CmbSchet_payer")->count(), 2);
        QCOMPARE(control<QComboBox>(d, "CmbSchet_payer")->currentText(),
                 QStringLiteral("40702810000000000001"));
        choose(d, "CmbBankPayer", 1);
        QCOMPARE(control<MaskedEdit>(d, "edtBikBank_payer")->maskedText(), QStringLiteral("044525187"));
        // The list is emptied and the previous account number goes from the box too. Left
        // standing, it would name an account of another bank.
        QCOMPARE(control<QComboBox>(d, "CmbSchet_payer")->count(), 0);
        QCOMPARE(control<QComboBox>(d, "CmbSchet_payer")->currentText(), QString());

        choose(d, "cmbBankPoluch", 1);
        QCOMPARE(control<MaskedEdit>(d, "edtBikBank_poluch")->maskedText(), QStringLiteral("047003001"));
        QCOMPARE(control<MaskedEdit>(d, "edtSchet_Bank_poluch")->maskedText(),
                 QStringLiteral("40101810700000010107          "));
        press(d, "BitBtn2");
    });
    b.run();
    QVERIFY(b.port.messages.isEmpty());
}

void TestSelection::emptyAmountBecomesZeroOnLeaving() {
    Books b;
    b.port.onDialog([](QDialog& d) {
        auto* summa = control<MaskedEdit>(d, "EdtSumma");
        // Emitted by hand, as the handler moves no focus that would cause it.
        Q_EMIT summa->exited();
        QCOMPARE(summa->maskedText(), QStringLiteral("           0.00"));
        summa->setMaskedText(QStringLiteral("1234        .5 "));
        // The kopecks ".5 " are completed to ".50" and the roubles move to the right, the same
        // form the amount has in the filter text.
        Q_EMIT summa->exited();
        QCOMPARE(summa->maskedText(), QStringLiteral("        1234.50"));
        press(d, "BitBtn2");
    });
    b.run();
}

void TestSelection::refusedOperatorLeavesJournal() {
    Books b;
    b.port.onDialog([](QDialog& d) {
        choose(d, "cmbTaxPayer", 1);
        press(d, "BitBtn1");
    });
    b.run();
    const QString before = b.cursors.journal().filter().text();
    QCOMPARE(b.shown(), (QList<int>{1}));

    b.port.onDialog([](QDialog& d) {
        // An amount is entered as well, because the operator goes unchecked without one.
        control<QComboBox>(d, "Cmboper")->setEditText(QStringLiteral("=>"));
        control<MaskedEdit>(d, "EdtSumma")->setMaskedText(QStringLiteral("100         .  "));
        press(d, "BitBtn1");
    });
    b.run();
    // BitBtn1 did not close the dialog, so the port lists it as left open when the handler ended.
    QCOMPARE(b.port.dialogsLeftOpen, QStringList{QStringLiteral("TfrmFilter")});
    QCOMPARE(b.port.messages.size(), 1);
    QVERIFY(b.port.messages[0].text.contains(QStringLiteral("\"=\", \"<\" ИЛИ \">\"")));
    QCOMPARE(b.port.messages[0].icon, MsgIcon::Warning);
    QCOMPARE(b.port.messages[0].buttons, MsgButtons(MsgButton::Yes));
    QCOMPARE(b.cursors.journal().filter().text(), before);
    QCOMPARE(b.shown(), (QList<int>{1}));
    QVERIFY(b.state.SelectionActive);
}

void TestSelection::clearSelectionThenFreshDialog() {
    Books b;
    b.port.onDialog([](QDialog& d) {
        choose(d, "cmbTaxPayer", 1);
        press(d, "BitBtn1");
    });
    b.run();
    QCOMPARE(b.shown(), (QList<int>{1}));

    // BitBtn3 drops the selection. Order 3 of 14 March reappears because the date condition goes
    // as well.
    b.port.onDialog([](QDialog& d) { press(d, "BitBtn3"); });
    b.run();
    QVERIFY(!b.state.SelectionActive);
    QVERIFY(!b.cursors.journal().filtered());
    QCOMPARE(b.shown(), (QList<int>{0, 1, 2, 3, 4}));

    // A different working date tells a new dialog from the old one, which would still show 15
    // March.
    b.workDate = QDate(2026, 3, 14);
    b.port.onDialog([](QDialog& d) {
        QCOMPARE(control<DateEdit>(d, "EdtDat1")->date(), QDate(2026, 3, 14));
        QCOMPARE(control<DateEdit>(d, "EdtDat2")->date(), QDate(2026, 3, 14));
        QCOMPARE(control<QComboBox>(d, "cmbTaxPayer")->currentIndex(), -1);
        d.reject(); // Escape
    });
    b.run();
    QVERIFY(!b.state.SelectionActive);
    QCOMPARE(b.shown(), (QList<int>{0, 1, 2, 3, 4}));
}

void TestSelection::activeSelectionKeepsDialogAsLeft() {
    Books b;
    b.port.onDialog([](QDialog& d) {
        choose(d, "cmbTaxPayer", 1);
        press(d, "BitBtn1");
    });
    b.run();
    // A plain pointer for comparing addresses later; the state goes on owning the dialog.
    TfrmFilter* kept = b.state.filterDialog.get();
    QVERIFY(kept);

    // A book row added meanwhile does not show up, and changes made before
    // "Отказаться" stay in the dialog without touching the selection.
    b.db.addTaxpayer(QStringLiteral("АО Новое"));
    b.workDate = QDate(2026, 4, 1);
    b.port.onDialog([&](QDialog& d) {
        QCOMPARE(&d, static_cast<QDialog*>(kept));
        QCOMPARE(control<QComboBox>(d, "cmbTaxPayer")->currentIndex(), 1);
        QCOMPARE(control<QComboBox>(d, "cmbTaxPayer")->count(), 2);
        QCOMPARE(control<DateEdit>(d, "EdtDat1")->date(), kWorkDate);
        control<QSpinBox>(d, "EdtN1")->setValue(7);
        press(d, "BitBtn2");
    });
    b.run();
    QCOMPARE(b.shown(), (QList<int>{1}));

    b.port.onDialog([&](QDialog& d) {
        QCOMPARE(&d, static_cast<QDialog*>(kept));
        QCOMPARE(control<QSpinBox>(d, "EdtN1")->value(), 7);
        press(d, "BitBtn2");
    });
    b.run();
    // The checks inside a handler count for nothing if its dialog never opens, so the test makes
    // sure that the queued ones were used.
    QVERIFY(b.port.allAnswersUsed());
    QVERIFY(b.state.SelectionActive);
}

// Enter confirms the dialog with "Выбрать" from a field and from the
// editable comparison box, which would otherwise keep it for itself.
void TestSelection::enterSelects_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("number field") << "EdtN1";
    QTest::newRow("comparison box") << "Cmboper";
    QTest::newRow("account box") << "CmbSchet_payer";
}

void TestSelection::enterSelects() {
    QFETCH(QString, field);
    Books b;
    b.port.onDialog([&](QDialog& d) {
        // Shown explicitly, since a widget in a hidden window cannot take the keyboard focus yet.
        d.show();
        QWidget* w = d.findChild<QWidget*>(field);
        QVERIFY(w);
        // Keys typed in an editable combo box or a spin box go to the line edit inside it, so the
        // key is sent there and has to find its way out to the dialog. The spin box's own accessor
        // for it is protected, hence the search among its children.
        if (auto* box = qobject_cast<QComboBox*>(w))
            w = box->lineEdit();
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            w = spin->findChild<QLineEdit*>();
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(d.result(), int(TfrmFilter::Select));
    });
    b.run();
    QVERIFY(b.port.dialogsLeftOpen.isEmpty());
    QVERIFY(b.state.SelectionActive);
}

QTEST_MAIN(TestSelection)

#include "test_selection.moc"
