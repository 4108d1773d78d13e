#include "ui/date_edit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCursor>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvena {

namespace {

// Fixed positions: ДД at 0, ММ at 3, ГГГГ at 6; the blank of an unfilled
// position is " " (Qt's default), so no mask characters show.
const QString kMask = QStringLiteral("00.00.0000");
const QString kFormat = QStringLiteral("dd.MM.yyyy");
constexpr int kLength = 10;
constexpr int kDayAt = 0;
constexpr int kMonthAt = 3;
constexpr int kYearAt = 6;

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// The month's name as in "В ФЕВРАЛЕ 2026 Г.".
const char* const kMonthsIn[12] = {"ЯНВАРЕ", "ФЕВРАЛЕ", "МАРТЕ",    "АПРЕЛЕ",  "МАЕ",    "ИЮНЕ",
                                   "ИЮЛЕ",   "АВГУСТЕ", "СЕНТЯБРЕ", "ОКТЯБРЕ", "НОЯБРЕ", "ДЕКАБРЕ"};

// A month has 28 to 31 days: "31 ДЕНЬ", otherwise "N ДНЕЙ".
QString daysOfMonth(int days) {
    return QString::number(days) + (days == 31 ? u(" ДЕНЬ") : u(" ДНЕЙ"));
}

bool isDigitPosition(int at) {
    return at != kMonthAt - 1 && at != kYearAt - 1;
}

// The keys a bookkeeper types between the parts: the point, and the comma of
// the keypad in a Russian layout, the slash and the dash of other habits.
bool isSeparatorKey(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return text == QLatin1String(".") || text == QLatin1String(",") || text == QLatin1String("/") ||
           text == QLatin1String("-");
}

// The style's own drop-down arrow, as a combo box shows it.
QIcon dropDownIcon(const QWidget* widget) {
    const int size = widget->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, widget);
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.initFrom(widget);
    option.rect = QRect(0, 0, size, size);
    option.state = QStyle::State_Enabled;
    widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, widget);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent), date_(2000, 1, 1) {
    setInputMask(kMask);
    setText(date_.toString(kFormat));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    calendarAction_ = addAction(dropDownIcon(this), QLineEdit::TrailingPosition);
    calendarAction_->setToolTip(u("Календарь (Alt+Стрелка вниз)"));
    connect(calendarAction_, &QAction::triggered, this, &DateEdit::showCalendar);
    connect(this, &QLineEdit::textChanged, this, &DateEdit::followText);
}

DateEdit::~DateEdit() = default;

void DateEdit::setDate(QDate date) {
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return;
    setText(date.toString(kFormat));
    if (hasFocus())
        setSelection(kLength, -kLength);
}

QString DateEdit::refusalOf(const QString& shown) {
    const QString text = shown.leftJustified(kLength, QLatin1Char(' '), true);
    int blank = 0;
    for (int at = 0; at < kLength; ++at)
        if (isDigitPosition(at) && !text.at(at).isDigit())
            ++blank;
    if (blank == 8)
        return u("ДАТА НЕ ВВЕДЕНА: ОЖИДАЕТСЯ ДАТА В ВИДЕ ДД.ММ.ГГГГ");
    if (blank > 0)
        return u("«%1» — ДАТА ВВЕДЕНА НЕ ПОЛНОСТЬЮ: ОЖИДАЕТСЯ ДАТА В ВИДЕ ДД.ММ.ГГГГ").arg(text.trimmed());

    const int day = text.mid(kDayAt, 2).toInt();
    const int month = text.mid(kMonthAt, 2).toInt();
    const int year = text.mid(kYearAt, 4).toInt();
    const QString none = u("«%1» — ТАКОЙ ДАТЫ НЕТ: ").arg(text);
    if (year < 1)
        return none + u("ГОДА 0000 НЕ БЫЛО");
    if (month < 1 || month > 12)
        return none + u("МЕСЯЦ — ОТ 01 ДО 12");
    const int days = QDate(year, month, 1).daysInMonth();
    if (day < 1 || day > days)
        return none + u("В %1 %2 Г. %3").arg(u(kMonthsIn[month - 1])).arg(year).arg(daysOfMonth(days));
    return {};
}

void DateEdit::followText() {
    const QString shown = displayText();
    if (!refusalOf(shown).isEmpty())
        return;
    if (!refusal_.isEmpty())
        setRefusal({});
    const QDate typed(shown.mid(kYearAt, 4).toInt(), shown.mid(kMonthAt, 2).toInt(),
                      shown.mid(kDayAt, 2).toInt());
    if (typed == date_)
        return;
    date_ = typed;
    Q_EMIT dateChanged(date_);
}

void DateEdit::setRefusal(const QString& reason) {
    if (reason == refusal_)
        return;
    refusal_ = reason;
    setToolTip(reason);
    if (reason.isEmpty()) {
        setPalette(QPalette());
        return;
    }
    QPalette marked = palette();
    marked.setColor(QPalette::Base, QColor(255, 222, 222));
    setPalette(marked);
}

bool DateEdit::confirm() {
    const QString reason = refusalOf(displayText());
    setRefusal(reason);
    if (reason.isEmpty())
        return true;
    if (isVisible())
        showReason(reason);
    if (hasFocus())
        setSelection(kLength, -kLength);
    return false;
}

