#include "app/about_dialog.h"
#include "app/build_info.h"
#include "app/filling_rules_dialog.h"
#include "app/initial_number_dialog.h"
#include "app/settings_commands.h"
#include "app/system_date_dialog.h"
#include "data/settings.h"
#include "data/store.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/fixtures/test_database.h"
#include "ui/date_edit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

using namespace tarvena;
using tarvena::test::FixedClock;
using tarvena::test::JournalRow;
using tarvena::test::ScriptedPort;
using tarvena::test::TestDatabase;

namespace {

// These texts are compared whole with what the dialogs show, so a change of wording, case or line
// break in the program must be made here as well.
const QString kBelowOne = QStringLiteral("ЗНАЧЕНИЕ НЕ МОЖЕТ БЫТЬ МЕНЬШЕ ИЛИ РАВНО 0");
const QString kNotANumber = QStringLiteral("ЗНАЧЕНИЕ ДОЛЖНО БЫТЬ ЦЕЛЫМ ЧИСЛОМ");
const QString kTooLow =
    QStringLiteral("Максимальный номер платежного поручения в журнале превышает введенный вами.\n"
                   "Измените начальный номер платежного поручения.");
// The year of the FixedClock dates used below. Counter rows are looked up under this text, so it
// has to follow those dates if they change.
const QString kYear = QStringLiteral("2026");

// The texts of a dialog's labels that are not hidden, in their order.
QStringList shownLines(const QDialog& dialog) {
    QStringList lines;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->isHidden())
            lines << label->text();
    return lines;
}

