/*
 * Checks a masked-looking day.month.year field by sending it key and mouse events and comparing
 * its text, its date, its refusal reason and where the focus ends up. Tests that depend on focus
 * build their own Window and must see ready() succeed first, because focus and activation are
 * settled by the window system after show(). The data-driven tests pair a _data slot, which fills
 * a table, with a slot of the same name that runs once per row. One rule runs through them: a
 * typed text that is no date stays visible with its reason, while date() goes on returning the
 * last good date.
 */
#include "ui/date_edit.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCursor>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace tarvena;

namespace {

// The starting date of every Window, so a refused entry is recognised by date() still being equal
// to it. The day after it, 21.12.2026, is in the same month, which lets the calendar rows step one
// day without turning a page.
const QDate kShown(2026, 12, 20);

// A dialog with a field before the date, the date, a field after it and a
// default button, shown and active.
struct Window {
    // Has to stay the first member: the initialisers below pass its address as parent, and members
    // are built in declaration order. As parent it also deletes the four widgets.
    QDialog dialog;
    // The order of these four members is also the Tab order, since Qt chains focus in order of
    // creation. Moving one changes what "after" and "before" mean in the expected results.
    QLineEdit* before = new QLineEdit(&dialog);
    DateEdit* field = new DateEdit(&dialog);
    QLineEdit* after = new QLineEdit(&dialog);
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), &dialog);

    // firstFocus: the date has the focus when the dialog opens.
    explicit Window(bool firstFocus = false) {
        auto* layout = new QHBoxLayout(&dialog);
        // The casts give the braced list one element type; with four different pointer types it
        // could not be deduced.
        for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(field),
                           static_cast<QWidget*>(after), static_cast<QWidget*>(ok)})
            layout->addWidget(w);
        // Makes Enter in a field press OK unless the field keeps the key to itself, which is what
        // the Enter tests tell apart.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        // Set before the dialog is shown and before a test can attach a signal spy, so this first
        // change is not counted by one.
        field->setDate(kShown);
        (firstFocus ? static_cast<QWidget*>(field) : before)->setFocus();
        dialog.show();
        dialog.activateWindow();
    }
    // Runs the event loop until the dialog is active and returns false on timeout. Before that
    // QApplication::focusWidget() may still be null, so focusName() would give "none".
    bool ready() { return QTest::qWaitForWindowActive(&dialog); }
};

// The middle of the character at `index` of the field's text.
QPoint characterPoint(DateEdit* field, int index) {
    // The cursor is used as a measuring tool: it is placed on both sides of the character and its
    // rectangle read each time. For index 8 the positions are 8 and 9, and the point lies halfway
    // between them.
    const int kept = field->cursorPosition();
    field->setCursorPosition(index);
    const QRect at = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // A full date has 10 characters, so 10 is the last cursor position. Index 9 measures up to 10;
    // index 10 has no right neighbour and is measured against itself.
    field->setCursorPosition(index + 1 <= 10 ? index + 1 : index);
    const QRect next = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // Puts back the cursor position, not a selection the field may have had.
    field->setCursorPosition(kept);
    // For index 10 there is no character to halve, so the point is taken 3 pixels right of the
    // text's end.
    const int x = index < 10 ? (at.left() + next.left()) / 2 : at.left() + 3;
    return QPoint(x, field->height() / 2);
}

// Turns the focus into a word so that a failed comparison prints something readable. A widget
// other than the three fields gives its class name, for instance QPushButton for the OK button,
// and no focus gives "none".
QString focusName(const Window& w) {
    const QWidget* focus = QApplication::focusWidget();
    if (focus == w.before)
        return QStringLiteral("before");
    if (focus == w.field)
        return QStringLiteral("date");
    if (focus == w.after)
        return QStringLiteral("after");
    return focus ? focus->metaObject()->className() : QStringLiteral("none");
}

} // namespace

