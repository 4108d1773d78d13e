#include "core/filling_rules.h"

namespace tarvena {

namespace {
const QString kCurrentText = QStringLiteral("current");
const QString kProgramText = QStringLiteral("program");
} // namespace

QString fillingRulesCaption(FillingRules rules) {
    return rules == FillingRules::Current ? QStringLiteral("действующие (ОКТМО, УИН, ЕНП)")
                                          : QStringLiteral("как в программе");
}

QString fillingRulesText(FillingRules rules) {
    return rules == FillingRules::Current ? kCurrentText : kProgramText;
}

FillingRules fillingRulesFromText(const QString& text) {
    return text.trimmed() == kCurrentText ? FillingRules::Current : FillingRules::Program;
}

bool isEnpKbk(const QString& kbk) {
    return kbk.trimmed() == QLatin1String(enp::kKbk);
}

QString capitalizedWords(const QString& words) {
    QString result = words;
    for (QChar& c : result)
        if (c.isLetter()) {
            c = c.toUpper();
            break;
        }
    return result;
}

} // namespace tarvena
