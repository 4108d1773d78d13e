#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <QRgb>

#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QSvgRenderer;

namespace tarvena {

class FontFace;

// A page laid out for drawing: the shapes of the template and the runs of
// glyphs of its captions and values, in millimetres from the sheet's top left
// corner. The screen and the PDF writer draw the same glyphs at the same places.
struct PageDrawing {
    struct Shape {
        bool rect = false; // a rectangle from a to b, else a line from a to b
        QPointF a, b;
        qreal width = 0.25; // of the stroke
        int cap = 0;        // 0 butt, 1 round, 2 square
        bool stroked = true;
        QRgb stroke = 0xFF000000;
        bool filled = false;
        QRgb fill = 0xFF000000;
    };
    struct Run {
        int face = 0; // in Document::faces()
        qreal sizeMm = 0;
        qreal scale = 1; // horizontal, of the glyphs and their advances (a condensed code)
        QPointF origin;  // start of the baseline
        int first = 0;   // in glyphs
        int count = 0;
    };
    std::vector<Shape> shapes;
    std::vector<Run> runs;
    std::vector<quint16> glyphs;

    void clear() {
        shapes.clear();
        runs.clear();
        glyphs.clear();
    }
};

// Field values of a document in the order they are written: field name, text.
using FieldValues = QList<QPair<QString, QString>>;

// A printable one-page document: an SVG template (in millimetres, viewBox
// "0 0 210 297", an A4 page) with an invisible <rect id="..."> for every field,
// and the values written into those rectangles. The template is drawn as it is;
// each value is drawn as real text in Liberation Serif, 10 pt, wrapped within
// its rectangle and shrunk step by step down to 6 pt when it does not fit. A
// code (a rectangle of the class "code": an account, a УИН, a КБК) is never
// broken: it stays on one line, condensed horizontally and shrunk to fit its
// rectangle. No text is ever cut off or dropped. Text is laid out by the
// engine itself from the fonts' own advances, so that every output shows the
// same lines.
class Document {
public:
    static constexpr qreal kValuePointSize = 10.0;
    static constexpr qreal kMinPointSize = 6.0;
    // A code is condensed down to this share of its width before it is made
    // smaller than 10 pt, and shrunk down to 6 pt at this share: at 6 pt and
    // 70 % a digit is 1.4 mm high and 0.74 mm wide, and 25 of them fit box 22.
    // Only a code still too wide at that (capitals wider than digits) is
    // condensed further, at 6 pt, to stay within its box and on its line.
    static constexpr qreal kMinCodeScale = 0.7;
    static constexpr qreal kPageWidthMm = 210.0;
    static constexpr qreal kPageHeightMm = 297.0;

    // Loads the template and binds the values. Throws tarvena::Error when the
    // template file is missing or is not a valid SVG, and when the template has
    // no rectangle for one of the field names.
    static Document fromTemplate(const QString& templatePath, const FieldValues& values);
    // The same template with other values, without reading it again (for many
    // documents of one template). Throws tarvena::Error like fromTemplate when
    // the template has no rectangle for one of the field names.
    Document withValues(const FieldValues& values) const;

    // A caption of the template (an SVG <text> element). The engine draws the
    // captions itself, as real text, so they stay text in the PDF output.
    struct Caption {
        QPointF positionMm; // start, middle or end of the baseline, by the anchor
        qreal sizeMm = 3;
        bool bold = false;
        QString anchor; // "start", "middle" or "end"
        QString family;
        QString text;
    };

    const QString& templatePath() const { return templatePath_; }
    const FieldValues& values() const { return values_; }
    QString value(const QString& field) const;
    // The field's rectangle on the page, in millimetres from the top left corner.
    QRectF fieldRect(const QString& field) const;

    // Draws the whole page so that it fills pageRect (device coordinates of the
    // painter; the full sheet, not the printable area).
    void render(QPainter& painter, const QRectF& pageRect) const;

    // The point size at which a value is drawn in its rectangle (10 pt when it
    // fits, else the largest size down to 6 pt at which it fits, else 6 pt).
    qreal fittedPointSize(const QString& field) const;
    // The horizontal scale at which a value is drawn: 1, but for a code
    // condensed to fit its rectangle on one line.
    qreal fittedScale(const QString& field) const;

    // A value the page cannot show as it is: a character the values' font has
    // no glyph for (it would print as a blank gap), or a text that does not
    // fit its rectangle even at 6 pt (it would be drawn over the captions,
    // signatures and fields around it).
    struct Fault {
        QString field;
        char32_t character = 0; // the first one the font lacks; 0 when the text is too long
    };
    // Every fault of the values, in their order, a field's character first.
    QList<Fault> faults() const;
    // Throws tarvena::Error naming the first fault; the outputs call it
    // before drawing, so that no fault reaches paper or a file.
    void checkDrawable() const;
    // The values' font, as the engine loads it for every template.
    static std::shared_ptr<const FontFace> valueFace();

    // The fonts the runs of a drawing name by number; the first is the values' font.
    const std::vector<std::shared_ptr<const FontFace>>& faces() const;
    // True when the template's drawing is all lines and rectangles the engine
    // draws itself (templateDrawing() holds them); else only Qt's SVG renderer
    // can draw it, and PDF output goes through Qt's PDF writer.
    bool drawsTemplateItself() const;
    // The template's shapes and captions, the same for every document of the template.
    const PageDrawing& templateDrawing() const;
    // Appends the runs of this document's values to the drawing.
    void layOutValues(PageDrawing& drawing) const;
    // The same for every document made from one template by withValues().
    const void* templateIdentity() const { return template_.get(); }

private:
    struct Template;
    struct Field {
        QRectF rectMm;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
        bool code = false; // one line, never broken
    };

    Document() = default;
    // Binds the values to the template's rectangles; known: rectangles found before.
    void bind(const FieldValues& values, const QHash<QString, Field>* known);
    // The point size and the horizontal scale at which the field's value is drawn.
    std::pair<qreal, qreal> sizeAndScale(const QString& field) const;

    QString templatePath_;
    FieldValues values_;
    QHash<QString, Field> fields_;
    std::shared_ptr<const Template> template_;
};

} // namespace tarvena
