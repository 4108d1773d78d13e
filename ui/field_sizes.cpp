#include "ui/field_sizes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>

namespace tarvena {

namespace {

const char* const kWidthPending = "tarvenaPopupWidthPending";

void fitPopup(QComboBox* combo) {
    combo->setProperty(kWidthPending, false);
    QAbstractItemView* view = combo->view();
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (int row = 0; row < combo->count(); ++row) {
        // Trailing blanks of a padded column take no room worth showing.
        QString text = combo->itemText(row);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    if (widest == 0) {
        view->setMinimumWidth(0);
        return;
    }
    // The item's margins (the list draws its items as menu items) and the
    // scroll bar of a long list.
    int width = widest + 4 * metrics.averageCharWidth() + 2 * view->frameWidth();
    if (combo->count() > combo->maxVisibleItems())
        width += combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    view->setMinimumWidth(width);
}

// The widest of the characters a digit field shows: a digit, its blank, the point.
int widestDigit(const QFontMetrics& metrics) {
    int widest = 0;
    for (const QChar c : QStringLiteral("0123456789_."))
        widest = std::max(widest, metrics.horizontalAdvance(c));
    return widest;
}

} // namespace

int fieldWidthFor(const QLineEdit* edit, int characters) {
    const QFontMetrics metrics(edit->font());
    const int widest = widestDigit(metrics);
    // The frame and margins of a line edit: its size hint less its room for text.
    const int frame = edit->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    return frame + widest * (characters + 1);
}

void setFieldWidthFor(QLineEdit* edit, int characters) {
    edit->setFixedWidth(fieldWidthFor(edit, characters));
}

void setComboWidthFor(QComboBox* box, int characters) {
    const QFontMetrics metrics(box->font());
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QSize text(widestDigit(metrics) * (characters + 1), metrics.height());
    box->setMinimumWidth(box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width());
}

void setMemoLines(QPlainTextEdit* memo, int lines) {
    const QFontMetrics metrics(memo->font());
    const int margin = qRound(memo->document()->documentMargin());
    memo->setFixedHeight(metrics.lineSpacing() * lines + 2 * margin + 2 * memo->frameWidth());
}

void limitToColumns(QWidget* form, const ColumnFields& fields,
                    const std::function<int(const QString&)>& widthOf) {
    for (const auto& [name, column] : fields) {
        QWidget* field = form->findChild<QWidget*>(name);
        const int width = field ? widthOf(column) : 0;
        if (width <= 0)
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            if (line->inputMask().isEmpty())
                line->setMaxLength(width);
        } else if (field->metaObject()->indexOfProperty("maxLength") >= 0) {
            field->setProperty("maxLength", width);
        }
    }
}

void keepPopupWide(QComboBox* combo, int minimumContentsLength) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(minimumContentsLength);
    // Items come one by one: measure once they are all in, before the user
    // can open the list.
    const auto schedule = [combo] {
        if (combo->property(kWidthPending).toBool())
            return;
        combo->setProperty(kWidthPending, true);
        QMetaObject::invokeMethod(
            combo, [combo] { fitPopup(combo); }, Qt::QueuedConnection);
    };
    QAbstractItemModel* model = combo->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, combo, schedule);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, combo, schedule);
    QObject::connect(model, &QAbstractItemModel::modelReset, combo, schedule);
    QObject::connect(model, &QAbstractItemModel::dataChanged, combo, schedule);
    fitPopup(combo);
}

} // namespace tarvena