void DateEdit::showReason(const QString& reason) {
    // Qt puts a tip a cursor's height below the point it is given. Below the
    // field, unless the pointer stands where the tip would open (under the
    // button just clicked, say): a tip opened under the pointer is hidden as
    // soon as it appears, so it then goes above the field.
    constexpr int below = 16;
    const QFontMetrics metrics(QToolTip::font());
    const QSize tip(metrics.horizontalAdvance(reason) + 12, metrics.height() + 12);
    const QPoint under = mapToGlobal(QPoint(0, height()));
    QPoint at = under;
    if (QRect(under + QPoint(0, below), tip).adjusted(-4, -4, 4, 4).contains(QCursor::pos()))
        at = mapToGlobal(QPoint(0, 0)) - QPoint(0, below + tip.height() + 4);
    QToolTip::showText(at, reason, this);
}

bool DateEdit::focusNextPrevChild(bool next) {
    // A refused date keeps Tab and Shift+Tab here: true, the key is taken.
    if (!confirm())
        return true;
    return QLineEdit::focusNextPrevChild(next);
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool altArrow =
        (key == Qt::Key_Down || key == Qt::Key_Up) && (event->modifiers() & Qt::AltModifier);
    if (altArrow || (key == Qt::Key_F4 && event->modifiers() == Qt::NoModifier)) {
        showCalendar();
        event->accept();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !confirm()) {
        event->accept(); // the dialog's default button is not pressed
        return;
    }
    if (isSeparatorKey(event)) {
        event->accept();
        const int at = cursorPosition();
        const QString shown = displayText();
        // "1." after the day's or the month's first digit: the part is "01".
        if (!hasSelectedText() && (at == kDayAt + 1 || at == kMonthAt + 1) && shown.at(at - 1).isDigit()) {
            setSelection(at - 1, 2);
            insert(QLatin1Char('0') + shown.at(at - 1));
            return;
        }
        // Otherwise the mask's own point: after a whole part it is passed over.
        QKeyEvent point(event->type(), Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
        QLineEdit::keyPressEvent(&point);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    const bool entering = !inside_;
    inside_ = true;
    // A click selects on its release; back from the calendar or a message
    // box the field is as it was left.
    if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (reason == Qt::ActiveWindowFocusReason && !entering)
        return;
    setSelection(kLength, -kLength);
}

void DateEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    inside_ = false;
    confirm(); // a click elsewhere: the refused text stays, marked
}

void DateEdit::hideEvent(QHideEvent* event) {
    inside_ = false;
    if (popup_)
        popup_->hide();
    QLineEdit::hideEvent(event);
}

void DateEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // A plain click, wherever it lands: the date is typed from its day.
    if (event->button() == Qt::LeftButton && !hasSelectedText())
        setSelection(kLength, -kLength);
}

void DateEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange && calendarAction_)
        calendarAction_->setIcon(dropDownIcon(this));
}

QSize DateEdit::sizeHint() const {
    ensurePolished();
    // QLineEdit's hint is room for 17 "x" with the frame, the margins and the
    // arrow; this field holds ten characters and the cursor.
    const QFontMetrics metrics(font());
    QSize size = QLineEdit::sizeHint();
    size.setWidth(size.width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) +
                  metrics.horizontalAdvance(QStringLiteral("00.00.0000")) +
                  metrics.horizontalAdvance(QLatin1Char('0')));
    return size;
}

QSize DateEdit::minimumSizeHint() const {
    return sizeHint();
}

void DateEdit::showCalendar() {
    if (!isEnabled() || isReadOnly())
        return;
    if (!popup_) {
        popup_ = new QFrame(this, Qt::Popup);
        popup_->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(0, 0, 0, 0);
        calendar_ = new QCalendarWidget(popup_);
        calendar_->setObjectName(QStringLiteral("calendar"));
        calendar_->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        calendar_->setFirstDayOfWeek(Qt::Monday);
        calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        layout->addWidget(calendar_);
        connect(calendar_, &QCalendarWidget::clicked, this, &DateEdit::pickFromCalendar);
        connect(calendar_, &QCalendarWidget::activated, this, &DateEdit::pickFromCalendar);
    }
    calendar_->setSelectedDate(date_);
    popup_->adjustSize();
    const QSize size = popup_->size();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* shownOn = screen()) {
        const QRect room = shownOn->availableGeometry();
        if (at.y() + size.height() > room.bottom() + 1)
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
    }
    popup_->move(at);
    popup_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

bool DateEdit::isCalendarShown() const {
    return popup_ && popup_->isVisible();
}

void DateEdit::pickFromCalendar(QDate date) {
    popup_->hide();
    setDate(date);
    setFocus(Qt::OtherFocusReason);
}

DateEdit* firstRefusedDate(QWidget* window) {
    for (DateEdit* field : window->findChildren<DateEdit*>()) {
        if (!field->isVisibleTo(window) || !field->isEnabled())
            continue;
        if (DateEdit::refusalOf(field->displayText()).isEmpty())
            continue;
        field->setFocus(Qt::OtherFocusReason);
        field->confirm();
        return field;
    }
    return nullptr;
}

} // namespace tarvena