// Qt Test finds the tests through the private slots and calls a slot ending in _data before the
// one it feeds. The names of such a pair must therefore be changed together.
class TestDateEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shownAsDayMonthYear();
    void keystrokes_data();
    void keystrokes();
    void refusedThenMended();
    void mouseLeavingKeepsTheMark();
    void reasonShownAwayFromThePointer_data();
    void reasonShownAwayFromThePointer();
    void firstRefusedDateSkipsHiddenAndDisabled();
    void enterWithADateConfirmsTheDialog();
    void changedOncePerTypedDate();
    void calendar_data();
    void calendar();
    void refusalTexts_data();
    void refusalTexts();
};

void TestDateEdit::shownAsDayMonthYear() {
    DateEdit field;
    field.setDate(QDate(2027, 1, 5));
    QCOMPARE(field.displayText(), "05.01.2027");
    QCOMPARE(field.date(), QDate(2027, 1, 5));
    // An invalid date is ignored rather than clearing the field: date and text stay at 05.01.2027
    // and no refusal appears.
    field.setDate(QDate());
    QCOMPARE(field.date(), QDate(2027, 1, 5));
    QCOMPARE(field.displayText(), "05.01.2027");
    QVERIFY(field.refusal().isEmpty());
    // The field is as wide as its date and the arrow, not as a free text line.
    QLineEdit plain;
    QVERIFY(field.sizeHint().width() < plain.sizeHint().width());
    // The lower bound is the width of ten characters of date text; the hint has to exceed it,
    // leaving room for the arrow.
    QVERIFY(field.sizeHint().width() > field.fontMetrics().horizontalAdvance("00.00.0000"));
}

