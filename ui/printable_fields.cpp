#include "ui/printable_fields.h"

#include "core/printable_characters.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tarvena {

QString fieldText(const QWidget* field) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(field))
        return edit->text();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(field))
        return memo->toPlainText();
    if (const auto* combo = qobject_cast<const QComboBox*>(field))
        return combo->currentText();
    return {};
}

QString buddyCaption(const QWidget* field) {
    if (!field || !field->window())
        return {};
    for (const QLabel* label : field->window()->findChildren<QLabel*>())
        if (label->buddy() == field) {
            QString text = label->text();
            text.remove(QLatin1Char('&'));
            text = text.trimmed();
            if (text.endsWith(QLatin1Char(':')))
                text.chop(1);
            return text.trimmed();
        }
    return {};
}

QString unprintableLine(const QString& caption, char32_t c) {
    return QStringLiteral("- [%1] СОДЕРЖИТ ЗНАК %2, КОТОРОГО НЕТ В ШРИФТЕ БЛАНКА: НА БУМАГЕ ОН НЕ ПОЯВИТСЯ;")
        .arg(caption, shownCharacter(c));
}

void checkPrintable(const PrintableCharacters* printable, const PrintedFields& fields,
                    const std::function<void(QWidget*, const QString&)>& fail) {
    if (!printable)
        return;
    for (const auto& [field, caption] : fields)
        if (const std::optional<char32_t> c = printable->firstUnprintable(fieldText(field)))
            fail(field, unprintableLine(caption, *c));
}

} // namespace tarvena
