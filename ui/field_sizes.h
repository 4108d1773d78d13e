#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace tarvena {

// Sizes of the dialogs' fields by what they hold, in the field's own font.

// A line edit as wide as `characters` of the widest digit or blank, with room
// for the cursor: a two-digit code and a thirty-digit account each look like
// what they hold.
int fieldWidthFor(const QLineEdit* edit, int characters);
void setFieldWidthFor(QLineEdit* edit, int characters);
// An editable combo box of digits at least as wide as its positions, with its arrow.
void setComboWidthFor(QComboBox* box, int characters);

// A memo `lines` lines high.
void setMemoLines(QPlainTextEdit* memo, int lines);

// The combo box keeps the width its layout gives it, and its drop-down list
// is made as wide as its widest item whenever the items change, so that a
// long item ("name | ИНН" with the name padded to 50 characters) is read in
// full in the list.
void keepPopupWide(QComboBox* combo, int minimumContentsLength);

// The text fields of a form and the columns they are written to: each field
// (found by its object name) takes at most its column's width where it is
// typed, whether it is a line edit or a memo (a widget with a maxLength
// property). widthOf gives a column's width; a column without one (0), a
// field not on the form and a field with an input mask (its mask is its limit)
// are left as they are.
using ColumnFields = QList<QPair<QString, QString>>; // object name, column
void limitToColumns(QWidget* form, const ColumnFields& fields,
                    const std::function<int(const QString&)>& widthOf);

} // namespace tarvena