// Each row enters the field (steps: "tab" from the field before, "backtab"
// from the field after, "first" focus on opening, "click:N" or "dblclick:N"
// on character N, N = 10 past the text), types, then leaves with "tab",
// "backtab" or "enter". The field showed 20.12.2026.
void TestDateEdit::keystrokes_data() {
    // Values are streamed into a row in the order of these columns, and keystrokes() fetches them
    // by these names and types. A new column needs a value in every row.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("refusal"); // a part of the reason; empty: accepted

    const QDate typed(2027, 1, 15);
    // The points are filled in by the field: 15012027 becomes 15.01.2027. The next row types them
    // as well and must end in the same text, so a typed point may not take up an extra position.
    QTest::newRow("tab in, eight digits") << "tab"
                                          << "15012027"
                                          << "tab"
                                          << "15.01.2027" << typed << "after"
                                          << "";
    QTest::newRow("tab in, with points") << "tab"
                                         << "15.01.2027"
                                         << "tab"
                                         << "15.01.2027" << typed << "after"
                                         << "";
    QTest::newRow("first focus, eight digits") << "first"
                                               << "15012027"
                                               << "tab"
                                               << "15.01.2027" << typed << "after"
                                               << "";
    QTest::newRow("first focus, with points") << "first"
                                              << "15.01.2027"
                                              << "tab"
                                              << "15.01.2027" << typed << "after"
                                              << "";
    QTest::newRow("click in the day") << "click:0"
                                      << "15012027"
                                      << "tab"
                                      << "15.01.2027" << typed << "after"
                                      << "";
    QTest::newRow("click in the month") << "click:4"
                                        << "15.01.2027"
                                        << "tab"
                                        << "15.01.2027" << typed << "after"
                                        << "";
    // The click lands in the year, yet the whole date is typed and must start at the day. Entering
    // by mouse therefore has to behave like entering by Tab, wherever the character clicked.
    QTest::newRow("click in the year") << "click:8"
                                       << "15012027"
                                       << "tab"
                                       << "15.01.2027" << typed << "after"
                                       << "";
    QTest::newRow("click past the date") << "click:10"
                                         << "15.01.2027"
                                         << "tab"
                                         << "15.01.2027" << typed << "after"
                                         << "";
    // Here the field already has the focus when it is clicked, so the click brings no focus
    // change. Typing must still start at the day.
    QTest::newRow("click in the year when already in the field") << "first,click:8"
                                                                 << "15012027"
                                                                 << "tab"
                                                                 << "15.01.2027" << typed << "after"
                                                                 << "";
    QTest::newRow("second click in the field") << "click:1,click:7"
                                               << "15.01.2027"
                                               << "tab"
                                               << "15.01.2027" << typed << "after"
                                               << "";
    QTest::newRow("shift+tab in and out") << "backtab"
                                          << "15.01.2027"
                                          << "backtab"
                                          << "15.01.2027" << typed << "before"
                                          << "";
    // Passing through without typing must leave the date alone and raise no refusal.
    QTest::newRow("tab through without typing") << "tab"
                                                << ""
                                                << "tab"
                                                << "20.12.2026" << kShown << "after"
                                                << "";
    QTest::newRow("shift+tab back without typing") << "tab"
                                                   << ""
                                                   << "backtab"
                                                   << "20.12.2026" << kShown << "before"
                                                   << "";
    QTest::newRow("first focus, tab without typing") << "first"
                                                     << ""
                                                     << "tab"
                                                     << "20.12.2026" << kShown << "after"
                                                     << "";
    // A point after a single digit closes that part and pads it: "1." gives 01, so 1.1.2027 ends
    // as 01.01.2027.
    QTest::newRow("one-digit day and month") << "tab"
                                             << "1.1.2027"
                                             << "tab"
                                             << "01.01.2027" << QDate(2027, 1, 1) << "after"
                                             << "";
    QTest::newRow("one-digit day, two-digit month") << "click:8"
                                                    << "5.03.2026"
                                                    << "tab"
                                                    << "05.03.2026" << QDate(2026, 3, 5) << "after"
                                                    << "";
    QTest::newRow("keypad comma between the parts") << "tab"
                                                    << "15,01,2027"
                                                    << "tab"
                                                    << "15.01.2027" << typed << "after"
                                                    << "";
    QTest::newRow("slash between the parts") << "tab"
                                             << "15/01/2027"
                                             << "tab"
                                             << "15.01.2027" << typed << "after"
                                             << "";
    // The letters are dropped without moving the position, leaving the same eight digits as in the
    // first row.
    QTest::newRow("letters are not typed") << "tab"
                                           << "15a01b2027"
                                           << "tab"
                                           << "15.01.2027" << typed << "after"
                                           << "";
    QTest::newRow("29 February of a leap year") << "tab"
                                                << "29022028"
                                                << "tab"
                                                << "29.02.2028" << QDate(2028, 2, 29) << "after"
                                                << "";
    // A double click narrows the entry to one part: the four digits replace 2026 while 20.12
    // stays. This is the exception to the single click in the year, after which a full date is
    // typed.
    QTest::newRow("double click on the year, its four digits")
        << "dblclick:8"
        << "2027"
        << "tab"
        << "20.12.2027" << QDate(2027, 12, 20) << "after"
        << "";

    // From here on the rows are refused: the wrong text stays as typed, date() is still 20.12.2026
    // and the focus does not leave the field. The last column holds a fragment of the reason, and
    // different rows check different fragments.
    QTest::newRow("31 February refused by tab") << "tab"
                                                << "31022026"
                                                << "tab"
                                                << "31.02.2026" << kShown << "date"
                                                << "В ФЕВРАЛЕ 2026 Г. 28 ДНЕЙ";
    QTest::newRow("31 February refused by shift+tab") << "click:8"
                                                      << "31.02.2026"
                                                      << "backtab"
                                                      << "31.02.2026" << kShown << "date"
                                                      << "ТАКОЙ ДАТЫ НЕТ";
    QTest::newRow("31 February refused by enter") << "first"
                                                  << "31022026"
                                                  << "enter"
                                                  << "31.02.2026" << kShown << "date"
                                                  << "ТАКОЙ ДАТЫ НЕТ";
    // 2027 is not divisible by 4, so February has 28 days; the same day in 2028 is accepted above.
    QTest::newRow("29 February of a common year refused") << "tab"
                                                          << "29022027"
                                                          << "tab"
                                                          << "29.02.2027" << kShown << "date"
                                                          << "В ФЕВРАЛЕ 2027 Г. 28 ДНЕЙ";
    QTest::newRow("31 April refused") << "tab"
                                      << "31042026"
                                      << "tab"
                                      << "31.04.2026" << kShown << "date"
                                      << "В АПРЕЛЕ 2026 Г. 30 ДНЕЙ";
    QTest::newRow("month 13 refused") << "tab"
                                      << "15132026"
                                      << "tab"
                                      << "15.13.2026" << kShown << "date"
                                      << "МЕСЯЦ — ОТ 01 ДО 12";
    // Day 00 is reported like a day that is too large, by naming how many days the month has.
    QTest::newRow("day 00 refused") << "tab"
                                    << "00012026"
                                    << "tab"
                                    << "00.01.2026" << kShown << "date"
                                    << "В ЯНВАРЕ 2026 Г. 31 ДЕНЬ";
    // QDate has no year 0, so a text with four typed digits can still fail on its year.
    QTest::newRow("year 0000 refused") << "tab"
                                       << "01010000"
                                       << "tab"
                                       << "01.01.0000" << kShown << "date"
                                       << "ГОДА 0000";
    // Untyped positions are blanks in the displayed text, so the expected string keeps its ten
    // characters: 05, a point, two blanks, a point, four blanks.
    QTest::newRow("day alone refused") << "tab"
                                       << "05"
                                       << "tab"
                                       << "05.  .    " << kShown << "date"
                                       << "НЕ ПОЛНОСТЬЮ";
    // A two-digit year is not expanded to 2027. The text keeps two trailing blanks, while the
    // reason quotes it without them.
    QTest::newRow("two-digit year refused") << "tab"
                                            << "15.01.27"
                                            << "tab"
                                            << "15.01.27  " << kShown << "date"
                                            << "«15.01.27» — ДАТА ВВЕДЕНА НЕ ПОЛНОСТЬЮ";
}

