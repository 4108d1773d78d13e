#include "refbooks/memo_edit.h"
#include "refbooks/reference_dialogs.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/refbooks/fill_controls.h"
#include "ui/masked_edit.h"
#include "ui/requisite_checks.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarvena;
using namespace tarvena::test;

namespace {

// Turns the form name in a data row into a concrete dialog, so one test body can serve several
// classes. A name outside these nine yields a null pointer, and the tests dereference the result
// at once, so a new form needs a branch here before a row may name it. The dialog reports through
// the port it is given, so the port has to outlive it; the tests get that by declaring the port
// first.
std::unique_ptr<ReferenceDialog> makeDialog(const QString& form, UserPort& port) {
    if (form == QLatin1String("TfrmTaxPayer"))
        return std::make_unique<TfrmTaxPayer>(port);
    if (form == QLatin1String("TfrmNalog"))
        return std::make_unique<TfrmNalog>(port);
    if (form == QLatin1String("TfrmBank"))
        return std::make_unique<TfrmBank>(port);
    if (form == QLatin1String("TfrmBankPoluch"))
        return std::make_unique<TfrmBankPoluch>(port);
    if (form == QLatin1String("TfrmPoluch"))
        return std::make_unique<TfrmPoluch>(port);
    if (form == QLatin1String("TfrmRasschet"))
        return std::make_unique<TfrmRasschet>(port);
    if (form == QLatin1String("TfrmVid_Oper"))
        return std::make_unique<TfrmVid_Oper>(port);
    if (form == QLatin1String("TfrmOcher_Pl"))
        return std::make_unique<TfrmOcher_Pl>(port);
    if (form == QLatin1String("TfrmVidPlat"))
        return std::make_unique<TfrmVidPlat>(port);
    return nullptr;
}

const QStringList allForms = {
    QStringLiteral("TfrmTaxPayer"),   QStringLiteral("TfrmNalog"),    QStringLiteral("TfrmBank"),
    QStringLiteral("TfrmBankPoluch"), QStringLiteral("TfrmPoluch"),   QStringLiteral("TfrmRasschet"),
    QStringLiteral("TfrmVid_Oper"),   QStringLiteral("TfrmOcher_Pl"), QStringLiteral("TfrmVidPlat")};

// Builds the line an error box shows for a required field left blank: emptyLine("ИНН") gives "-
// [ИНН] НЕ МОЖЕТ БЫТЬ ПУСТЫМ;". The name is decoded as UTF-8 because the callers pass Cyrillic
// literals, and it must match the dialog's wording letter for letter.
QString emptyLine(const char* field) {
    return QStringLiteral("- [%1] НЕ МОЖЕТ БЫТЬ ПУСТЫМ;").arg(QString::fromUtf8(field));
}
// Builds the line for a field of the wrong length: lengthLine("КПП", 9) gives "- [КПП] ДОЛЖЕН
// СОСТОЯТЬ ИЗ 9 СИМВОЛОВ;". The two arg calls fill the lowest marker left each time, so the name
// has to come before the number.
QString lengthLine(const char* field, int n) {
    return QStringLiteral("- [%1] ДОЛЖЕН СОСТОЯТЬ ИЗ %2 СИМВОЛОВ;").arg(QString::fromUtf8(field)).arg(n);
}

} // namespace

class ReferenceDialogsTest : public QObject {
    Q_OBJECT

    // Fills the dialog, presses OK and checks the outcome: closed without an
    // error box when no line is expected (a value the close check lets pass
    // may still bring the requisites warning, answered Yes), else open with
    // exactly one error box.
    void checkClose(ReferenceDialog& dialog, ScriptedPort& port, const QStringList& fields,
                    const QStringList& expected) {
        fillControls(dialog, fields);
        QSignalSpy finished(&dialog, &QDialog::finished);
        port.unqueuedAnswer = MsgButton::Yes;
        dialog.accept();
        port.unqueuedAnswer.reset();
        if (expected.isEmpty()) {
            for (const ScriptedPort::Message& message : port.messages)
                QVERIFY2(message.icon == MsgIcon::Warning &&
                             message.text.endsWith(QStringLiteral("СОХРАНИТЬ ВСЕ РАВНО?")),
                         qPrintable(message.text));
            QCOMPARE(finished.count(), 1);
            QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
            return;
        }
        QCOMPARE(finished.count(), 0);
        QCOMPARE(port.messages.size(), 1);
        QCOMPARE(port.messages.at(0).text, inputError(expected));
        QCOMPARE(port.messages.at(0).icon, MsgIcon::Critical);
        QCOMPARE(port.messages.at(0).buttons, MsgButtons(MsgButton::Yes));
    }

    // The data functions call this before adding rows, since QtTest needs the columns first. A
    // function with a further column adds it afterwards, so its rows stream the fields, the
    // expected lines and then the extra value, in that order.
    void addCheckColumns() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("expected");
    }

