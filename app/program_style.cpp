/*
 * Draws a long toolbar as a row of clipped repeats of the base style's own drawing, and hands
 * every other control straight to the base style.
 */
#include "app/program_style.h"

#include <QPainter>
#include <QStyleOption>

namespace tarvena {

namespace {

// Below the span count at which the raster engine splits a fill across threads.
constexpr int kStripWidth = 64;

} // namespace

ProgramStyle::ProgramStyle(QStyle* base) : QProxyStyle(base) {}

void ProgramStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    // The option is read before the element is checked, so it must not be null for any control.
    const QRect& whole = option->rect;
    const bool across = whole.width() >= whole.height(); // strips along the toolbar's long side
    const int length = across ? whole.width() : whole.height();
    if (element != CE_ToolBar || !painter || length <= kStripWidth) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    for (int at = 0; at < length; at += kStripWidth) {
        // The last strip takes what is left: a length of 150 gives strips of 64, 64 and 22.
        const int size = qMin(kStripWidth, length - at);
        painter->save();
        // Intersecting keeps the clip already set on the painter; replacing it would let a strip
        // paint outside the region being updated.
        painter->setClipRect(across ? QRect(whole.left() + at, whole.top(), size, whole.height())
                                    : QRect(whole.left(), whole.top() + at, whole.width(), size),
                             Qt::IntersectClip);
        // The option still holds the whole rectangle, so edges and shading fall in the same place
        // in every strip.
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
    }
}

} // namespace tarvena
