#pragma once

#include <QByteArray>
#include <QRawFont>
#include <QString>

#include <memory>
#include <vector>

namespace tarvena {

// A TrueType font as the document engine lays text out and embeds it: the
// glyph of each character, the glyphs' advances and the font's vertical
// metrics in thousandths of the font size (the units of a PDF font's widths,
// so that the layout and the PDF reader place every glyph alike), and the
// font program with only the glyphs a document used.
class FontFace {
public:
    // The font the system gives for the family, regular or bold. Throws
    // tarvena::Error when that font has no TrueType outlines to embed, or
    // forbids embedding.
    static std::shared_ptr<const FontFace> load(const QString& family, bool bold);

    // The glyph of a character; 0 (the font's "missing" glyph) when it has none.
    quint16 glyph(char16_t c) const { return cmap_[c]; }
    // Whether the font has a glyph of its own for the character: what the
    // layout draws comes from this map, one UTF-16 unit at a time, so a
    // character beyond the basic plane is never drawn, whatever the font holds.
    bool covers(char32_t c) const { return c < cmap_.size() && cmap_[c] != 0; }
    // The advance of a glyph, in thousandths of the font size.
    int width(quint16 glyph) const { return glyph < widths_.size() ? widths_[glyph] : widths_.back(); }
    // The character a glyph stands for (for copying text out of a PDF); 0 when none.
    char16_t character(quint16 glyph) const { return glyph < characters_.size() ? characters_[glyph] : 0; }
    int glyphCount() const { return glyphCount_; }

    // Vertical metrics and the bounding box of all glyphs, in thousandths of the size.
    int ascent() const { return ascent_; }
    int descent() const { return descent_; } // below the baseline, positive
    int capHeight() const { return capHeight_; }
    int italicAngle() const { return italicAngle_; }
    const int* boundingBox() const { return bbox_; } // xMin yMin xMax yMax
    bool isBold() const { return bold_; }
    bool isSerif() const { return serif_; }
    const QString& postScriptName() const { return postScriptName_; }

    // The font at a pixel size, for drawing the same glyphs with a painter.
    QRawFont rawFont(qreal pixelSize) const;

    // The TrueType font program keeping the outlines of the used glyphs (used
    // indexed by glyph) and of the glyphs they are composed of; every other
    // glyph is left empty, so glyph numbers stay as they are.
    QByteArray subset(std::vector<bool> used) const;

private:
    FontFace() = default;

    QRawFont raw_;
    QByteArray glyf_, loca_;
    QList<QPair<quint32, QByteArray>> keptTables_; // copied whole into a subset
    QByteArray head_;
    bool longLoca_ = false;
    int glyphCount_ = 0;
    std::vector<quint16> cmap_ = std::vector<quint16>(0x10000, 0);
    std::vector<int> widths_;
    std::vector<char16_t> characters_;
    int ascent_ = 0, descent_ = 0, capHeight_ = 0, italicAngle_ = 0;
    int bbox_[4] = {0, 0, 0, 0};
    bool bold_ = false, serif_ = true;
    QString postScriptName_;
};

} // namespace tarvena
