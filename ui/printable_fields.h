#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QWidget;

namespace tarvena {

class PrintableCharacters;

// The dialogs' check that what is typed can be printed: a character the
// printed forms have no glyph for (an emoji, a Chinese character) would leave
// a blank gap on paper. Such a text is refused when the dialog is confirmed,
// with the character and the field named; nothing typed or pasted is ever
// dropped or changed.

// A text field and the name its message calls it by.
using PrintedFields = QList<QPair<QWidget*, QString>>;

// The text a field holds: a line edit's, a memo's, an editable combo box's;
// empty for any other widget.
QString fieldText(const QWidget* field);

// The caption of the label the field is the buddy of (without its shortcut
// mark and colon); empty when no label names it.
QString buddyCaption(const QWidget* field);

// The check's line: "- [НАЗНАЧЕНИЕ ПЛАТЕЖА] СОДЕРЖИТ ЗНАК «😀» (U+1F600), ...".
QString unprintableLine(const QString& caption, char32_t c);

// Calls fail with the field and its line for each field holding a character
// the forms cannot print, in the fields' order. With no printable characters
// given (a command run without the forms' font) nothing is checked.
void checkPrintable(const PrintableCharacters* printable, const PrintedFields& fields,
                    const std::function<void(QWidget*, const QString&)>& fail);

} // namespace tarvena
