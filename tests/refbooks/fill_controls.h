#pragma once

#include "ui/masked_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStringList>
#include <QTest>

namespace tarvena::test {

// Sets the dialog's controls from "objectName=value" pairs, as a user would
// leave them: digit fields by their masked text (a blank stays a blank
// position), memos and text fields by their text, check and radio boxes
// ticked by "1", pick lists by the item index.
inline void fillControls(QDialog& dialog, const QStringList& fields) {
    for (const QString& field : fields) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        const QString name = field.left(eq);
        const QString value = field.mid(eq + 1);
        QWidget* w = dialog.findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(QStringLiteral("no control ") + name));
        if (auto* masked = qobject_cast<MaskedEdit*>(w))
            masked->setMaskedText(value);
        else if (auto* line = qobject_cast<QLineEdit*>(w))
            line->setText(value);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            memo->setPlainText(value);
        else if (auto* radio = qobject_cast<QRadioButton*>(w))
            radio->setChecked(value == QLatin1String("1"));
        else if (auto* check = qobject_cast<QCheckBox*>(w))
            check->setChecked(value == QLatin1String("1"));
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentIndex(value.toInt());
        else
            QFAIL(qPrintable(QStringLiteral("cannot fill ") + name));
    }
}

// The error box text of the close check for the failed lines.
inline QString inputError(const QStringList& lines) {
    QString text = QStringLiteral("ОШИБКА ВВОДА ИНФОРМАЦИИ: \n");
    for (const QString& line : lines)
        text += QStringLiteral("\n") + line;
    return text;
}

} // namespace tarvena::test