// Looks a control up by object name and type among all descendants. A failed lookup ends the whole
// test program through qFatal, which is why callers use the result without a null check.
template <typename T> T* control(QDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Writes into the line edit inside the spin box instead of calling setValue. This lets a test
// leave text there that is no number at all, such as an empty field, which setValue(int) has no
// way to express.
void typeNumber(QDialog& d, const QString& text) {
    control<QSpinBox>(d, "EdtN_doc")->findChild<QLineEdit*>()->setText(text);
}

// Leaves the dialog the way the row names: a button, or the close box / Escape.
void leave(QDialog& d, const QString& how) {
    // QDialog handles Escape and the window's close box through reject(), so one call stands for
    // both. Text other than the two compared here ends in a click on btnCancel, so a new data row
    // has to spell these two exactly.
    if (how == QLatin1String("close box"))
        d.reject();
    else
        control<QPushButton>(d, how == QStringLiteral("Сохранить") ? "btnSave" : "btnCancel")->click();
}

// The year's counter row, read without creating it.
std::optional<int> counterRow(Store& store, const QString& year) {
    // The empty result and 0 mean different things here: no row for the year yet, against a row
    // whose counter has not been set. The tests rely on the difference to see whether opening the
    // dialog made the row.
    const std::optional<Record> row =
        store.find(QStringLiteral("amount_plat"), QStringLiteral("id_year"), year);
    if (!row)
        return std::nullopt;
    return row->integer(QStringLiteral("id_journal"));
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialNumber_data();
    void initialNumber();
    void missingYearRowIsCreatedAndZeroRefused();
    void secondRunComparesWithTheJournalAsItIsThen();
    void workDate_data();
    void workDate();
    void fillingRules_data();
    void fillingRules();
    void helpContext_data();
    void helpContext();
    void aboutBox();
    void aboutBoxNamesAnAddressOnlyWhenOneIsSet_data();
    void aboutBoxNamesAnAddressOnlyWhenOneIsSet();
    void aboutFactsFromTheBuild_data();
    void aboutFactsFromTheBuild();
    void settingsDialogsButtonsOfOneWidthAtTheRight_data();
    void settingsDialogsButtonsOfOneWidthAtTheRight();
};

// The values of a row must follow the order of the addColumn calls. The column closes is separate
// from messages because a refusal does not always keep the dialog open: the journal notice lets it
// close, while the refusals of a bad value do not.
void TestSettings::initialNumber_data() {
    QTest::addColumn<int>("largest"); // number of an order of the previous year; -1 = empty journal
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("counter"); // this year's counter afterwards

    const QStringList none;
    // The number must be greater than the largest one used, not equal to it: 57 against 57 gives
    // the notice. The dialog still closes, and the counter stays at the 0 its row was created
    // with.
    QTest::newRow("journal up to 57: 57 refused") << 57 << "57"
                                                  << "Сохранить" << QStringList{kTooLow} << true << 0;
    QTest::newRow("journal up to 57: 58 stored") << 57 << "58"
                                                 << "Сохранить" << none << true << 58;
    QTest::newRow("journal holding only number 0: any value") << 0 << "1"
                                                              << "Сохранить" << none << true << 1;
    QTest::newRow("empty journal: 1 stored") << -1 << "1"
                                             << "Сохранить" << none << true << 1;
    // 2147483647 is the largest 32-bit int, so this row shows that the top of the range passes
    // from the field to the database unchanged.
    QTest::newRow("empty journal: a large value stored") << -1 << "2147483647"
                                                         << "Сохранить" << none << true << 2147483647;
    // The expected counter is 0 and not an absent row: opening the dialog already creates the
    // year's row, and leaving without saving keeps it.
    QTest::newRow("Отказаться with a valid value changes nothing") << -1 << "25"
                                                                   << "Отказаться" << none << true << 0;
    // The check for values below 1 guards every way out, not only saving. With 0 in the field the
    // cancel button is refused too, and the dialog stays open.
    QTest::newRow("Отказаться below 1 refused") << -1 << "0"
                                                << "Отказаться" << QStringList{kBelowOne} << false << 0;
    QTest::newRow("close box below 1 refused") << -1 << "-3"
                                               << "close box" << QStringList{kBelowOne} << false << 0;
    // The journal reaches 57, so 0 would fail both checks. Only the below-one message is expected,
    // which fixes the order: the value itself is checked before it is compared with the journal.
    QTest::newRow("Сохранить below 1 refused") << 57 << "0"
                                               << "Сохранить" << QStringList{kBelowOne} << false << 0;
    QTest::newRow("no number at all: nothing stored")
        << -1 << ""
        << "Сохранить" << QStringList{kNotANumber} << false << 0;
}

void TestSettings::initialNumber() {
    QFETCH(int, largest);
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QStringList, messages);
    QFETCH(bool, closes);
    QFETCH(int, counter);

    TestDatabase db;
    // addJournal takes its number from the year's counter and moves the counter on. Setting 2025
    // to 57 therefore gives an order numbered 57; with -1 the block is skipped and the journal
    // stays empty.
    if (largest >= 0) {
        // The largest number counts over every year, not only the current one.
        db.store().setYearCounter(QStringLiteral("2025"), largest);
        JournalRow row;
        row.dataPlat = QDate(2025, 12, 30);
        row.year = QStringLiteral("2025");
        db.addJournal(row);
    }
    ScriptedPort port;
    FixedClock clock(QDate(2026, 3, 15));
    // The script has to be queued before setInitialNumber, since that call returns only when the
    // dialog is done with. A QCOMPARE failing in a lambda returns from the lambda alone; the test
    // body goes on, though the failure is recorded.
    port.onDialog([&](QDialog& d) {
        QCOMPARE(d.objectName(), QStringLiteral("TfrmUstNom"));
        typeNumber(d, typed);
        leave(d, how);
    });
    setInitialNumber(db.store(), port, clock, nullptr);

    QCOMPARE(port.messageTexts(), messages);
    for (const ScriptedPort::Message& m : port.messages) {
        // Two kinds of message are told apart by their text: a refused value comes with a warning
        // icon and a Yes button, the journal notice with no icon and Ok.
        const bool refusal = m.text != kTooLow;
        QCOMPARE(m.icon, refusal ? MsgIcon::Warning : MsgIcon::None);
        QCOMPARE(m.buttons, MsgButtons(refusal ? MsgButton::Yes : MsgButton::Ok));
    }
    QCOMPARE(port.dialogsLeftOpen.isEmpty(), closes);
    // Comparing optionals makes an absent row fail even where the expected counter is 0.
    QCOMPARE(counterRow(db.store(), kYear), std::optional<int>(counter));
}

