#include "core/printable_characters.h"

#include <QChar>

namespace tarvena {

bool PrintableCharacters::printable(char32_t c) const {
    return c == U'\n' || c == U'\r' || c == U'\t' || (hasGlyph_ && hasGlyph_(c));
}

std::optional<char32_t> PrintableCharacters::firstUnprintable(const QString& text) const {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // A lone surrogate stays as it is: no font has a glyph for it.
        if (!printable(c))
            return c;
    }
    return std::nullopt;
}

QString codePointName(char32_t c) {
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

QString shownCharacter(char32_t c) {
    const QString code = QStringLiteral("(%1)").arg(codePointName(c));
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return code;
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return QStringLiteral("«\u25CC%1» %2").arg(QString::fromUcs4(&c, 1), code);
    default:
        return QStringLiteral("«%1» %2").arg(QString::fromUcs4(&c, 1), code);
    }
}

} // namespace tarvena
