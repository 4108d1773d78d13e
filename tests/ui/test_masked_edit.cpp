/*
 * Drives MaskedEdit, a line edit with a fixed-length mask for digits or for an amount, through
 * synthetic events, and compares the text it then holds. Most tests set a mask first, then the
 * text, then the cursor, and only then send keys, clicks, a paste or a drop, because each step
 * builds on the state left by the one before. The expected strings have the full length of the
 * mask, with a blank for each unfilled position. The last test counts the entered and exited
 * signals, which depend on the reasons of the focus events and on what came before them.
 */
#include "ui/masked_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHash>
#include <QHideEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarvena;

namespace {

// Unfilled positions are real characters in the text, so expected values must be padded to the
// mask: a 4-digit field holding 12 reads "12" + blanks(2), not "12".
QString blanks(int count) {
    return QString(count, QLatin1Char(' '));
}

// The field with its drop handler reachable: a drop needs a drag in progress
// to be delivered as an event.
class Field : public MaskedEdit {
public:
    using MaskedEdit::dropEvent;
};

// "digitsN" or "amount", as the dialogs set their fields up.
std::unique_ptr<Field> makeField(const QString& kind) {
    // mid(6) skips the six letters of "digits", so "digits10" gives a mask of 10. Every kind other
    // than "amount" takes this path, so a new kind needs its own branch.
    auto edit = std::make_unique<Field>();
    if (kind == QLatin1String("amount"))
        edit->setAmountMask();
    else
        edit->setDigitMask(kind.mid(6).toInt());
    return edit;
}

} // namespace

// Qt Test runs each private slot as a test and fills its table from the slot of the same name with
// _data added. A QFETCH must repeat the column's name and type exactly, or the test aborts.
class TestMaskedEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void masks();
    void shownWithoutMaskCharacters_data();
    void shownWithoutMaskCharacters();
    void clickInADigitField_data();
    void clickInADigitField();
    void endKeyInADigitField_data();
    void endKeyInADigitField();
    void keyboardEntryIntoAnAmount_data();
    void keyboardEntryIntoAnAmount();
    void roundTrip_data();
    void roundTrip();
    void contextMenuPaste();
    void focusSignals_data();
    void focusSignals();
};

// The system's optional digits are Qt's "0"; the blank character is " ", so
// the screen shows no mask characters; the amount stands at the right.
void TestMaskedEdit::masks() {
    // One object takes both masks in turn, so the second call must fully replace the first. The
    // amount has 12 + 1 + 2 = 15 characters, and its point is there even when no digit has been
    // entered.
    MaskedEdit edit;
    edit.setDigitMask(4);
    QCOMPARE(edit.inputMask(), QStringLiteral("0000"));
    QVERIFY(!edit.isAmount());
    QCOMPARE(edit.maskedText(), blanks(4));
    QCOMPARE(edit.displayText(), blanks(4));
    edit.setAmountMask();
    QCOMPARE(edit.inputMask(), QStringLiteral("000000000000.00"));
    QVERIFY(edit.isAmount());
    QCOMPARE(edit.maskedText(), blanks(12) + "." + blanks(2));
    QCOMPARE(edit.alignment(), Qt::AlignRight | Qt::AlignVCenter);
}

// What the screen shows is the stored form itself: digits and blanks, no
// mask characters.
void TestMaskedEdit::shownWithoutMaskCharacters_data() {
    // Each text already fills its mask (10, 20 or 15 characters), so setting it needs no padding
    // and the display can be compared with the very same string.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("number") << "digits10"
                            << "7" + blanks(9);
    QTest::newRow("account with a gap") << "digits20"
                                        << "4070281 " + QString(12, QLatin1Char('0'));
    QTest::newRow("normalised amount") << "amount" << blanks(8) + "1234.50";
    QTest::newRow("amount being typed") << "amount"
                                        << "12" + blanks(10) + ".5 ";
}

void TestMaskedEdit::shownWithoutMaskCharacters() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    auto edit = makeField(field);
    edit->setMaskedText(text);
    QCOMPARE(edit->displayText(), text);
    QVERIFY(!edit->displayText().contains(QLatin1Char('_')));
}