// Covers a year without a counter row in a single dialog: the field starts at 0, both buttons are
// refused while it holds 0, and then 5 is accepted. The row must exist afterwards with 5 in it.
void TestSettings::missingYearRowIsCreatedAndZeroRefused() {
    TestDatabase db;
    QVERIFY(!counterRow(db.store(), kYear));
    ScriptedPort port;
    FixedClock clock(QDate(2026, 1, 2));
    port.onDialog([&](QDialog& d) {
        QCOMPARE(control<QSpinBox>(d, "EdtN_doc")->value(), 0);
        // QDialog emits finished for acceptance and rejection alike, so a count of 0 after both
        // clicks proves that neither button closed the dialog.
        QSignalSpy finished(&d, &QDialog::finished);
        control<QPushButton>(d, "btnSave")->click();
        control<QPushButton>(d, "btnCancel")->click();
        QCOMPARE(finished.count(), 0);
        control<QSpinBox>(d, "EdtN_doc")->setValue(5);
        control<QPushButton>(d, "btnSave")->click();
    });
    setInitialNumber(db.store(), port, clock, nullptr);
    QCOMPARE(port.messageTexts(), (QStringList{kBelowOne, kBelowOne}));
    QVERIFY(port.dialogsLeftOpen.isEmpty());
    QCOMPARE(counterRow(db.store(), kYear), std::optional<int>(5));
}

// Runs the command twice on one database to show that the largest number is read afresh. The first
// run stores 10, two orders then take 10 and 11, and the counter stands at 12. In the second run
// 11 is not above the largest number 11, so it is refused.
void TestSettings::secondRunComparesWithTheJournalAsItIsThen() {
    TestDatabase db;
    ScriptedPort port;
    FixedClock clock(QDate(2026, 3, 15));
    port.onDialog([](QDialog& d) {
        typeNumber(d, QStringLiteral("10"));
        leave(d, QStringLiteral("Сохранить"));
    });
    setInitialNumber(db.store(), port, clock, nullptr);
    QCOMPARE(db.addJournal(), 10);
    QCOMPARE(db.addJournal(), 11);

    port.onDialog([](QDialog& d) {
        // The field opens with the counter, that is the next number to be given out, not with the
        // largest number already used.
        QCOMPARE(control<QSpinBox>(d, "EdtN_doc")->value(), 12);
        typeNumber(d, QStringLiteral("11"));
        leave(d, QStringLiteral("Сохранить"));
    });
    setInitialNumber(db.store(), port, clock, nullptr);
    QCOMPARE(port.messageTexts(), QStringList{kTooLow});
    // The refusal must leave 12 in place; storing 11 here would give the next order a number
    // already in the journal.
    QCOMPARE(counterRow(db.store(), kYear), std::optional<int>(12));
}

void TestSettings::workDate_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("Сохранить takes the picked day") << "Сохранить" << QDate(2025, 12, 31);
    QTest::newRow("Отказаться keeps the working date") << "Отказаться" << QDate(2026, 3, 15);
    QTest::newRow("close box keeps the working date") << "close box" << QDate(2026, 3, 15);
}