void TestDateEdit::keystrokes() {
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QFETCH(QString, focus);
    QFETCH(QString, refusal);

    // Steps are carried out from left to right, so "first,click:8" opens with the focus in the
    // field and then clicks character 8.
    const QStringList steps = entry.split(QLatin1Char(','));
    // "first" has to be known before the dialog is built, because the constructor sets the initial
    // focus. The loop below has no branch for it and passes over it.
    Window w(steps.first() == QLatin1String("first"));
    QVERIFY(w.ready());
    for (const QString& step : steps) {
        if (step == QLatin1String("tab")) {
            QTest::keyClick(w.before, Qt::Key_Tab);
        } else if (step == QLatin1String("backtab")) {
            // The neighbour after the date needs the focus first, so that Shift+Tab enters the
            // field backwards.
            w.after->setFocus();
            QTest::keyClick(w.after, Qt::Key_Tab, Qt::ShiftModifier);
        } else if (step.startsWith(QLatin1String("click:"))) {
            // The number starts after the 6 characters of "click:"; for "dblclick:" below it
            // starts after 9.
            QTest::mouseClick(w.field, Qt::LeftButton, {}, characterPoint(w.field, step.mid(6).toInt()));
        } else if (step.startsWith(QLatin1String("dblclick:"))) {
            QTest::mouseDClick(w.field, Qt::LeftButton, {}, characterPoint(w.field, step.mid(9).toInt()));
        }
    }
    // Checked before typing, so that a failed entry is reported as such and not as a wrong date
    // later.
    QCOMPARE(focusName(w), QStringLiteral("date"));
    QTest::keyClicks(w.field, typed);
    if (leave == QLatin1String("tab"))
        QTest::keyClick(w.field, Qt::Key_Tab);
    else if (leave == QLatin1String("backtab"))
        QTest::keyClick(w.field, Qt::Key_Tab, Qt::ShiftModifier);
    else
        QTest::keyClick(w.field, Qt::Key_Return);

    QCOMPARE(w.field->displayText(), text);
    QCOMPARE(w.field->date(), date);
    QCOMPARE(focusName(w), focus);
    if (refusal.isEmpty()) {
        // An accepted date must leave no reason behind, including rows where nothing was typed.
        QCOMPARE(w.field->refusal(), QString());
    } else {
        // Looks for the fragment and prints the full reason on failure, since a bare false would
        // not show what was said. The full wording is compared in refusalTexts().
        QVERIFY2(w.field->refusal().contains(refusal), qPrintable(w.field->refusal()));
        QCOMPARE(w.field->toolTip(), w.field->refusal());
        QVERIFY(w.dialog.isVisible()); // Enter did not confirm the dialog
    }
}