// A click past the digits of a digit field puts the cursor after them, so
// that typing goes on; a click on a digit or a gap stays where it is.
void TestMaskedEdit::clickInADigitField_data() {
    // The field has 12 positions, and typing overwrites the position at the cursor without moving
    // the later digits. The result therefore shows where the click put the cursor.
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("clickAt"); // the character clicked, or the field's right end (-1)
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty field, right end") << "" << -1 << "77"
                                            << "77" + blanks(10);
    QTest::newRow("partly filled, right end") << "7701" << -1 << "23"
                                              << "770123" + blanks(6);
    // "7701" fills positions 0 to 3, so position 6 is a blank beyond the first free one. The
    // cursor must fall back to 4, or "23" would leave a gap of two blanks.
    QTest::newRow("partly filled, just past the digits") << "7701" << 6 << "23"
                                                         << "770123" + blanks(6);
    QTest::newRow("on a digit") << "7701" << 1 << "5"
                                << "7501" + blanks(8);
    // Position 2 is blank but has a digit after it, so it counts as a gap to be filled and not as
    // the empty tail.
    QTest::newRow("in a gap") << "77 1" << 2 << "0"
                              << "7701" + blanks(8);
}

void TestMaskedEdit::clickInADigitField() {
    QFETCH(QString, initial);
    QFETCH(int, clickAt);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    MaskedEdit edit;
    edit.setDigitMask(12);
    // The widget is never shown or laid out, so its size is set by hand to make the click point
    // near the right edge definite.
    edit.resize(300, edit.sizeHint().height());
    edit.setMaskedText(initial);
    QPoint at(edit.width() - 4, edit.height() / 2);
    // The cursor rectangles before and after the character bracket it, and their mean is its
    // middle whatever the font. This leaves the cursor at clickAt + 1, so the click has to move
    // it: for "7701" and clickAt 1, typing 5 with no move would give "7751" instead of "7501".
    if (clickAt >= 0) {
        edit.setCursorPosition(clickAt);
        const QRect before = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        edit.setCursorPosition(clickAt + 1);
        const QRect after = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        at.setX((before.left() + after.left()) / 2);
    }
    QTest::mouseClick(&edit, Qt::LeftButton, {}, at);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.maskedText(), expected);
}

// End (or Ctrl+E where that is the key) puts the cursor just after the last
// digit, where typing goes on, as a click past the digits does; typing at the
// end of the blanks would be lost.
void TestMaskedEdit::endKeyInADigitField_data() {
    // A cursor of -1 means that the whole text is selected; other values are positions in the
    // 12-digit field.
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty field") << "" << 0 << "77"
                                 << "77" + blanks(10);
    QTest::newRow("partly filled, from the start") << "7701" << 0 << "23"
                                                   << "770123" + blanks(6);
    QTest::newRow("partly filled, whole text selected") << "7701" << -1 << "23"
                                                        << "770123" + blanks(6);
    // End looks for the last digit, not the first blank: that digit is at position 3, so typing
    // goes on at 4 and the gap at 2 stays. A click in the same gap would let it be filled.
    QTest::newRow("a gap before the last digit") << "77 1" << 0 << "0"
                                                 << "77 10" + blanks(7);
    // With all 12 positions taken, the cursor stands after the last one and the typed digit has
    // nowhere to go; it must not overwrite anything.
    QTest::newRow("full field") << "770123456789" << 0 << "1"
                                << "770123456789";
}

void TestMaskedEdit::endKeyInADigitField() {
    QFETCH(QString, initial);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    MaskedEdit edit;
    edit.setDigitMask(12);
    edit.setMaskedText(initial);
    if (cursor < 0)
        edit.selectAll();
    else
        edit.setCursorPosition(cursor);
    QTest::keyClick(&edit, Qt::Key_End);
    // End has to drop the selection as well as move the cursor. If "7701" stayed selected, typing
    // "23" would replace it instead of continuing it.
    QVERIFY(!edit.hasSelectedText());
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.maskedText(), expected);
}

// An amount entered by the keyboard is selected whole, so that what is typed
// replaces it, even after the entry handler has put the normalised amount
// back (which leaves the cursor past the kopecks); a click leaves the cursor
// where it lands.
void TestMaskedEdit::keyboardEntryIntoAnAmount_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("expected");
    // The kopecks are blank here too: replacing the whole amount removes the old "00" as well as
    // the 2500 before the point.
    const QString replaced = "3500" + blanks(8) + "." + blanks(2);
    QTest::newRow("Tab") << int(Qt::TabFocusReason) << replaced;
    QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason) << replaced;
    QTest::newRow("a label's letter") << int(Qt::ShortcutFocusReason) << replaced;
    // Only the focus event is sent, with no mouse press, so the cursor stays where the handler
    // left it, past the last kopeck. The four typed digits find no position and the amount is
    // unchanged.
    QTest::newRow("click past the kopecks") << int(Qt::MouseFocusReason) << blanks(8) + "2500.00";
}