void TestSettings::workDate() {
    QFETCH(QString, how);
    QFETCH(QDate, expected);
    ScriptedPort port;
    // The date is passed in as the working date and changed in place. The command gets no store
    // and no clock, so this variable is the whole result.
    QDate workDate(2026, 3, 15);
    port.onDialog([&](QDialog& d) {
        QCOMPARE(d.objectName(), QStringLiteral("TfrmUstDat"));
        QCOMPARE(d.windowTitle(), QStringLiteral("УСТАНОВКА СИСТЕМНОЙ ДАТЫ"));
        QCOMPARE(d.property("helpContext").toInt(), 600);
        auto* picker = control<DateEdit>(d, "DateTimePicker1");
        QCOMPARE(picker->date(), QDate(2026, 3, 15));
        QCOMPARE(picker->displayText(), QStringLiteral("15.03.2026"));
        QCOMPARE(picker->actions().size(), 1); // the calendar's arrow
        // The new day is picked whichever way the dialog is then left, so the two abandoning rows
        // show that a picked day is dropped, not merely that none was picked.
        picker->setDate(QDate(2025, 12, 31));
        leave(d, how);
    });
    setSystemDate(port, nullptr, workDate);
    QVERIFY(port.dialogsLeftOpen.isEmpty());
    QCOMPARE(workDate, expected);
}

// The column current serves twice: it is the answer expected from the command and tells which
// rules must be in force afterwards. Saving the rules already in force gives false, because
// nothing changed.
void TestSettings::fillingRules_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("current");
    QTest::newRow("today's rules saved") << "rbtnCurrent"
                                         << "Сохранить" << true;
    QTest::newRow("today's rules abandoned") << "rbtnCurrent"
                                             << "Отказаться" << false;
    QTest::newRow("closed with the close box") << "rbtnCurrent"
                                               << "close box" << false;
    QTest::newRow("the program's rules kept") << "rbtnProgram"
                                              << "Сохранить" << false;
}

void TestSettings::fillingRules() {
    QFETCH(QString, choice);
    QFETCH(QString, how);
    QFETCH(bool, current);
    TestDatabase db;
    ScriptedPort port;
    // Starts out as false so that the check after the command also fails if the script was never
    // run.
    bool shownDefault = false;
    port.onDialog([&](QDialog& d) {
        QCOMPARE(d.objectName(), QStringLiteral("TfrmUstRules"));
        QCOMPARE(d.windowTitle(), QStringLiteral("ПРАВИЛА ЗАПОЛНЕНИЯ"));
        QCOMPARE(d.property("helpContext").toInt(), 610);
        shownDefault = control<QRadioButton>(d, "rbtnProgram")->isChecked();
        QCOMPARE(control<QRadioButton>(d, "rbtnCurrent")->text(),
                 QStringLiteral("действующие (ОКТМО, УИН, ЕНП)"));
        control<QRadioButton>(d, qPrintable(choice))->click();
        leave(d, how);
    });
    QCOMPARE(setFillingRulesCommand(db.store(), port, nullptr), current);
    QVERIFY(shownDefault);
    // The namespace must be written out: inside this class the plain name fillingRules means the
    // test slot, which hides the function.
    QCOMPARE(tarvena::fillingRules(db.store()), current ? FillingRules::Current : FillingRules::Program);
    // Nothing written unless the rules changed: a missing row is the default.
    QCOMPARE(db.store().count(QStringLiteral("settings")), current ? 1 : 0);
    QCOMPARE(fillingRulesStatusText(tarvena::fillingRules(db.store())),
             current ? QStringLiteral("Правила заполнения: действующие (ОКТМО, УИН, ЕНП)")
                     : QStringLiteral("Правила заполнения: как в программе"));

    // The next run shows what the database holds.
    bool shownCurrent = false;
    port.onDialog([&](QDialog& d) {
        shownCurrent = control<QRadioButton>(d, "rbtnCurrent")->isChecked();
        leave(d, QStringLiteral("Отказаться"));
    });
    // Leaving without saving answers false even when the current rules are stored, so the answer
    // means a change made in this run, not the state of the database.
    QVERIFY(!setFillingRulesCommand(db.store(), port, nullptr));
    QCOMPARE(shownCurrent, current);
}

