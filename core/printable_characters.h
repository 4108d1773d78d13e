#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tarvena {

// The characters the printed forms can show: those the forms' font has a
// glyph for (told by whoever loaded that font, once), and the line break (also
// a carriage return, as files written on Windows end their lines) and the tab,
// which the layout turns into a new line and a blank. A character
// without a glyph would leave a blank gap on paper with no word said.
class PrintableCharacters {
public:
    using Coverage = std::function<bool(char32_t)>;
    explicit PrintableCharacters(Coverage hasGlyph) : hasGlyph_(std::move(hasGlyph)) {}

    bool printable(char32_t c) const;
    // The first character of the text that cannot be printed (a surrogate
    // pair taken whole); nullopt when every one can.
    std::optional<char32_t> firstUnprintable(const QString& text) const;

private:
    Coverage hasGlyph_;
};

// "U+1F600": a character's code as messages give it, at least four digits.
QString codePointName(char32_t c);
// «😀» (U+1F600): a character as messages show it; a combining mark on a
// dotted circle, a control character by its code alone.
QString shownCharacter(char32_t c);

} // namespace tarvena
