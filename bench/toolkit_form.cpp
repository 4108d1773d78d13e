/*
 * The constructor turns an SVG template into three lists in device coordinates: line work grouped
 * by pen, filled rectangles, and captions with their fonts and positions. It walks the XML once,
 * keeping a stack of inherited styles and scaling each shape from the viewBox to the page
 * rectangle. draw() then replays the lists and neither parses nor measures, so one object can
 * serve many pages of the same size and resolution.
 */
#include "bench/toolkit_form.h"

#include "bench/journal_work.h"

#include <QColor>
#include <QFile>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QXmlStreamReader>

namespace tarvena::bench {

namespace {

// The presentation attributes an element inherits from its group.
struct Style {
    // These starting values match SVG's own for an element that sets nothing: no outline, black
    // fill, width 1.
    QString stroke = QStringLiteral("none");
    QString fill = QStringLiteral("#000000");
    double strokeWidth = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    QString family;
    double fontSize = 16;
    bool bold = false;
    QString anchor = QStringLiteral("start");
};

// A missing or non-numeric attribute gives 0, so a rect without x starts at the viewBox's left
// edge.
double number(const QXmlStreamAttributes& a, const char* name) {
    return a.value(QLatin1String(name)).toDouble();
}

} // namespace

ToolkitForm::ToolkitForm(const QString& templatePath, QPaintDevice& device, const QRectF& page) {
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read %1").arg(templatePath));
    QXmlStreamReader xml(&file);
    // The default entry stays at the bottom, so the root element also has a style to copy.
    QList<Style> styles{Style{}};
    QRectF box;
    double sx = 1;
    double sy = 1;
    // With viewBox "0 0 210 297" on a page 2100 wide at x 50, sx is 10 and x = 20 lands at 50 + 20
    // * 10 = 250.
    const auto map = [&](double x, double y) {
        return QPointF(page.x() + (x - box.x()) * sx, page.y() + (y - box.y()) * sy);
    };
    const auto mapRect = [&](const QXmlStreamAttributes& a) {
        return QRectF(map(number(a, "x"), number(a, "y")),
                      QSizeF(number(a, "width") * sx, number(a, "height") * sy));
    };
    // Shapes with an equal pen share one entry, so draw() sets each pen once. Use the returned
    // reference at once: a later append may move the list's elements.
    const auto strokeFor = [&](const Style& s) -> Stroke& {
        QPen pen(QColor(s.stroke), s.strokeWidth * sx, Qt::SolidLine, s.cap, Qt::MiterJoin);
        for (Stroke& stroke : strokes_)
            if (stroke.pen == pen)
                return stroke;
        strokes_.append(Stroke{pen, {}, {}});
        return strokes_.back();
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Each end element drops the style its start element pushed, which brings back the
            // parent's.
            styles.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        // Starts from the parent's style; only attributes present on this element replace the
        // inherited ones.
        Style s = styles.back();
        if (a.hasAttribute(QLatin1String("stroke")))
            s.stroke = a.value(QLatin1String("stroke")).toString();
        if (a.hasAttribute(QLatin1String("fill")))
            s.fill = a.value(QLatin1String("fill")).toString();
        if (a.hasAttribute(QLatin1String("stroke-width")))
            s.strokeWidth = number(a, "stroke-width");
        if (a.hasAttribute(QLatin1String("stroke-linecap"))) {
            const auto cap = a.value(QLatin1String("stroke-linecap"));
            s.cap = cap == QLatin1String("square")  ? Qt::SquareCap
                    : cap == QLatin1String("round") ? Qt::RoundCap
                                                    : Qt::FlatCap;
        }
        if (a.hasAttribute(QLatin1String("font-family")))
            s.family = a.value(QLatin1String("font-family")).toString();
        if (a.hasAttribute(QLatin1String("font-size")))
            s.fontSize = number(a, "font-size");
        if (a.hasAttribute(QLatin1String("font-weight")))
            s.bold = a.value(QLatin1String("font-weight")) == QLatin1String("bold");
        if (a.hasAttribute(QLatin1String("text-anchor")))
            s.anchor = a.value(QLatin1String("text-anchor")).toString();
        const auto name = xml.name();
        if (name == QLatin1String("svg")) {
            // Only single spaces separate the four numbers; a comma-separated viewBox ends in
            // die().
            const QStringList v = a.value(QLatin1String("viewBox")).toString().split(QLatin1Char(' '));
            if (v.size() != 4)
                die(QStringLiteral("no viewBox in %1").arg(templatePath));
            box = QRectF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
            sx = page.width() / box.width();
            sy = page.height() / box.height();
        } else if (name == QLatin1String("line")) {
            if (s.stroke != QLatin1String("none"))
                strokeFor(s).lines.append(
                    QLineF(map(number(a, "x1"), number(a, "y1")), map(number(a, "x2"), number(a, "y2"))));
        } else if (name == QLatin1String("rect")) {
            if (s.fill != QLatin1String("none"))
                fills_.append(mapRect(a)); // in black: the forms fill nothing but their text
            if (s.stroke != QLatin1String("none"))
                strokeFor(s).frames.append(mapRect(a));
        } else if (name == QLatin1String("text")) {
            Caption caption;
            // A size of 4 with sy 10 is 40 device units, which at 600 dpi makes 40 * 72 / 600 =
            // 4.8 points.
            caption.font = QFont(s.family);
            // Points at the device's resolution, so the size is exact, not rounded to a pixel.
            caption.font.setPointSizeF(s.fontSize * sy * 72.0 / device.logicalDpiY());
            caption.font.setBold(s.bold);
            caption.text = xml.readElementText(); // reads through the end of the element
            // Measured on the target device after size and weight are set, since both change the
            // width that anchoring subtracts.
            const double width = QFontMetricsF(caption.font, &device).horizontalAdvance(caption.text);
            caption.at = map(number(a, "x"), number(a, "y"));
            if (s.anchor == QLatin1String("middle"))
                caption.at.rx() -= width / 2;
            else if (s.anchor == QLatin1String("end"))
                caption.at.rx() -= width;
            captions_.append(caption);
            continue; // its end element is read already: the style goes now
        }
        styles.append(s);
    }
    // Malformed XML also ends the loop, so the error shows only here. An empty box means no usable
    // viewBox was read.
    if (xml.hasError() || box.isEmpty())
        die(QStringLiteral("not an SVG file: %1 (%2)").arg(templatePath, xml.errorString()));
}

void ToolkitForm::draw(QPainter& painter) const {
    // Without this, drawRects would fill the frames with whatever brush the painter held.
    painter.setBrush(Qt::NoBrush);
    for (const Stroke& stroke : strokes_) {
        painter.setPen(stroke.pen);
        painter.drawLines(stroke.lines);
        painter.drawRects(stroke.frames);
    }
    // Filled rectangles get no outline, which would widen them. They come after all line work and
    // before the captions, whatever their order in the template.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(fills_);
    // Text is drawn with the pen, so it must be set again after NoPen or the captions would not
    // appear.
    painter.setPen(Qt::black);
    for (const Caption& caption : captions_) {
        painter.setFont(caption.font);
        painter.drawText(caption.at, caption.text);
    }
}

} // namespace tarvena::bench