// The mark goes as soon as the text is a date; the refused field is entered
// again with its date selected, so that it is typed anew.
void TestDateEdit::refusedThenMended() {
    Window w;
    QVERIFY(w.ready());
    // Taken before the refusal, because the mark is a change of this background colour and depends
    // on the style in use.
    const QColor plain = w.field->palette().color(QPalette::Base);
    QTest::keyClick(w.before, Qt::Key_Tab);
    QTest::keyClicks(w.field, "31022026");
    QTest::keyClick(w.field, Qt::Key_Tab);
    QVERIFY(!w.field->refusal().isEmpty());
    QVERIFY(w.field->palette().color(QPalette::Base) != plain);
    // The refused Tab leaves the whole text selected. The digits typed next rely on this to
    // replace it instead of being added to it.
    QCOMPARE(w.field->selectedText(), "31.02.2026");

    QTest::keyClicks(w.field, "28022026");
    // These checks come before the field is left: the reason, the tip and the colour must clear
    // while typing, and date() must already follow.
    QCOMPARE(w.field->refusal(), QString());
    QCOMPARE(w.field->toolTip(), QString());
    QCOMPARE(w.field->palette().color(QPalette::Base), plain);
    QCOMPARE(w.field->date(), QDate(2026, 2, 28));
    QTest::keyClick(w.field, Qt::Key_Tab);
    QCOMPARE(focusName(w), QStringLiteral("after"));
}

// A click elsewhere cannot be held back: the text stays, marked, date() keeps
// the last date shown, and the dialog's confirmation finds the field.
void TestDateEdit::mouseLeavingKeepsTheMark() {
    Window w(true);
    QVERIFY(w.ready());
    QTest::keyClicks(w.field, "31022026");
    // A mouse click moves the focus directly, without a key the field could hold on to, so the
    // refusal has to be made when focus is lost.
    QTest::mouseClick(w.after, Qt::LeftButton);
    QCOMPARE(focusName(w), QStringLiteral("after"));
    QCOMPARE(w.field->displayText(), "31.02.2026");
    QVERIFY(w.field->refusal().contains("ТАКОЙ ДАТЫ НЕТ"));
    QCOMPARE(w.field->date(), kShown);

    // The call does more than search: it also puts the focus on the field it returns and selects
    // its text, which the next two checks depend on.
    QCOMPARE(firstRefusedDate(&w.dialog), w.field);
    QCOMPARE(focusName(w), QStringLiteral("date"));
    QCOMPARE(w.field->selectedText(), "31.02.2026");
}

// The reason of a refusal opens next to the field where the pointer is not:
// a tip opened under the pointer (under the button just clicked) would be
// hidden at once. Below the field, or above it when the pointer is there.
void TestDateEdit::reasonShownAwayFromThePointer_data() {
    QTest::addColumn<bool>("pointerBelow");
    QTest::newRow("pointer away from the field") << false;
    QTest::newRow("pointer just below the field") << true;
}

