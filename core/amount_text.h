#pragma once

#include <QString>

namespace tarvena {

// The amount field's normalisation: the masked text (with its "." and a blank
// in every untyped position) to integer part, ".", two digits, padded on the
// left with blanks to 15 characters; nothing typed gives "0.00".
QString NormalizeSumma(const QString& maskedText);

// The amount in Russian words, roubles then kopecks, with its leading space
// (no leading space below 1 rouble: "Ноль ..."). Takes whole kopecks, so no
// floating-point artefact can change a kopeck.
QString AmountInWords(qint64 kopecks);

// The figure form of the amount's text: "1234.5" -> "1234-50", "1500" -> "1500=".
QString AmountInFigures(const QString& amountText);

} // namespace tarvena
