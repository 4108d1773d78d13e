#pragma once

#include <QString>

namespace tarvena {

// The amount field's normalisation: the masked text (with its "." and a blank
// in every untyped position) to integer part, ".", two digits, padded on the
// left with blanks to 15 characters; nothing typed gives "0.00" unpadded. A
// text without the point (a whole amount put in from elsewhere) reads as the
// integer part.
QString NormalizeSumma(const QString& maskedText);

// The amount in Russian words, roubles then kopecks, with its leading space
// (no leading space below 1 rouble: "Ноль ..."). Takes whole kopecks, so no
// floating-point artefact can change a kopeck. The words reach trillions (15
// integer digits); a larger amount, which no field can hold, gives empty text.
// A negative amount, which no field admits, is written by its size.
QString AmountInWords(qint64 kopecks);

// The figure form of the amount's text: "1234.5" -> "1234-50", "1500" -> "1500=",
// "" -> "="; blanks around the text are ignored.
QString AmountInFigures(const QString& amountText);

} // namespace tarvena
