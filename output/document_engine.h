#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QSvgRenderer;

namespace tarvena {

// Field values of a document in the order they are written: field name, text.
using FieldValues = QList<QPair<QString, QString>>;

// A printable one-page document: an SVG template (in millimetres, viewBox
// "0 0 210 297", an A4 page) with an invisible <rect id="..."> for every field,
// and the values written into those rectangles. The template is drawn as it is;
// each value is drawn as real text in Liberation Serif, 10 pt, wrapped within
// its rectangle and shrunk step by step down to 6 pt when it does not fit. No
// text is ever cut off or dropped.
class Document {
public:
    static constexpr qreal kValuePointSize = 10.0;
    static constexpr qreal kMinPointSize = 6.0;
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
    const QList<Caption>& captions() const { return captions_; }
    // The field's rectangle on the page, in millimetres from the top left corner.
    QRectF fieldRect(const QString& field) const;

    // Draws the whole page so that it fills pageRect (device coordinates of the
    // painter; the full sheet, not the printable area).
    void render(QPainter& painter, const QRectF& pageRect) const;

    // The point size at which a value is drawn in its rectangle (10 pt when it
    // fits, else the largest size down to 6 pt at which it fits, else 6 pt).
    qreal fittedPointSize(const QString& field) const;

private:
    struct Field {
        QRectF rectMm;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    };

    Document() = default;
    // Binds the values to the template's rectangles; known: rectangles found before.
    void bind(const FieldValues& values, const QHash<QString, Field>* known);

    QString templatePath_;
    FieldValues values_;
    QHash<QString, Field> fields_;
    QList<Caption> captions_;
    std::shared_ptr<QSvgRenderer> renderer_;
    std::shared_ptr<const QHash<QString, Qt::Alignment>> alignments_;
};

} // namespace tarvena