void TestDateEdit::reasonShownAwayFromThePointer() {
    QFETCH(bool, pointerBelow);
    Window w(true);
    QVERIFY(w.ready());
    // Field geometry in global coordinates, since the cursor and the tip window are both placed on
    // the screen.
    const QRect field(w.field->mapToGlobal(QPoint(0, 0)), w.field->size());
    // The first point lies 30 pixels in and 24 below the field's lower left corner, where a tip
    // under the field would cover it. The other lies well off to the lower right.
    QCursor::setPos(pointerBelow ? field.bottomLeft() + QPoint(30, 24)
                                 : field.bottomRight() + QPoint(200, 150));
    QTest::keyClicks(w.field, "31022026");
    QTest::keyClick(w.field, Qt::Key_Tab);
    QCOMPARE(focusName(w), QStringLiteral("date"));
    QWidget* tip = nullptr;
    // The tip is a private Qt window without a public accessor, so it is found among the top-level
    // widgets by class name. If several match, the last one is kept.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = top;
    QVERIFY(tip);
    QCOMPARE(QToolTip::text(), w.field->refusal());
    QVERIFY(!tip->geometry().contains(QCursor::pos()));
    if (pointerBelow)
        QVERIFY(tip->geometry().bottom() < field.top());
    else
        QVERIFY(tip->geometry().top() > field.bottom());
    // The tip is shared by the whole application, so it is dismissed here to keep it from being
    // taken for the next row's.
    QToolTip::hideText();
}

void TestDateEdit::firstRefusedDateSkipsHiddenAndDisabled() {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // Created without a parent; adding them to the window's layout makes the window their owner.
    auto* hidden = new DateEdit;
    auto* disabled = new DateEdit;
    auto* shown = new DateEdit;
    auto* fine = new DateEdit;
    for (DateEdit* f : {hidden, disabled, shown, fine})
        layout->addWidget(f);
    // Text is set from code, with no focus or keys involved, so the search must find a wrong date
    // that was never typed or left.
    for (DateEdit* f : {hidden, disabled, shown})
        f->setText("31.02.2026");
    hidden->hide();
    disabled->setEnabled(false);
    // The window is never shown, so isVisible() is false even for the expected field. The search
    // has to tell a field that was hidden itself from one whose window is not open yet.
    QCOMPARE(firstRefusedDate(&window), shown);
    QVERIFY(!shown->refusal().isEmpty());
    shown->setDate(QDate(2026, 2, 28));
    // With the third field mended, the two still holding 31.02.2026 are hidden or disabled, so
    // nothing is left to report and the result is null.
    QCOMPARE(firstRefusedDate(&window), nullptr);
}

void TestDateEdit::enterWithADateConfirmsTheDialog() {
    Window w(true);
    QVERIFY(w.ready());
    // Typed and confirmed without leaving the field, so the date has to be taken over before Enter
    // reaches the default button.
    QTest::keyClicks(w.field, "15012027");
    QTest::keyClick(w.field, Qt::Key_Return);
    QCOMPARE(w.dialog.result(), int(QDialog::Accepted));
    QVERIFY(!w.dialog.isVisible());
    QCOMPARE(w.field->date(), QDate(2027, 1, 15));
}

// dateChanged follows the text whenever it is a date, not the positions on the way.
void TestDateEdit::changedOncePerTypedDate() {
    Window w(true);
    QVERIFY(w.ready());
    // Attached after the Window has set its starting date, so the count begins at zero.
    QSignalSpy changed(w.field, &DateEdit::dateChanged);
    QTest::keyClicks(w.field, "15012027");
    // Eight keys give one signal: after seven digits the text is still 15.01.202 with a blank, and
    // the eighth makes it a date.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toDate(), QDate(2027, 1, 15));
    // Setting the date already held emits nothing, so a listener that writes the same date back
    // does not start a loop.
    w.field->setDate(QDate(2027, 1, 15));
    QCOMPARE(changed.count(), 1);
}

// The drop-down opens by its arrow, Alt+Down or F4 on the date shown; a day
// picked (Enter or a click) is the date, Escape leaves it.
void TestDateEdit::calendar_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QDate>("date");
    QTest::newRow("arrow, next day, enter") << "arrow"
                                            << "enter" << kShown.addDays(1);
    QTest::newRow("alt+down, next day, enter") << "alt+down"
                                               << "enter" << kShown.addDays(1);
    QTest::newRow("f4, next day, click") << "f4"
                                         << "click" << kShown.addDays(1);
    QTest::newRow("alt+down, escape") << "alt+down"
                                      << "escape" << kShown;
}