// Four kinds of outcome are covered: no token gives 0, the taxpayers 100, the journal 200, and the
// eight tokens in the loop share 300. Blanks around a token are ignored.
void TestSettings::helpContext_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("context");
    QTest::newRow("no browse window") << "" << 0;
    QTest::newRow("taxpayers") << "TAXPAYER" << 100;
    QTest::newRow("journal") << "JOURNAL" << 200;
    QTest::newRow("journal, with blanks") << " JOURNAL " << 200;
    for (const char* token :
         {"NALOG", "BANK", "BANK_POLUCH", "POLUCH", "RASSCHET", "VID_OPER", "OCHER_PL", "VIDPLAT"})
        QTest::newRow(token) << QString::fromLatin1(token) << 300;
}

void TestSettings::helpContext() {
    QFETCH(QString, token);
    QFETCH(int, context);
    QCOMPARE(helpContextForToken(token), context);
}

void TestSettings::aboutBox() {
    ScriptedPort port;
    port.onDialog([](QDialog& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("О программе..."));
        QVERIFY(!d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        const QStringList lines = shownLines(d);
        QCOMPARE(lines.mid(0, 2), (QStringList{QStringLiteral("ТАРВЕНА"), QStringLiteral("(ТАРВЕНА)")}));
        // This very build: its version and day, its commit, the libraries it runs with.
        const BuildInfo& build = buildInfo();
        const QString day = QDate::fromString(QString::fromLatin1(build.date), Qt::ISODate)
                                .toString(QStringLiteral("dd.MM.yyyy"));
        QVERIFY2(!day.isEmpty(), build.date);
        QCOMPARE(lines.at(2),
                 QStringLiteral("(Версия %1 от %2)").arg(QString::fromLatin1(build.version), day));
        QCOMPARE(QString::fromLatin1(build.version), QStringLiteral(TARVENA_PROJECT_VERSION));
        QVERIFY2(lines.at(3).contains(QString::fromLatin1(build.commit)), qPrintable(lines.at(3)));
        QVERIFY2(lines.at(4).contains(QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()))),
                 qPrintable(lines.at(4)));
        QVERIFY2(lines.at(4).contains(QStringLiteral("SQLite 3.")), qPrintable(lines.at(4)));
        // The address the build names, or no support line at all; never the
        // project's no-reply address a build not made for users has.
        const QString all = lines.join(QLatin1Char('\n'));
        const QString address = QStringLiteral(TARVENA_SUPPORT_ADDRESS);
        QCOMPARE(all.contains(QStringLiteral("По вопросам")), !address.isEmpty());
        QVERIFY2(address.isEmpty() || all.contains(address), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("noreply")) && !all.contains(QStringLiteral(".example")),
                 qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("2005")) && !all.contains(QStringLiteral("000-00")),
                 qPrintable(all));
        control<QPushButton>(d, "btnClose")->click();
    });
    showAbout(port, nullptr);
    QCOMPARE(port.dialogs, QStringList{QStringLiteral("TfrmAbout")});
    QVERIFY(port.dialogsLeftOpen.isEmpty());
}

void TestSettings::aboutBoxNamesAnAddressOnlyWhenOneIsSet_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("support");
    QTest::newRow("none") << "" << QStringList();
    QTest::newRow("blank") << "  " << QStringList();
    QTest::newRow("mail") << "help@tarvena.example"
                          << QStringList{QStringLiteral("По вопросам работы с программой"),
                                         QStringLiteral("пишите сопровождающим проекта:"),
                                         QStringLiteral("<a href=\"mailto:help@tarvena.example\">"
                                                        "help@tarvena.example</a>")};
}

void TestSettings::aboutBoxNamesAnAddressOnlyWhenOneIsSet() {
    QFETCH(QString, address);
    QFETCH(QStringList, support);
    TfrmAbout d(address);
    const QStringList lines = shownLines(d);
    // The lines after the libraries', up to the project's name.
    const qsizetype components = lines.indexOf(QRegularExpression(QStringLiteral("Qt .*")));
    const qsizetype organisation = lines.indexOf(QStringLiteral("Проект ТАРВЕНА"));
    QVERIFY2(components > 0 && organisation > components, qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines.mid(components + 1, organisation - components - 1), support);
    // No line left empty in its place.
    QVERIFY2(!lines.contains(QString()), qPrintable(lines.join(QLatin1Char('\n'))));
}