private Q_SLOTS:
    // Caption, help context, buttons; Cancel, Esc and the close box never validate.
    void frame_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("helpContext");
        QTest::addColumn<bool>("hasMark");
        const struct {
            const char* form;
            const char* caption;
            int help;
            bool mark;
        } rows[] = {
            {"TfrmTaxPayer", "НАЛОГОПЛАТЕЛЬЩИК", 101, true},
            {"TfrmNalog", "НАЛОГИ", 310, false},
            {"TfrmBank", "БАНК НАЛОГОПЛАТЕЛЬЩИКА", 320, false},
            {"TfrmBankPoluch", "БАНК ПОЛУЧАТЕЛЯ", 320, false},
            {"TfrmPoluch", "ПОЛУЧАТЕЛЬ", 330, true},
            {"TfrmRasschet", "СЧЕТ НАЛОГОПЛАТЕЛЬЩИКА", 340, true},
            {"TfrmVid_Oper", "ВИД ОПЕРАЦИИ", 350, true},
            {"TfrmOcher_Pl", "ОЧЕРЕДНОСТЬ ПЛАТЕЖА", 360, true},
            {"TfrmVidPlat", "ВИД ПЛАТЕЖА", 370, true},
        };
        // The form name doubles as the row's tag, which works because each form appears once.
        // Captions are Cyrillic and need the UTF-8 decoding; form names are plain ASCII.
        for (const auto& r : rows)
            QTest::newRow(r.form) << QString::fromLatin1(r.form) << QString::fromUtf8(r.caption) << r.help
                                  << r.mark;
    }
    void frame() {
        QFETCH(QString, form);
        QFETCH(QString, caption);
        QFETCH(int, helpContext);
        QFETCH(bool, hasMark);
        ScriptedPort port;
        auto dialog = makeDialog(form, port);
        QCOMPARE(dialog->objectName(), form);
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->property("helpContext").toInt(), helpContext);
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("btnSave"));
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        QVERIFY(save && cancel);
        QCOMPARE(save->text(), QStringLiteral("Сохранить"));
        QCOMPARE(cancel->text(), QStringLiteral("Отказаться"));
        // Being the default button is what lets Enter in a single-line field save the dialog,
        // which enterKey relies on.
        QVERIFY(save->isDefault());
        auto* mark = dialog->findChild<QCheckBox*>(QStringLiteral("chbMark"));
        // Compares presence with the flag in both directions: a mark box that turns up on a form
        // without one fails just like a missing one.
        QCOMPARE(mark != nullptr, hasMark);
        if (mark) {
            QCOMPARE(mark->text(), QStringLiteral("ПРИЗНАК ВЫВОДА ПО УМОЛЧАНИЮ"));
            QVERIFY(!mark->isChecked());
        }

        // Everything empty: the three ways out close without a word.
        dialog->show();
        // A rejected dialog hides itself, so it is shown again before the next way out is tried.
        // The one spy collects the three closings, which is why it is created once and counted at
        // the end.
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        dialog->show();
        cancel->click();
        dialog->show();
        dialog->close();
        QCOMPARE(finished.count(), 3);
        for (const auto& args : finished)
            QCOMPARE(args.at(0).toInt(), int(QDialog::Rejected));
        // The fields are still empty here, so on a form with required fields the close check would
        // have raised an error box had it run. An empty list shows that dismissing the dialog
        // bypasses it.
        QCOMPARE(port.messageTexts(), QStringList());
    }

    // The labels above the controls, in order, and each control's kind and limit.
    void controls_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("limits"); // name=kind:limit
        // The blanks at the end of some labels are part of the expected text, since the comparison
        // is exact. Both bank forms share these labels and limits, so a change to one form alone
        // needs separate lists.
        const QStringList bankLabels = {QStringLiteral("КРАТКОЕ НАИМЕНОВАНИЕ "),
                                        QStringLiteral("ПОЛНОЕ НАИМЕНОВАНИЕ И МЕСТОНАХОЖДЕНИЕ БАНКА"),
                                        QStringLiteral("ИНН "),
                                        QStringLiteral("КПП "),
                                        QStringLiteral("БИК "),
                                        QStringLiteral("КОРРЕСПОНДЕНТСКИЙ СЧЕТ (ДЛЯ КРЕДИТНЫХ ОРГАНИЗАЦИЙ)")};
        const QStringList bankLimits = {"edtNaimk=text:50", "edtNaimk_p=memo:160", "edtInn=digits:10",
                                        "edtKpp=digits:9",  "edtBik=digits:9",     "edtSchet=digits:30"};
        QTest::newRow("TfrmTaxPayer")
            << QStringLiteral("TfrmTaxPayer")
            << QStringList{"НАЛОГОПЛАТЕЛЬЩИК", "ПОЛНЫЕ ДАННЫЕ О НАЛОГОПЛАТЕЛЬЩИКЕ (ДЛЯ ПЕЧАТИ В П/П)", "ИНН "}
            << QStringList{"edtNaimk=text:50", "edtNaimk_p=memo:160", "edtInn=digits:12"};
        // For the kind "list" the number after the colon is a filler that the test does not read;
        // it only keeps the entries in one format.
        QTest::newRow("TfrmNalog") << QStringLiteral("TfrmNalog")
                                   << QStringList{"НАЛОГОПЛАТЕЛЬЩИК", "КБК", "НАИМЕНОВАНИЕ НАЛОГА", "ОКАТО",
                                                  "КПП НАЛОГОПЛАТЕЛЬЩИКА"}
                                   << QStringList{"cmbTaxpayer=list:0", "edtKBK=digits:20",
                                                  "edtNaimk=text:50", "edtOKATO=digits:11",
                                                  "edtKpp=digits:9"};
        QTest::newRow("TfrmBank") << QStringLiteral("TfrmBank") << bankLabels << bankLimits;
        QTest::newRow("TfrmBankPoluch") << QStringLiteral("TfrmBankPoluch") << bankLabels << bankLimits;
        QTest::newRow("TfrmPoluch") << QStringLiteral("TfrmPoluch")
                                    << QStringList{"КРАТКОЕ НАИМЕНОВАНИЕ ",
                                                   "ПОЛНОЕ НАИМЕНОВАНИЕ ",
                                                   "ИНН ИМНС",
                                                   "КПП ИМНС",
                                                   "БЮДЖЕТНЫЙ СЧЕТ ",
                                                   "БАНК ПОЛУЧАТЕЛЯ: ИНН | КПП | НАИМЕНОВАНИЕ"}
                                    << QStringList{"edtNaimk=text:50",   "edtNaimk_p=memo:160",
                                                   "edtInn=digits:10",   "edtKpp=digits:9",
                                                   "edtSchet=digits:30", "cmbBank=list:0"};
        QTest::newRow("TfrmRasschet")
            << QStringLiteral("TfrmRasschet")
            << QStringList{"НАЛОГОПЛАТЕЛЬЩИК", "НОМЕР СЧЕТА",
                           "БАНК, В КОТОРОМ ОТКРЫТ СЧЕТ : ИНН | КПП | НАИМЕНОВАНИЕ"}
            << QStringList{"cmbTaxpayer=list:0", "edtSchet=digits:30", "cmbBank=list:0"};
        QTest::newRow("TfrmVid_Oper") << QStringLiteral("TfrmVid_Oper") << QStringList{"КОД", "НАИМЕНОВАНИЕ"}
                                      << QStringList{"edtCod=digits:2", "edtNaimk=text:30"};
        QTest::newRow("TfrmOcher_Pl") << QStringLiteral("TfrmOcher_Pl") << QStringList{"КОД", "НАИМЕНОВАНИЕ"}
                                      << QStringList{"edtCod=digits:2", "edtNaimk=text:30"};
        // 32767 is the maximum length QLineEdit starts with, so this row says that the field has
        // no limit of its own.
        QTest::newRow("TfrmVidPlat") << QStringLiteral("TfrmVidPlat") << QStringList{"НАИМЕНОВАНИЕ"}
                                     << QStringList{"edtNaimk=text:32767"};
    }
    void controls() {
        QFETCH(QString, form);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, limits);
        ScriptedPort port;
        auto dialog = makeDialog(form, port);
        QStringList shown;
        // The search goes through nested widgets too, and the whole list is compared, so a label
        // added anywhere in the dialog has to be added to its row in the matching position. Group
        // box titles are not QLabel objects and do not count.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            shown << label->text();
        QCOMPARE(shown, labels);
        for (const QString& limit : limits) {
            // Splits an entry in three: "edtInn=digits:10" gives the name "edtInn", the kind
            // "digits" and the limit 10. The number is cut from the whole string at the colon, so
            // a control name must not contain one.
            const QString name = limit.section(QLatin1Char('='), 0, 0);
            const QString kind = limit.section(QLatin1Char('='), 1).section(QLatin1Char(':'), 0, 0);
            const int n = limit.section(QLatin1Char(':'), 1).toInt();
            QWidget* w = dialog->findChild<QWidget*>(name);
            QVERIFY2(w, qPrintable(name));
            if (kind == QLatin1String("digits")) {
                auto* edit = qobject_cast<MaskedEdit*>(w);
                QVERIFY2(edit, qPrintable(name));
                // An untouched masked field returns a blank for each position of its mask, so the
                // limit is checked through the length of that text: ten spaces for the 10-digit
                // ИНН.
                QCOMPARE(edit->maskedText(), QString(n, QLatin1Char(' '))); // n blank positions
            } else if (kind == QLatin1String("text")) {
                auto* edit = qobject_cast<QLineEdit*>(w);
                // MaskedEdit is itself a QLineEdit, so the first cast would also succeed on a
                // digit field. The second condition makes sure that a field listed as plain text
                // has no mask.
                QVERIFY2(edit && !qobject_cast<MaskedEdit*>(w), qPrintable(name));
                QCOMPARE(edit->maxLength(), n);
            } else if (kind == QLatin1String("memo")) {
                auto* memo = qobject_cast<MemoEdit*>(w);
                QVERIFY2(memo, qPrintable(name));
                QCOMPARE(memo->maxLength(), n);
            } else {
                // Whatever is not one of the three kinds above lands here, so a misspelt kind in a
                // row is checked as a list and fails on the cast. The list must not be editable:
                // the user picks an entry and cannot type one.
                auto* combo = qobject_cast<QComboBox*>(w);
                QVERIFY2(combo && !combo->isEditable(), qPrintable(name));
            }
        }
    }

    void taxpayerChecks_data() {
        addCheckColumns();
        const QString name = QStringLiteral("edtNaimk=ООО \"Ромашка\"");
        const QString full = QStringLiteral("edtNaimk_p=ООО \"Ромашка\", г. Москва");
        // Rows without "rbtnFiz=1" describe a legal entity, the type the dialog starts with. The
        // type decides the ИНН length the close check wants: 10 digits here, 12 for a natural
        // person, although the field has room for 12 in both cases.
        QTest::newRow("legal entity, 10 digits")
            << QStringList{name, full, "edtInn=7707083893"} << QStringList{};
        QTest::newRow("natural person, 12 digits")
            << QStringList{name, full, "edtInn=770123456703", "rbtnFiz=1"} << QStringList{};
        QTest::newRow("natural person, 10 digits")
            << QStringList{name, full, "edtInn=7701234567", "rbtnFiz=1"}
            << QStringList{lengthLine("ИНН", 12)};
        QTest::newRow("legal entity, 12 digits")
            << QStringList{name, full, "edtInn=770123456789"} << QStringList{lengthLine("ИНН", 10)};
        // The close check measures length without looking at what lies between the ends: "1234
        // 67890" is four digits, a blank and five digits, so 10 characters, and it passes. The
        // content is left to the requisites warning, which checkClose accepts.
        QTest::newRow("blank inside counts") << QStringList{name, full, "edtInn=1234 67890"} << QStringList{};
        // Nine digits and a trailing blank fill ten positions, but the blank at the end is dropped
        // before counting, leaving 9 against the required 10.
        QTest::newRow("blank at the end does not count")
            << QStringList{name, full, "edtInn=770123456 "} << QStringList{lengthLine("ИНН", 10)};
        QTest::newRow("name of blanks only") << QStringList{"edtNaimk=   ", full, "edtInn=7701234567"}
                                             << QStringList{emptyLine("НАЛОГОПЛАТЕЛЬЩИК")};
        // An empty ИНН breaks two rules at once and gives both lines, the empty one first. The
        // error text names the full-data field differently from its label on the form, so the
        // string must be taken from the message and not from the label.
        QTest::newRow("all empty") << QStringList{}
                                   << QStringList{
                                          emptyLine("НАЛОГОПЛАТЕЛЬЩИК"),
                                          emptyLine("ПОЛНЫЕ ДАННЫЕ О НАЛОГОПЛАТЕЛЬЩИКЕ (ДПОЛНИТЕЛЬНАЯ ИНФ.)"),
                                          emptyLine("ИНН"), lengthLine("ИНН", 10)};
        // Same as the row above except for the length, which follows the chosen type even when
        // nothing has been typed.
        QTest::newRow("all empty, natural person")
            << QStringList{"rbtnFiz=1"}
            << QStringList{emptyLine("НАЛОГОПЛАТЕЛЬЩИК"),
                           emptyLine("ПОЛНЫЕ ДАННЫЕ О НАЛОГОПЛАТЕЛЬЩИКЕ (ДПОЛНИТЕЛЬНАЯ ИНФ.)"),
                           emptyLine("ИНН"), lengthLine("ИНН", 12)};
    }
    void taxpayerChecks() {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        ScriptedPort port;
        TfrmTaxPayer dialog(port);
        // Pins the starting type, because the rows that do not set one depend on it: with another
        // default their expected length of 10 would be wrong.
        QCOMPARE(dialog.typeIndex(), 0);
        checkClose(dialog, port, fields, expected);
    }

    void nalogChecks_data() {
        addCheckColumns();
        QTest::addColumn<bool>("kppEnabled");
        // The order matters: the rows below make their broken variants by replacing an entry by
        // index, 1 for ОКАТО, 2 for КПП and 3 for КБК. No taxpayer is chosen in these rows, and
        // the close check does not ask for one.
        const QStringList ok = {"edtNaimk=НДФЛ", "edtOKATO=45286575000", "edtKpp=770101001",
                                "edtKBK=18210102010011000110"};
        QTest::newRow("all filled") << ok << QStringList{} << true;
        // The lines follow the order of the checks, not of the screen: КБК stands above the tax
        // name on the form but comes last in the box.
        QTest::newRow("all empty") << QStringList{}
                                   << QStringList{emptyLine("НАИМЕНОВАНИЕ НАЛОГА"),
                                                  emptyLine("ОКАТО"),
                                                  lengthLine("ОКАТО", 11),
                                                  emptyLine("КПП"),
                                                  lengthLine("КПП", 9),
                                                  emptyLine("КБК"),
                                                  lengthLine("КБК", 20)}
                                   << true;
        // A disabled КПП drops out of the check with both of its lines, while the other fields are
        // checked as before.
        QTest::newRow("all empty, КПП disabled")
            << QStringList{}
            << QStringList{emptyLine("НАИМЕНОВАНИЕ НАЛОГА"), emptyLine("ОКАТО"), lengthLine("ОКАТО", 11),
                           emptyLine("КБК"), lengthLine("КБК", 20)}
            << false;
        QStringList shortOkato = ok;
        shortOkato[1] = QStringLiteral("edtOKATO=4528657500");
        QTest::newRow("ОКАТО of 10 digits") << shortOkato << QStringList{lengthLine("ОКАТО", 11)} << true;
        QStringList shortKpp = ok;
        shortKpp[2] = QStringLiteral("edtKpp=77010100");
        QTest::newRow("КПП of 8 digits") << shortKpp << QStringList{lengthLine("КПП", 9)} << true;
        // The same eight digits that fail in the row above pass here, so it is the disabled state
        // that exempts the field and not its being empty.
        QTest::newRow("КПП of 8 digits, disabled") << shortKpp << QStringList{} << false;
        QStringList shortKbk = ok;
        shortKbk[3] = QStringLiteral("edtKBK=1821010201001100011");
        QTest::newRow("КБК of 19 digits") << shortKbk << QStringList{lengthLine("КБК", 20)} << true;
    }
    void nalogChecks() {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        QFETCH(bool, kppEnabled);
        ScriptedPort port;
        TfrmNalog dialog(port);
        // Sets the state directly, without a taxpayer, so that the check is tested apart from the
        // rule that normally switches the field; nalogKppFollowsTaxpayer covers that rule.
        dialog.edtKpp->setEnabled(kppEnabled);
        checkClose(dialog, port, fields, expected);
    }

    // Under today's rules field 105 is the ОКТМО: 8 or 11 digits.
    void nalogOktmoChecks_data() {
        addCheckColumns();
        // Only this one field varies between the rows, so a failure can be put down to its value.
        // The control keeps the name edtOKATO under both sets of rules.
        const auto with = [](const char* okato) {
            return QStringList{QStringLiteral("edtNaimk=НДФЛ"), QString::fromUtf8(okato),
                               QStringLiteral("edtKpp=770101001"),
                               QStringLiteral("edtKBK=18210102010011000110")};
        };
        // One line covers both permitted lengths, so it cannot come from lengthLine, and it also
        // ends in "ЦИФР" where that helper writes "СИМВОЛОВ".
        const QString wrong = QStringLiteral("- [ОКТМО] ДОЛЖЕН СОСТОЯТЬ ИЗ 8 ИЛИ 11 ЦИФР;");
        QTest::newRow("8 digits") << with("edtOKATO=45286575") << QStringList{};
        QTest::newRow("11 digits") << with("edtOKATO=45286575000") << QStringList{};
        QTest::newRow("10 digits") << with("edtOKATO=4528657500") << QStringList{wrong};
        // As under the other rules, an empty field gives the empty line followed by the length
        // line.
        QTest::newRow("empty") << with("edtOKATO=") << QStringList{emptyLine("ОКТМО"), wrong};
    }
    void nalogOktmoChecks() {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        ScriptedPort port;
        TfrmNalog dialog(port);
        // Must come before the check: without this call the dialog applies the ОКАТО rules that
        // nalogChecks covers, and the 8-digit row would be refused.
        dialog.setFillingRules(FillingRules::Current);
        // The label keeps its object name while its text changes, so it is still looked up as
        // lblOKATO.
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblOKATO"))->text(), QStringLiteral("ОКТМО"));
        checkClose(dialog, port, fields, expected);
    }

    void bankChecks_data() {
        addCheckColumns();
        QTest::addColumn<QString>("form");
        const QStringList ok = {"edtNaimk=Сбербанк", "edtNaimk_p=ПАО Сбербанк, г. Москва",
                                "edtBik=044525225"};
        // Both bank forms must obey the same rules, so each row is added once per form and the
        // form name is passed along as the last column.
        for (const char* form : {"TfrmBank", "TfrmBankPoluch"}) {
            const QString f = QString::fromLatin1(form);
            // The form goes into the tag, as in "TfrmBank: all empty", which keeps the tags
            // distinct across the two passes. The return type is spelled out because a deduced one
            // would drop the reference, and QTestData cannot be copied.
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s: %s", form, name);
            };
            row("ИНН and КПП left empty") << ok << QStringList{} << f;
            row("ИНН, КПП and account filled") << (ok + QStringList{"edtInn=7707083893", "edtKpp=773601001",
                                                                    "edtSchet=30101810400000000225"})
                                               << QStringList{} << f;
            // ИНН and КПП are optional in a bank: blank passes, as the first row shows, but once
            // something is typed the full length is required. Five digits therefore give the
            // length line alone.
            row("five digits of ИНН")
                << (ok + QStringList{"edtInn=77070"}) << QStringList{lengthLine("ИНН", 10)} << f;
            row("eight digits of КПП")
                << (ok + QStringList{"edtKpp=77360100"}) << QStringList{lengthLine("КПП", 9)} << f;
            // Takes the two names from the valid list and leaves out the БИК, which unlike ИНН and
            // КПП is required.
            row("empty БИК") << QStringList{ok[0], ok[1]}
                             << QStringList{emptyLine("БИК"), lengthLine("БИК", 9)} << f;
            // The optional ИНН, КПП and correspondent account add no lines here, so only the names
            // and the БИК appear.
            row("all empty") << QStringList{}
                             << QStringList{emptyLine("КРАТКОЕ НАИМЕНОВАНИЕ"),
                                            emptyLine("ПОЛНОЕ НАИМЕНОВАНИЕ"), emptyLine("БИК"),
                                            lengthLine("БИК", 9)}
                             << f;
        }
    }
    void bankChecks() {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        QFETCH(QString, form);
        ScriptedPort port;
        auto dialog = makeDialog(form, port);
        checkClose(*dialog, port, fields, expected);
    }

    void poluchChecks_data() {
        addCheckColumns();
        const QStringList names = {"edtNaimk=УФК по г. Москве", "edtNaimk_p=УФК по г. Москве (ИФНС № 1)"};
        QTest::newRow("all filled") << (names + QStringList{"edtInn=7701000001", "edtKpp=770101001",
                                                            "edtSchet=40101810800000010041"})
                                    << QStringList{};
        // For the budget account the close check only asks that it is not empty, so three digits
        // get past it. Its length is a matter for the requisites warning, as a row of
        // requisitesWarning shows.
        QTest::newRow("short budget account passes")
            << (names + QStringList{"edtInn=7701000001", "edtKpp=770101001", "edtSchet=401"})
            << QStringList{};
        QTest::newRow("empty ИНН gives both lines")
            << (names + QStringList{"edtKpp=770101001", "edtSchet=40101810800000010041"})
            << QStringList{emptyLine("ИНН"), lengthLine("ИНН", 10)};
        QTest::newRow("nine digits of ИНН")
            << (names + QStringList{"edtInn=770100000", "edtKpp=770101001", "edtSchet=40101810800000010041"})
            << QStringList{lengthLine("ИНН", 10)};
        // Here ИНН and КПП are required, unlike in the bank forms. The account at the end adds a
        // single line because it has no length rule, and the unchosen bank adds none.
        QTest::newRow("all empty") << QStringList{}
                                   << QStringList{emptyLine("КРАТКОЕ НАИМЕНОВАНИЕ"),
                                                  emptyLine("ПОЛНОЕ НАИМЕНОВАНИЕ"),
                                                  emptyLine("ИНН"),
                                                  lengthLine("ИНН", 10),
                                                  emptyLine("КПП"),
                                                  lengthLine("КПП", 9),
                                                  emptyLine("БЮДЖЕТНЫЙ СЧЕТ")};
    }
    void poluchChecks() {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        ScriptedPort port;
        TfrmPoluch dialog(port);
        checkClose(dialog, port, fields, expected);
    }

    // The short dialogs: accounts, kinds of operation, priorities, kinds of payment.
    void shortChecks_data() {
        addCheckColumns();
        QTest::addColumn<QString>("form");
        QTest::newRow("account filled") << QStringList{"edtSchet=40702810000000000001"} << QStringList{}
                                        << QStringLiteral("TfrmRasschet");
        QTest::newRow("account empty")
            << QStringList{} << QStringList{emptyLine("НОМЕР СЧЕТА")} << QStringLiteral("TfrmRasschet");
        QTest::newRow("operation with empty name")
            << QStringList{"edtCod=01"} << QStringList{} << QStringLiteral("TfrmVid_Oper");
        QTest::newRow("operation without code")
            << QStringList{"edtNaimk=Платежное поручение"} << QStringList{emptyLine("КОД")}
            << QStringLiteral("TfrmVid_Oper");
        QTest::newRow("one digit of code")
            << QStringList{"edtCod=5"} << QStringList{} << QStringLiteral("TfrmVid_Oper");
        QTest::newRow("priority filled")
            << QStringList{"edtCod=05", "edtNaimk=Пятая"} << QStringList{} << QStringLiteral("TfrmOcher_Pl");
        QTest::newRow("priority of one digit")
            << QStringList{"edtCod=3", "edtNaimk=Третья"} << QStringList{} << QStringLiteral("TfrmOcher_Pl");
        for (const char* code : {"06", "0", "00", "15"})
            QTest::newRow(qPrintable(QStringLiteral("priority %1 refused").arg(QString::fromLatin1(code))))
                << QStringList{QStringLiteral("edtCod=") + QString::fromLatin1(code), "edtNaimk=Шестая"}
                << QStringList{QStringLiteral(
                       "- [КОД] ДОЛЖЕН БЫТЬ ЦИФРОЙ ОТ 1 ДО 5 (ОЧЕРЕДНОСТЬ ПЛАТЕЖА В ПОЛЕ 21);")}
                << QStringLiteral("TfrmOcher_Pl");
        QTest::newRow("priority empty")
            << QStringList{} << QStringList{emptyLine("НАИМЕНОВАНИЕ"), emptyLine("КОД")}
            << QStringLiteral("TfrmOcher_Pl");
        QTest::newRow("kind of payment empty")
            << QStringList{} << QStringList{} << QStringLiteral("TfrmVidPlat");
    }
    void shortChecks() {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        QFETCH(QString, form);
        ScriptedPort port;
        auto dialog = makeDialog(form, port);
        checkClose(*dialog, port, fields, expected);
    }

    // КПП follows the taxpayer the user picks; a programmatic change does not count.
    void nalogKppFollowsTaxpayer() {
        ScriptedPort port;
        TfrmNalog dialog(port);
        // The three lists run in parallel: texts, ids and types. Index 1 is therefore the person
        // with id 9 and type 1, the type that needs no КПП; index 0 is the legal entity with id 4
        // and type 0.
        dialog.setTaxpayers({QStringLiteral("ООО | 7701234567"), QStringLiteral("Иванов | 770123456789")},
                            {4, 9}, {0, 1});
        // Loading the list must not choose anybody, otherwise the first taxpayer would be taken
        // without the user having picked one.
        QCOMPARE(dialog.cmbTaxpayer->currentIndex(), -1);
        // КПП is filled now so that the steps below can tell whether a change cleared it, disabled
        // it or left it alone.
        fillControls(dialog, {"edtNaimk=НДФЛ", "edtOKATO=45286575000", "edtKpp=770101001",
                              "edtKBK=18210102010011000110"});

        dialog.presetTaxpayer(0);
        QVERIFY(dialog.edtKpp->isEnabled());
        // Setting the index from code does not emit activated, which QComboBox keeps for choices
        // by the user. The dialog reacts to that signal, so the field stays enabled with its text
        // although a natural person is now current.
        dialog.cmbTaxpayer->setCurrentIndex(1); // not the user's choice
        QVERIFY(dialog.edtKpp->isEnabled());
        QCOMPARE(dialog.edtKpp->maskedText().trimmed(), QStringLiteral("770101001"));

        // Emitting by hand stands in for the user's click and does not move the list itself; index
        // 1 is already current from the step above. Now the field is both disabled and cleared.
        Q_EMIT dialog.cmbTaxpayer->activated(1); // the user picks the natural person
        QVERIFY(!dialog.edtKpp->isEnabled());
        QCOMPARE(dialog.edtKpp->maskedText().trimmed(), QString());
        QCOMPARE(dialog.taxpayerId(), 9);

        // The index is set before the signal, as in a real choice, so the index and the signal's
        // argument agree when the dialog reacts.
        dialog.cmbTaxpayer->setCurrentIndex(0);
        Q_EMIT dialog.cmbTaxpayer->activated(0); // back to the legal entity: enabled, still empty
        QVERIFY(dialog.edtKpp->isEnabled());
        QCOMPARE(dialog.edtKpp->maskedText().trimmed(), QString());
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.accept();
        QCOMPARE(finished.count(), 0);
        // The other fields kept their values, so only КПП is reported. This also proves that the
        // cleared text does not come back along with the enabled state.
        QCOMPARE(port.messageTexts(), QStringList{inputError({emptyLine("КПП"), lengthLine("КПП", 9)})});

        dialog.cmbTaxpayer->setCurrentIndex(1);
        Q_EMIT dialog.cmbTaxpayer->activated(1);
        dialog.accept(); // a natural person needs no КПП
        // The count is one because the refused attempt above emitted nothing. КПП is still empty,
        // so it is the disabled state that lets the dialog close.
        QCOMPARE(finished.count(), 1);
    }

    // The preset leaves the text alone; only the enabled state follows the type.
    void nalogPresetKeepsKppText() {
        ScriptedPort port;
        TfrmNalog dialog(port);
        // Again parallel lists: the second taxpayer has id 2 and type 1, a natural person.
        dialog.setTaxpayers({QStringLiteral("ООО"), QStringLiteral("Иванов")}, {1, 2}, {0, 1});
        dialog.edtKpp->setMaskedText(QStringLiteral("770101001"));
        // Unlike a choice by the user, the preset may not clear the field. A stored КПП therefore
        // survives being loaded with a taxpayer for whom the field is disabled.
        dialog.presetTaxpayer(1);
        QVERIFY(!dialog.edtKpp->isEnabled());
        QCOMPARE(dialog.edtKpp->maskedText().trimmed(), QStringLiteral("770101001"));
    }

    // Enter in a memo is a line break; elsewhere it presses "Сохранить".
    void enterKey() {
        ScriptedPort port;
        TfrmBank dialog(port);
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.edtNaimk_p->setFocus();
        QTest::keyClicks(dialog.edtNaimk_p, QStringLiteral("PAO"));
        // If the memo passed this key on, the dialog would press its default button and the close
        // check would raise a box. The text and the two zero counts below show that it is used up
        // as a line break.
        QTest::keyClick(dialog.edtNaimk_p, Qt::Key_Return);
        QTest::keyClicks(dialog.edtNaimk_p, QStringLiteral("Moskva"));
        QCOMPARE(dialog.edtNaimk_p->toPlainText(), QStringLiteral("PAO\nMoskva"));
        QCOMPARE(port.messages.size(), 0);
        QCOMPARE(finished.count(), 0);

        dialog.edtNaimk->setFocus();
        // A line edit does not use up Return, so the key reaches the dialog, which presses the
        // default button.
        QTest::keyClick(dialog.edtNaimk, Qt::Key_Return);
        QCOMPARE(port.messages.size(), 1); // the close check ran: the name and БИК are missing
        // The full name is not listed because the memo still holds the two lines typed above.
        QCOMPARE(port.messages.at(0).text,
                 inputError({emptyLine("КРАТКОЕ НАИМЕНОВАНИЕ"), emptyLine("БИК"), lengthLine("БИК", 9)}));
    }

    // After the error box the focus is in the field its first line names,
    // wherever it stood when Enter was pressed.
    void focusAfterCheck_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("focused");
        const QString name = QStringLiteral("edtNaimk=ООО");
        const QString full = QStringLiteral("edtNaimk_p=ООО, г. Москва");
        // The expected control is the one behind the first line of the box, so these rows also pin
        // the order of the checks. The plain literals reach the QString columns because QTestData
        // converts them.
        QTest::newRow("taxpayer, all empty") << "TfrmTaxPayer" << QStringList{} << "edtNaimk";
        QTest::newRow("taxpayer, full name missing")
            << "TfrmTaxPayer" << QStringList{name, "edtInn=7701234567"} << "edtNaimk_p";
        QTest::newRow("taxpayer, short ИНН")
            << "TfrmTaxPayer" << QStringList{name, full, "edtInn=77012"} << "edtInn";
        QTest::newRow("tax, ОКАТО missing")
            << "TfrmNalog" << QStringList{"edtNaimk=НДФЛ", "edtKBK=18210102010011000110"} << "edtOKATO";
        QTest::newRow("tax, only КБК short")
            << "TfrmNalog"
            << QStringList{"edtNaimk=НДФЛ", "edtOKATO=45286575000", "edtKpp=770101001", "edtKBK=182"}
            << "edtKBK";
        // Both КПП and КБК are short here. КПП is checked first, so it gets the focus although КБК
        // stands higher on the form.
        QTest::newRow("tax, КПП short")
            << "TfrmNalog"
            << QStringList{"edtNaimk=НДФЛ", "edtOKATO=45286575000", "edtKpp=7701", "edtKBK=182"} << "edtKpp";
        QTest::newRow("bank, БИК missing") << "TfrmBank" << QStringList{name, full} << "edtBik";
        QTest::newRow("recipient's bank, ИНН short")
            << "TfrmBankPoluch" << QStringList{name, full, "edtInn=77070", "edtBik=044525225"} << "edtInn";
        QTest::newRow("recipient, account missing")
            << "TfrmPoluch" << QStringList{name, full, "edtInn=7701000001", "edtKpp=770101001"} << "edtSchet";
        QTest::newRow("account, number missing") << "TfrmRasschet" << QStringList{} << "edtSchet";
        QTest::newRow("operation, code missing")
            << "TfrmVid_Oper" << QStringList{"edtNaimk=Оплата"} << "edtCod";
        // Name and code are both missing, and the name's line comes first, so the focus goes to
        // the name and not to the code above it.
        QTest::newRow("priority, all empty") << "TfrmOcher_Pl" << QStringList{} << "edtNaimk";
        QTest::newRow("priority, code missing")
            << "TfrmOcher_Pl" << QStringList{"edtNaimk=Пятая"} << "edtCod";
    }
    void focusAfterCheck() {
        QFETCH(QString, form);
        QFETCH(QStringList, fields);
        QFETCH(QString, focused);
        ScriptedPort port;
        auto dialog = makeDialog(form, port);
        fillControls(*dialog, fields);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("btnSave"));
        // Puts the focus on a control that no row expects, so the final comparison can succeed
        // only if the dialog moved it.
        save->setFocus();
        QTest::keyClick(save, Qt::Key_Return);
        QCOMPARE(port.messages.size(), 1);
        QVERIFY(dialog->isVisible());
        // Guards the dereference below. The dialog's focusWidget() reports the child that last
        // received setFocus, so the result does not depend on the window being active on the test
        // machine.
        QVERIFY(dialog->focusWidget());
        QCOMPARE(dialog->focusWidget()->objectName(), focused);
    }

    // Once the close check passes, the requisites a bank checks: the values
    // it accepts close the dialog at once; the others bring one warning that
    // lists them all. No keeps the dialog open, the focus in the first field
    // named; Yes then saves as typed.
    void requisitesWarning_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("bankBik"); // of the bank chosen in cmbBank
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("focused");
        const QString name = QStringLiteral("edtNaimk=ООО");
        const QString full = QStringLiteral("edtNaimk_p=ООО, г. Москва");
        const auto u = [](const char* text) { return QString::fromUtf8(text); };
        QTest::newRow("taxpayer, valid ИНН")
            << "TfrmTaxPayer" << QStringList{name, full, "edtInn=7707083893"} << "" << QStringList{} << "";
        // The check digit is the weighted sum of the first nine digits modulo 11, then modulo 10.
        // For 770708389 with weights 2, 4, 10, 3, 5, 9, 4, 6, 8 the sum is 267, and 267 modulo 11
        // is 3. So the number ending in 3 above is valid and this one, ending in 4, is not.
        QTest::newRow("taxpayer, ИНН one off")
            << "TfrmTaxPayer" << QStringList{name, full, "edtInn=7707083894"} << ""
            << QStringList{u("- ИНН 7707083894: НЕВЕРНОЕ КОНТРОЛЬНОЕ ЧИСЛО")} << "edtInn";
        // A person's ИНН has two check digits. For 5001007322 the first comes out as 5, which
        // matches; the second is then 141 modulo 11, so 9, while the row ends in 8. Only the last
        // digit is wrong.
        QTest::newRow("taxpayer, a person's ИНН one off")
            << "TfrmTaxPayer" << QStringList{name, full, "edtInn=500100732258", "rbtnFiz=1"} << ""
            << QStringList{u("- ИНН 500100732258: НЕВЕРНОЕ КОНТРОЛЬНОЕ ЧИСЛО")} << "edtInn";
        QTest::newRow("tax, valid") << "TfrmNalog"
                                    << QStringList{"edtNaimk=НДФЛ", "edtOKATO=45286575000",
                                                   "edtKpp=770801001", "edtKBK=18210102010011000110"}
                                    << "" << QStringList{} << "";
        // A blank inside keeps the full length: 4 + 1 + 4 is 9 for КПП and 11 + 1 + 8 is 20 for
        // КБК. Both pass the close check and are caught only here. The warning lists КБК before
        // КПП, the reverse of the error box, so the focus goes to КБК.
        QTest::newRow("tax, КПП and КБК with a blank inside")
            << "TfrmNalog"
            << QStringList{"edtNaimk=НДФЛ", "edtOKATO=45286575000", "edtKpp=7708 1001",
                           "edtKBK=18210102010 11000110"}
            << ""
            << QStringList{u("- КБК 18210102010 11000110: ДОЛЖЕН СОСТОЯТЬ ИЗ 20 ЦИФР"),
                           u("- КПП 7708 1001: ДОЛЖЕН СОСТОЯТЬ ИЗ 4 ЦИФР, 2 ЦИФР ИЛИ ЗАГЛАВНЫХ ЛАТИНСКИХ "
                             "БУКВ И 3 ЦИФР")}
            << "edtKBK";
        QTest::newRow("bank, valid") << "TfrmBank" << QStringList{name,
                                                                  full,
                                                                  "edtInn=7707083893",
                                                                  "edtKpp=773601001",
                                                                  "edtBik=044525225",
                                                                  "edtSchet=30101810400000000225"}
                                     << "" << QStringList{} << "";
        // Optional fields left blank are skipped and not reported as malformed.
        QTest::newRow("bank without ИНН, КПП and correspondent account")
            << "TfrmBank" << QStringList{name, full, "edtBik=044525225"} << "" << QStringList{} << "";
        // The key sums the last digits of the products of "025", taken from the БИК, and the
        // account with repeating weights 7, 1, 3; the total must end in 0. For the account ending
        // in 225 it is 40. The final digit has weight 1, so 226 gives 41 and fails.
        QTest::newRow("bank, correspondent account one off")
            << "TfrmBank"
            << QStringList{name, full, "edtInn=7707083893", "edtBik=044525225",
                           "edtSchet=30101810400000000226"}
            << ""
            << QStringList{u("- КОРРЕСПОНДЕНТСКИЙ СЧЕТ 30101810400000000226: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ "
                             "БИК 044525225")}
            << "edtSchet";
        // Four fields are wrong but three lines are expected: the account's key is computed with
        // the БИК, and with a malformed БИК the account is not judged at all.
        QTest::newRow("bank, every field wrong")
            << "TfrmBank" << QStringList{name,
                                         full,
                                         "edtInn=7707083894",
                                         "edtKpp=7736 1001",
                                         "edtBik=0445 5225",
                                         "edtSchet=30101810400000000226"}
            << ""
            << QStringList{u("- ИНН 7707083894: НЕВЕРНОЕ КОНТРОЛЬНОЕ ЧИСЛО"),
                           u("- КПП 7736 1001: ДОЛЖЕН СОСТОЯТЬ ИЗ 4 ЦИФР, 2 ЦИФР ИЛИ ЗАГЛАВНЫХ ЛАТИНСКИХ "
                             "БУКВ И 3 ЦИФР"),
                           u("- БИК 0445 5225: ДОЛЖЕН СОСТОЯТЬ ИЗ 9 ЦИФР")}
            << "edtInn";
        QTest::newRow("Treasury's bank, valid")
            << "TfrmBankPoluch"
            << QStringList{name, full, "edtBik=017003983", "edtSchet=40102810445370000059"} << ""
            << QStringList{} << "";
        QTest::newRow("recipient, the Treasury")
            << "TfrmPoluch"
            << QStringList{name, full, "edtInn=7727406020", "edtKpp=770801001",
                           "edtSchet=03100643000000018500"}
            << "017003983" << QStringList{} << "";
        // A recipient's account is checked against the БИК of the bank chosen in the list, not
        // against a field of this dialog, and the message names that БИК.
        QTest::newRow("recipient, account one off with its bank's БИК")
            << "TfrmPoluch"
            << QStringList{name, full, "edtInn=7727406020", "edtKpp=770801001",
                           "edtSchet=40101810800000010042"}
            << "044583001"
            << QStringList{u(
                   "- БЮДЖЕТНЫЙ СЧЕТ 40101810800000010042: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ БИК 044583001")}
            << "edtSchet";
        // The length is tested before the key, so a short account gives the length line only. The
        // ИНН line comes first and decides the focus.
        QTest::newRow("recipient, ИНН one off and a short account")
            << "TfrmPoluch"
            << QStringList{name, full, "edtInn=7707083894", "edtKpp=770801001", "edtSchet=40101810"}
            << "017003983"
            << QStringList{u("- ИНН 7707083894: НЕВЕРНОЕ КОНТРОЛЬНОЕ ЧИСЛО"),
                           u("- БЮДЖЕТНЫЙ СЧЕТ 40101810: ДОЛЖЕН СОСТОЯТЬ ИЗ 20 ЦИФР")}
            << "edtInn";
        // An ordinary account puts the last three digits of the БИК, 311, in front before summing
        // with weights 7, 1, 3. The last digits of the products add up to 60, which ends in 0, so
        // the key is right; the next row's 1775 raises the total to 61.
        QTest::newRow("account, valid with its bank's БИК")
            << "TfrmRasschet" << QStringList{"edtSchet=40702810300180001774"} << "044525311" << QStringList{}
            << "";
        QTest::newRow("account, one off")
            << "TfrmRasschet" << QStringList{"edtSchet=40702810300180001775"} << "044525311"
            << QStringList{u("- СЧЕТ 40702810300180001775: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ БИК 044525311")}
            << "edtSchet";
    }
    void requisitesWarning() {
        QFETCH(QString, form);
        QFETCH(QStringList, fields);
        QFETCH(QString, bankBik);
        QFETCH(QStringList, lines);
        QFETCH(QString, focused);
        ScriptedPort port;
        auto dialog = makeDialog(form, port);
        // Only these two forms take a БИК from a chosen bank, so for the others the bankBik column
        // is ignored and left empty.
        if (auto* poluch = qobject_cast<TfrmPoluch*>(dialog.get())) {
            poluch->banks().fill({QStringLiteral("Банк")}, {1});
            // bankBiks runs parallel to the bank list: the entry at the chosen index supplies the
            // БИК. The list gets one bank, its БИК is stored at index 0, and that index is then
            // made current.
            poluch->bankBiks = {bankBik};
            poluch->cmbBank->setCurrentIndex(0);
        } else if (auto* account = qobject_cast<TfrmRasschet*>(dialog.get())) {
            account->banks().fill({QStringLiteral("Банк")}, {1});
            account->bankBiks = {bankBik};
            account->cmbBank->setCurrentIndex(0);
        }
        fillControls(*dialog, fields);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("btnSave"));
        save->setFocus();
        if (lines.isEmpty()) {
            QTest::keyClick(save, Qt::Key_Return);
            QCOMPARE(port.messageTexts(), QStringList());
            QCOMPARE(finished.count(), 1);
            return;
        }
        // The answer has to be in place before the key press, because the box is raised and
        // answered inside it.
        port.answer(MsgButton::No);
        QTest::keyClick(save, Qt::Key_Return);
        // Comparing the complete list shows that the close check added no box of its own and that
        // the findings share one warning.
        QCOMPARE(port.messageTexts(), QStringList{requisiteWarning(lines)});
        QCOMPARE(port.messages.at(0).icon, MsgIcon::Warning);
        QCOMPARE(port.messages.at(0).buttons, MsgButton::Yes | MsgButton::No);
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog->focusWidget());
        QCOMPARE(dialog->focusWidget()->objectName(), focused);

        // Nothing was edited in between, so the same warning is due again and only the answer
        // differs. The key goes straight to the button, although the focus now stands in the field
        // named first.
        port.answer(MsgButton::Yes);
        QTest::keyClick(save, Qt::Key_Return);
        // Two boxes in total, one per press: an earlier No is not remembered and does not suppress
        // the second warning.
        QCOMPARE(port.messages.size(), 2);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    }

    // A memo stops at 160 characters, typed or pasted; a line break counts as one.
    void memoLimit_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        // One character short of the limit. A Cyrillic letter is used so that a limit counted in
        // UTF-8 bytes, where this text would take 318, fails the rows built on it.
        const QString a159(159, QChar(0x0416)); // Ж
        QTest::newRow("typing stops at the limit")
            << QString() << QString() << QString(170, QLatin1Char('x')) << QString(160, QLatin1Char('x'));
        // Three characters are there already, so 157 of the 200 pasted ones fit. The paste is
        // shortened and not refused as a whole.
        QTest::newRow("paste is cut to the room left")
            << QStringLiteral("abc") << QString(200, QLatin1Char('y')) << QString()
            << QStringLiteral("abc") + QString(157, QLatin1Char('y'));
        // The break takes position 160, so the "x" typed after it is dropped.
        QTest::newRow("line break counts as one")
            << a159 << QString() << QStringLiteral("\nx") << a159 + "\n";
        // The memo already holds 160 characters, so Return has to be stopped as well; it must
        // neither add a line nor press the default button.
        QTest::newRow("full memo takes no line break")
            << a159 + "Ж" << QString() << QStringLiteral("\n") << a159 + "Ж";
        // The pair "\r\n" from the clipboard ends up as a single "\n" in the text, and the quotes
        // and the semicolon are kept.
        QTest::newRow("pasted text fits") << QString() << QStringLiteral("г. Москва;\r\nул. 'Тверская'")
                                          << QString() << QStringLiteral("г. Москва;\nул. 'Тверская'");
    }
    void memoLimit() {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        ScriptedPort port;
        TfrmPoluch dialog(port);
        dialog.show();
        MemoEdit* memo = dialog.edtNaimk_p;
        memo->setPlainText(before);
        // setPlainText leaves the cursor at the start; without this move the new text would go in
        // front of the old and the expected strings would not match.
        memo->moveCursor(QTextCursor::End);
        memo->setFocus();
        if (!pasted.isEmpty()) {
            QApplication::clipboard()->setText(pasted);
            memo->paste();
        }
        // Characters are sent one by one because a line break has to arrive as the Return key, the
        // way a user enters it, while the others go as ordinary text.
        for (const QChar c : typed) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(memo, Qt::Key_Return);
            else
                QTest::keyClicks(memo, QString(c));
        }
        QCOMPARE(memo->toPlainText(), after);
        // Reaching the limit is silent: the surplus is dropped without a message. The count would
        // also show it if Return in a full memo had triggered the close check.
        QCOMPARE(port.messages.size(), 0);
    }

    // A digit field keeps only what its mask accepts; a text field stops at its limit.
    void pasteIntoFields_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        // The letters and the dash are skipped and the digits close up: "77ab01-23" leaves 770123
        // with no gaps where the rejected characters stood.
        QTest::newRow("letters dropped from ИНН")
            << QStringLiteral("edtInn") << QStringLiteral("77ab01-23") << QStringLiteral("770123");
        // Thirteen digits meet nine positions, so the first nine stay and the final 9999 is lost.
        QTest::newRow("digits past the positions dropped")
            << QStringLiteral("edtKpp") << QStringLiteral("7701010019999") << QStringLiteral("770101001");
        QTest::newRow("name cut at 50")
            << QStringLiteral("edtNaimk") << QString(70, QChar(0x0411)) << QString(50, QChar(0x0411));
    }
    void pasteIntoFields() {
        QFETCH(QString, control);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        ScriptedPort port;
        TfrmPoluch dialog(port);
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(control);
        QVERIFY(edit);
        edit->setFocus();
        // The paste starts at the cursor, so it is put on the first position; from further right,
        // fewer digits would fit into a masked field.
        edit->home(false);
        QApplication::clipboard()->setText(pasted);
        edit->paste();
        auto* masked = qobject_cast<MaskedEdit*>(edit);
        // A masked field is read through maskedText, which keeps a blank for each unfilled
        // position. That is why the comparison trims the text and the loop below allows spaces
        // beside digits.
        const QString text = masked ? masked->maskedText() : edit->text();
        QCOMPARE(text.trimmed(), after);
        if (masked)
            for (const QChar c : text)
                QVERIFY(c.isDigit() || c == QLatin1Char(' '));
    }
};

// Supplies a main function with a QApplication, which widgets and the clipboard need. The include
// after it brings in the moc output, required here because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(ReferenceDialogsTest)
#include "test_reference_dialogs.moc"