void TestMaskedEdit::keyboardEntryIntoAnAmount() {
    QFETCH(int, reason);
    QFETCH(QString, expected);
    MaskedEdit edit;
    edit.setAmountMask();
    edit.setMaskedText(blanks(8) + "2500.00");
    // As the order dialog's entry handler does: the amount put back normalised.
    connect(&edit, &MaskedEdit::entered, &edit, [&edit] { edit.setMaskedText(edit.maskedText()); });
    // The event is delivered synchronously and the connected handler runs within it, so the text
    // has been put back before the first key arrives. The selection must therefore survive, or
    // come after, that reset for "3500" to replace the amount.
    QFocusEvent in(QEvent::FocusIn, Qt::FocusReason(reason));
    QApplication::sendEvent(&edit, &in);
    QTest::keyClicks(&edit, QStringLiteral("3500"));
    QCOMPARE(edit.maskedText(), expected);
}

// Each row sets the field's text, places the cursor, then types, pastes or
// drops the input (or does nothing) and reads the text back.
void TestMaskedEdit::roundTrip_data() {
    // The action is "none", "type", "paste" or "drop", and input is used by the last three.
    // Setting text and entering it follow different rules: blanks that are set keep their
    // positions, while blanks that are typed, pasted or dropped are skipped.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // An empty amount is not an empty string: the point belongs to the mask and stays at index 12,
    // between twelve blanks and two.
    const QString bareAmount = blanks(12) + "." + blanks(2);

    QTest::newRow("blank between digits keeps its place") << "digits10"
                                                          << "1234 67890" << 0 << "none"
                                                          << ""
                                                          << "1234 67890";
    QTest::newRow("empty text reads as blanks") << "digits10"
                                                << "" << 0 << "none"
                                                << "" << blanks(10);
    QTest::newRow("short text fills from the left") << "digits10"
                                                    << "12" << 0 << "none"
                                                    << ""
                                                    << "12" + blanks(8);
    QTest::newRow("blank at the end stays") << "digits4"
                                            << "123 " << 0 << "none"
                                            << ""
                                            << "123 ";
    QTest::newRow("blank at the start stays") << "digits4"
                                              << " 234" << 0 << "none"
                                              << ""
                                              << " 234";
    QTest::newRow("letters set are dropped") << "digits4"
                                             << "12ab" << 0 << "none"
                                             << ""
                                             << "12  ";
    QTest::newRow("typed digits") << "digits10"
                                  << "" << 0 << "type"
                                  << "1234567890"
                                  << "1234567890";
    // Position 4 is the gap, so the 5 fills it in place; "67890" after it is not pushed to the
    // right.
    QTest::newRow("typed key fills the blank") << "digits10"
                                               << "1234 67890" << 4 << "type"
                                               << "5"
                                               << "1234567890";
    QTest::newRow("typed letters dropped") << "digits10"
                                           << "" << 0 << "type"
                                           << "12ab34"
                                           << "1234" + blanks(6);
    // The comma has a meaning only under the amount mask, where it acts as the point. Here it is
    // dropped without using up a position, so the 2 lands right after the 1.
    QTest::newRow("typed comma dropped in a digit field") << "digits4"
                                                          << "" << 0 << "type"
                                                          << "1,2"
                                                          << "12  ";
    QTest::newRow("pasted letters dropped") << "digits10"
                                            << "" << 0 << "paste"
                                            << "12ab34"
                                            << "1234" + blanks(6);
    // Unlike the same blank in set text, a typed one does not advance the cursor: the 3 goes to
    // position 2, not 3.
    QTest::newRow("typed blank takes no position") << "digits10"
                                                   << "" << 0 << "type"
                                                   << "12 34"
                                                   << "1234" + blanks(6);
    // The input has 24 characters, 20 digits and four blanks. If the blanks took positions, the
    // mask would be full before the last group and "1234" would be lost.
    QTest::newRow("dropped account with its blanks") << "digits20"
                                                     << "" << 0 << "drop"
                                                     << "4070 2810 9000 0000 1234"
                                                     << "40702810900000001234";
    QTest::newRow("pasted account without its blanks") << "digits20"
                                                       << "" << 0 << "paste"
                                                       << "4070 2810 9000 0000 1234"
                                                       << "40702810900000001234";

    QTest::newRow("amount normalised text") << "amount" << blanks(8) + "1234.50" << 0 << "none"
                                            << "" << blanks(8) + "1234.50";
    QTest::newRow("amount bare mask") << "amount" << bareAmount << 0 << "none"
                                      << "" << bareAmount;
    // Set text fills the whole part from the left, leaving its blanks between the digits and the
    // point. Nothing moves the number to the right, so right-aligned amounts appear only where the
    // caller passes them padded.
    QTest::newRow("amount whole stored text") << "amount"
                                              << "1500" << 0 << "none"
                                              << ""
                                              << "1500" + blanks(8) + "." + blanks(2);
    // The point in set text leads to the one in the mask: the 5 goes to index 13, the first
    // kopeck, and the second kopeck stays blank instead of becoming 0.
    QTest::newRow("amount stored text with kopecks") << "amount"
                                                     << "1234.5" << 0 << "none"
                                                     << ""
                                                     << "1234" + blanks(8) + ".5 ";
    QTest::newRow("amount typed before the point") << "amount"
                                                   << "" << 0 << "type"
                                                   << "1234"
                                                   << "1234" + blanks(8) + "." + blanks(2);
    // After "12" the cursor is at index 2; the point moves it to 13, past the ten blanks, so the 5
    // becomes a kopeck and not a third digit of the whole part.
    QTest::newRow("amount typed point jumps to kopecks") << "amount"
                                                         << "" << 0 << "type"
                                                         << "12.5"
                                                         << "12" + blanks(10) + ".5 ";
    QTest::newRow("amount typed comma jumps to kopecks") << "amount"
                                                         << "" << 0 << "type"
                                                         << "12,5"
                                                         << "12" + blanks(10) + ".5 ";
    // The jump needs no digit before it, so the whole part may stay blank.
    QTest::newRow("amount comma first") << "amount"
                                        << "" << 0 << "type"
                                        << ",5" << blanks(12) + ".5 ";
    QTest::newRow("amount pasted with comma") << "amount"
                                              << "" << 0 << "paste"
                                              << "1234,50"
                                              << "1234" + blanks(8) + ".50";
    QTest::newRow("amount pasted with blanks") << "amount"
                                               << "" << 0 << "paste"
                                               << "1 234.50"
                                               << "1234" + blanks(8) + ".50";
    // U+00A0, often used to group thousands, is skipped like an ordinary blank, and the comma
    // still leads to the kopecks: seven digits and five blanks make up the twelve positions before
    // the point.
    QTest::newRow("amount pasted with no-break spaces")
        << "amount"
        << "" << 0 << "paste" << QString::fromUtf8("1\u00a0234\u00a0567,89") << "1234567" + blanks(5) + ".89";
    QTest::newRow("amount typed with a blank") << "amount"
                                               << "" << 0 << "type"
                                               << "1 234.5"
                                               << "1234" + blanks(8) + ".5 ";
    QTest::newRow("amount dropped with comma") << "amount"
                                               << "" << 0 << "drop"
                                               << "7,05"
                                               << "7" + blanks(11) + ".05";
}