void TestDateEdit::calendar() {
    QFETCH(QString, open);
    QFETCH(QString, close);
    QFETCH(QDate, date);

    Window w(true);
    QVERIFY(w.ready());
    if (open == QLatin1String("arrow")) {
        // The arrow is expected to be the field's single action. Adding another one breaks this
        // check and may change which action is triggered next.
        QCOMPARE(w.field->actions().size(), 1);
        w.field->actions().first()->trigger();
    } else if (open == QLatin1String("f4")) {
        QTest::keyClick(w.field, Qt::Key_F4);
    } else {
        QTest::keyClick(w.field, Qt::Key_Down, Qt::AltModifier);
    }
    QVERIFY(w.field->isCalendarShown());
    QCalendarWidget* calendar = w.field->calendar();
    QCOMPARE(calendar->selectedDate(), kShown);
    QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
    QCOMPARE(calendar->locale().language(), QLocale::Russian);

    // The keys go to the widget inside the calendar that has the focus, as a user's would. This
    // also proves that opening moves the focus into the calendar.
    QWidget* days = QApplication::focusWidget();
    QVERIFY(days && calendar->isAncestorOf(days));
    if (close == QLatin1String("escape")) {
        QTest::keyClick(days, Qt::Key_Escape);
    } else {
        // Moves the selection from 20 to 21 December; the choice counts once it is confirmed
        // below.
        QTest::keyClick(days, Qt::Key_Right);
        if (close == QLatin1String("enter"))
            QTest::keyClick(days, Qt::Key_Return);
        else
            Q_EMIT calendar->clicked(calendar->selectedDate());
    }
    QVERIFY(!w.field->isCalendarShown());
    QCOMPARE(w.field->date(), date);
    QCOMPARE(w.field->displayText(), date.toString("dd.MM.yyyy"));
    // Focus may return to the field only once pending events have run after the calendar closes,
    // so this comparison is retried instead of made once.
    QTRY_COMPARE(focusName(w), QStringLiteral("date"));
    // The Enter or Escape used in the calendar must not reach the dialog, where it would accept or
    // reject it.
    QVERIFY(w.dialog.isVisible());
}

void TestDateEdit::refusalTexts_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a date") << "31.12.2026"
                            << "";
    // With no digit at all there is nothing to quote, so the reason has a wording of its own
    // instead of the "not complete" one.
    QTest::newRow("nothing typed") << "  .  .    "
                                   << "ДАТА НЕ ВВЕДЕНА: ОЖИДАЕТСЯ ДАТА В ВИДЕ ДД.ММ.ГГГГ";
    // One blank in the year makes the date incomplete. The quoted text loses that blank:
    // 15.01.202.
    QTest::newRow("a year short")
        << "15.01.202 "
        << "«15.01.202» — ДАТА ВВЕДЕНА НЕ ПОЛНОСТЬЮ: ОЖИДАЕТСЯ ДАТА В ВИДЕ ДД.ММ.ГГГГ";
    QTest::newRow("31 February") << "31.02.2026"
                                 << "«31.02.2026» — ТАКОЙ ДАТЫ НЕТ: В ФЕВРАЛЕ 2026 Г. 28 ДНЕЙ";
    QTest::newRow("32 December") << "32.12.2026"
                                 << "«32.12.2026» — ТАКОЙ ДАТЫ НЕТ: В ДЕКАБРЕ 2026 Г. 31 ДЕНЬ";
    // The month is judged before the day, since the number of days can be named only for a month
    // that exists.
    QTest::newRow("month 00") << "01.00.2026"
                              << "«01.00.2026» — ТАКОЙ ДАТЫ НЕТ: МЕСЯЦ — ОТ 01 ДО 12";
}

void TestDateEdit::refusalTexts() {
    QFETCH(QString, shown);
    QFETCH(QString, refusal);
    // Called on the class without a field: the reason follows from the displayed text alone. The
    // whole text is compared, so a change of wording has to be made here too.
    QCOMPARE(DateEdit::refusalOf(shown), refusal);
}

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDateEdit)
#include "test_date_edit.moc"
