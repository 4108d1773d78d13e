#pragma once

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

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

} // namespace tarvena
