#pragma once

// The printing limits' bare page drawn with the toolkit alone, sharing no
// code with the program's document engine: the template file read with Qt's
// XML reader once per job, its lines, frames and captions laid out once for
// the page, and each page drawn with plain QPainter calls (the captions as
// text in the template's font, so the PDF embeds a font subset once).

#include <QFont>
#include <QLineF>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;

namespace tarvena::bench {

class ToolkitForm {
public:
    // Reads the template and lays it out for pages of the given rectangle on
    // the device (its fonts measured there). Dies when the file is no SVG.
    ToolkitForm(const QString& templatePath, QPaintDevice& device, const QRectF& page);
    void draw(QPainter& painter) const;

private:
    struct Stroke {
        QPen pen;
        QList<QLineF> lines;
        QList<QRectF> frames;
    };
    struct Caption {
        QFont font;
        QPointF at; // the baseline's start
        QString text;
    };
    QList<Stroke> strokes_;
    QList<QRectF> fills_;
    QList<Caption> captions_;
};

} // namespace tarvena::bench
