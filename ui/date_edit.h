#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;
class QFrame;

namespace tarvena {

// The date field of every dialog: the date shown and typed as ДД.ММ.ГГГГ in
// fixed positions, with a calendar drop-down (the arrow at its right end,
// Alt+Down or F4).
//
// Typing starts from the day wherever the field was entered: on entry by the
// keyboard, on the dialog's first focus and on a click the whole date is
// selected, so the eight digits, or the date with its points, replace it
// ("1.1.2027" reads as 01.01.2027). A double click selects the day, the month
// or the year alone; the arrow keys move through the positions.
//
// Tab and Shift+Tab leave the field when it holds a date. A date that does
// not exist or is not complete (31.02.2026, 15.01.20) is refused where it is
// typed: Tab, Shift+Tab and Enter keep the focus in the field; the field is
// marked and says why next to it and in its tooltip. Leaving it with the
// mouse keeps the typed text marked; firstRefusedDate() refuses it again when
// the dialog is confirmed. date() is always a real date: the one the text
// shows, or while the text is refused the last one it showed.
class DateEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY dateChanged USER true)
public:
    explicit DateEdit(QWidget* parent = nullptr);
    ~DateEdit() override;

    QDate date() const { return date_; }
    // An invalid date leaves the field as it is.
    void setDate(QDate date);

    // Why the typed text is refused; empty when it is a date. Checked on
    // leaving the field, not while typing.
    QString refusal() const { return refusal_; }
    // Checks the text as leaving the field does: false (marked, the reason
    // shown) when it is refused.
    bool confirm();

    void showCalendar();
    bool isCalendarShown() const;
    QCalendarWidget* calendar() const { return calendar_; } // nullptr until first shown

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The reason a text is refused; empty for a real date ("ДД.ММ.ГГГГ" with
    // blanks in the unfilled positions).
    static QString refusalOf(const QString& shown);

Q_SIGNALS:
    void dateChanged(QDate date);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followText();
    void setRefusal(const QString& reason);
    void showReason(const QString& reason);
    void pickFromCalendar(QDate date);

    QDate date_;
    QString refusal_;
    bool inside_ = false; // the focus is in this field (entered and not yet left)
    QAction* calendarAction_ = nullptr;
    QFrame* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};

// Confirms every shown and enabled date field of the window in turn; the
// first refused one gets the focus and is returned (nullptr when all hold a
// date). A dialog's confirmation calls it first and stays open on a refusal.
DateEdit* firstRefusedDate(QWidget* window);

} // namespace tarvena
