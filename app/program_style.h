#pragma once

#include <QProxyStyle>

namespace tarvena {

// The program's style: the platform's own, with the main window's toolbar
// painted in strips.
//
// Fusion edges the toolbar with translucent lines as long as the window is
// wide. Qt's raster engine hands the fill of a translucent line of more than
// about a hundred pixels to a pool of worker threads, which it starts on its
// first use: a handful of threads started during the window's first paint,
// which costs the start more than the painting itself. Drawn through clips
// narrower than that, every line is filled on the calling thread; the picture
// is the same pixel for pixel, since each strip is the same drawing clipped.
class ProgramStyle : public QProxyStyle {
public:
    // Over the given style (owned), or the platform's default one.
    explicit ProgramStyle(QStyle* base = nullptr);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

} // namespace tarvena