// The address is shown in three ways: a mail address becomes a mailto link, a web address links to
// itself, and text that is neither is shown without a link, with its markup characters escaped.
void TestSettings::aboutFactsFromTheBuild_data() {
    QTest::addColumn<QString>("commit");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("link");
    QTest::newRow("commit") << "0123abcdef" << false << "help@tarvena.example"
                            << "Сборка из коммита 0123abcdef"
                            << "<a href=\"mailto:help@tarvena.example\">help@tarvena.example</a>";
    QTest::newRow("changed")
        << "0123abcdef" << true << "https://tarvena.example/issues"
        << "Сборка из коммита 0123abcdef с изменениями"
        << "<a href=\"https://tarvena.example/issues\">https://tarvena.example/issues</a>";
    // Sources without git: the commit is not made up.
    QTest::newRow("no git") << "" << false << "<a&b>"
                            << "Сборка без сведений о коммите"
                            << "&lt;a&amp;b&gt;";
}

void TestSettings::aboutFactsFromTheBuild() {
    QFETCH(QString, commit);
    QFETCH(bool, modified);
    QFETCH(QString, address);
    QFETCH(QString, build);
    QFETCH(QString, link);
    // Kept in a named variable because BuildInfo is handed a bare pointer into these bytes, which
    // must stay valid until aboutFacts has read them.
    const QByteArray commitText = commit.toLatin1();
    const BuildInfo info{"2.3.4", commitText.constData(), modified, "2026-03-09"};
    const AboutFacts facts = aboutFacts(info, QStringLiteral("6.4.2"), QStringLiteral("3.40.1"), address);
    QCOMPARE(facts.version, QStringLiteral("(Версия 2.3.4 от 09.03.2026)"));
    QCOMPARE(facts.build, build);
    QCOMPARE(facts.components, QStringLiteral("Qt 6.4.2, SQLite 3.40.1"));
    QCOMPARE(facts.address, link);
}

void TestSettings::settingsDialogsButtonsOfOneWidthAtTheRight_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("system date") << "TfrmUstDat";
    QTest::newRow("initial number") << "TfrmUstNom";
    QTest::newRow("filling rules") << "TfrmUstRules";
}

// Builds each dialog directly instead of running its command, since only the layout is of
// interest. TfrmUstNom takes the port in its constructor; the other two need nothing.
void TestSettings::settingsDialogsButtonsOfOneWidthAtTheRight() {
    QFETCH(QString, dialog);
    ScriptedPort port;
    std::unique_ptr<QDialog> d;
    if (dialog == QLatin1String("TfrmUstDat"))
        d = std::make_unique<TfrmUstDat>();
    else if (dialog == QLatin1String("TfrmUstRules"))
        d = std::make_unique<TfrmUstRules>();
    else
        d = std::make_unique<TfrmUstNom>(port);
    d->show();
    // The layout gives the buttons their final places when the window is shown, so the geometry is
    // read only after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    const QRect save = control<QPushButton>(*d, "btnSave")->geometry();
    const QRect cancel = control<QPushButton>(*d, "btnCancel")->geometry();
    QVERIFY2(d->width() >= 260, qPrintable(QString::number(d->width())));
    QCOMPARE(save.width(), cancel.width());
    QCOMPARE(save.top(), cancel.top());
    QVERIFY(save.right() < cancel.left());
    // Right-aligned, clear of the edges.
    const int right = d->width() - 1 - cancel.right();
    // QRect::right() is the last pixel inside the rectangle, hence the 1 taken off the width. In a
    // dialog 300 wide with the button ending at 288, 300 - 1 - 288 leaves 11 pixels, within the
    // limits.
    QVERIFY2(right >= 10 && right <= 16, qPrintable(QString::number(right)));
    QVERIFY(save.left() > 40);
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSettings)

#include "test_settings.moc"