void TestMaskedEdit::roundTrip() {
    QFETCH(QString, field);
    QFETCH(QString, initial);
    QFETCH(int, cursor);
    QFETCH(QString, action);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    auto edit = makeField(field);
    edit->setMaskedText(initial);
    // The cursor is placed after the text because setting the text moves it.
    edit->setCursorPosition(cursor);
    if (action == QLatin1String("type")) {
        // Each character arrives as its own key event, while a paste or a drop hands over the
        // whole string at once. The same input can thus take different paths through the field,
        // which is why the table repeats similar amounts for each action.
        QTest::keyClicks(edit.get(), input);
    } else if (action == QLatin1String("paste")) {
        // The clipboard is shared by the whole application, so it is filled just before use. The
        // standard Paste sequence stands for the platform's own keys.
        QApplication::clipboard()->setText(input);
        QTest::keySequence(edit.get(), QKeySequence::Paste);
    } else if (action == QLatin1String("drop")) {
        // The drop event keeps only a pointer to the data, so the data is declared first and
        // outlives it. The handler is called directly through Field, with the point at the field's
        // top left corner.
        QMimeData data;
        data.setText(input);
        QDropEvent drop(QPointF(0, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        edit->dropEvent(&drop);
    }
    QCOMPARE(edit->maskedText(), expected);
}

// The Paste item of the field's own menu maps the comma as the keyboard does.
void TestMaskedEdit::contextMenuPaste() {
    MaskedEdit edit;
    edit.setAmountMask();
    edit.setCursorPosition(0);
    QApplication::clipboard()->setText(QStringLiteral("1234,50"));
    // The menu opens without blocking, so sendEvent returns while it is still on the screen and
    // the test can look for it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&edit, &event);

    QMenu* menu = nullptr;
    // The field gives no access to its menu, so it is found among the application's top-level
    // widgets; the visibility check passes over menus that are not open.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QMenu*>(top); shown && shown->isVisible())
            menu = shown;
    QVERIFY(menu);
    QAction* paste = nullptr;
    // The text is searched and not compared, since Qt's item also holds a mnemonic mark and may
    // hold a shortcut. The match relies on the English text, so the test must run without a Qt
    // translation.
    for (QAction* action : menu->actions())
        if (action->text().contains(QLatin1String("Paste")))
            paste = action;
    QVERIFY(paste);
    // Triggering runs the paste at once, as a choice by the user would; the menu is then closed so
    // that it does not stay open for later tests.
    paste->trigger();
    menu->close();
    QCOMPARE(edit.maskedText(), "1234" + blanks(8) + ".50");
}

// A sequence of focus events, each "in" or "out" with its reason, and the
// signals they must give.
void TestMaskedEdit::focusSignals_data() {
    // The counts are totals for the whole sequence. Losing focus to a window or popup is a pause:
    // it gives no exited, and coming back gives no second entered.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("entered");
    QTest::addColumn<int>("exited");

    QTest::newRow("tab in, click away") << QStringList{"in tab", "out mouse"} << 1 << 1;
    QTest::newRow("in and out twice") << QStringList{"in tab", "out tab", "in mouse", "out mouse"} << 2 << 2;
    // The reason alone does not decide: the same "in window" that is silent after a message box
    // counts as an entry here, because the field had not been entered yet.
    QTest::newRow("first focus when the dialog opens") << QStringList{"in window"} << 1 << 0;
    QTest::newRow("message box in between") << QStringList{"in tab", "out window", "in window"} << 1 << 0;
    QTest::newRow("context menu in between") << QStringList{"in tab", "out popup", "in popup"} << 1 << 0;
    // The pause must leave the field marked as entered, or the final Tab would give no exited.
    QTest::newRow("leaving after a message box")
        << QStringList{"in tab", "out window", "in window", "out tab"} << 1 << 1;
    // Hiding ends the visit without an exited signal, so the later "in window" is a new entry and
    // not a return from a pause: two entered, none exited.
    QTest::newRow("hidden with the focus, shown again")
        << QStringList{"in tab", "hide", "in window"} << 2 << 0;
}

void TestMaskedEdit::focusSignals() {
    QFETCH(QStringList, events);
    QFETCH(int, entered);
    QFETCH(int, exited);

    const QHash<QString, Qt::FocusReason> reasons{{"tab", Qt::TabFocusReason},
                                                  {"mouse", Qt::MouseFocusReason},
                                                  {"window", Qt::ActiveWindowFocusReason},
                                                  {"popup", Qt::PopupFocusReason}};
    MaskedEdit edit;
    edit.setAmountMask();
    // The spies are connected before the first event, since they count only what is emitted after
    // their creation.
    QSignalSpy enteredSpy(&edit, &MaskedEdit::entered);
    QSignalSpy exitedSpy(&edit, &MaskedEdit::exited);
    for (const QString& step : events) {
        // This step has no reason, so it is handled before the split, where parts[1] would be out
        // of range. The hide event is sent directly because the widget is never shown.
        if (step == QLatin1String("hide")) {
            QHideEvent hide;
            QApplication::sendEvent(&edit, &hide);
            continue;
        }
        const QStringList parts = step.split(QLatin1Char(' '));
        // Any first word other than "in" means focus out, and the second must be a key of the
        // table above: value() returns a default for an unknown one instead of failing.
        QFocusEvent event(parts[0] == QLatin1String("in") ? QEvent::FocusIn : QEvent::FocusOut,
                          reasons.value(parts[1]));
        QApplication::sendEvent(&edit, &event);
    }
    QCOMPARE(enteredSpy.count(), entered);
    QCOMPARE(exitedSpy.count(), exited);
}

// The widgets and the clipboard need an application object, which this macro creates before the
// tests run. The moc file is included below because the Q_OBJECT class is defined in a source
// file.
QTEST_MAIN(TestMaskedEdit)
#include "test_masked_edit.moc"
