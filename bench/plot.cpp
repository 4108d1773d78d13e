/*
 * Turns a tab-separated results file into one or two log-log charts saved as PNG. The lines are
 * parsed in one pass into two point lists, one of opening times and one of memory readings, and
 * each list goes to the same drawing routine with its own titles, value formatter and series. The
 * memory chart also needs a baseline reading taken at N = 0, which is subtracted before drawing.
 * Failures are printed to standard error and come back as false.
 */
#include "bench/plot.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace tarvena::bench {

namespace {

// In the memory list, program first holds the raw reading and is later overwritten with the MiB
// added; limit stays 0 there and is not drawn.
struct Point {
    double n = 0;
    double program = 0;
    double limit = 0;
};

QString msText(double ms) {
    return ms >= 100  ? QString::number(ms, 'f', 0) + QStringLiteral(" ms")
           : ms >= 10 ? QString::number(ms, 'f', 1) + QStringLiteral(" ms")
                      : QString::number(ms, 'f', 2) + QStringLiteral(" ms");
}

// Used for the powers of ten on the N axis: 10000 is divided to 10, then the literal zeros make
// "10 000".
QString nText(double n) {
    if (n >= 1e6)
        return QString::number(n / 1e6, 'g', 3) + QStringLiteral(" 000 000");
    if (n >= 1e3)
        return QString::number(n / 1e3, 'g', 3) + QStringLiteral(" 000");
    return QString::number(n, 'g', 6);
}

struct Series {
    QColor colour;
    QString name;
    // Selects the field of Point this series plots, so one routine can draw either chart.
    double Point::*value;
};

// Draws the series of points against N on log-log axes into a PNG file.
bool drawLogLog(QList<Point> points, const QString& title, const QString& yName,
                const std::function<QString(double)>& yText, const std::vector<Series>& series,
                const QString& pngPath) {
    // Hides the file-level msText, so every label below uses the caller's formatter, MiB included.
    const auto& msText = yText;
    // Decades around the data on both axes.
    double nMin = points.first().n, nMax = points.last().n;
    // The N bounds come from the first and last points, so the list must be non-empty and
    // ascending in n; the values may rise or fall, so they are scanned.
    double tMin = 1e300, tMax = 0;
    for (const Point& p : points)
        for (const Series& s : series) {
            tMin = std::min(tMin, p.*s.value);
            tMax = std::max(tMax, p.*s.value);
        }
    // Widened to whole decades: N from 2000 to 300000 gives 3 to 6. At least one decade is kept,
    // since a single N of 1000 would otherwise give 3 to 3 and a division by zero in at().
    const double x0 = std::floor(std::log10(nMin)), x1 = std::max(x0 + 1, std::ceil(std::log10(nMax)));
    // The lower bound of 1e-6 keeps the logarithm finite when the smallest value is 0.
    const double y0 = std::floor(std::log10(std::max(tMin, 1e-6))),
                 y1 = std::max(y0 + 1, std::ceil(std::log10(tMax)));

    const int width = 900, height = 600;
    const QRectF area(100, 60, width - 200, height - 150);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Interpolates linearly between the decade bounds. Image y grows downwards, hence the
    // subtraction from the bottom. With x0 = 3 and x1 = 6, N = 10000 lands a third of the way
    // across, at x = 333.3.
    const auto at = [&](double n, double ms) {
        return QPointF(area.left() + (std::log10(n) - x0) / (x1 - x0) * area.width(),
                       area.bottom() - (std::log10(ms) - y0) / (y1 - y0) * area.height());
    };

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QPen(QColor(225, 225, 225), 1));
    for (double d = x0; d <= x1; ++d)
        painter.drawLine(at(std::pow(10, d), std::pow(10, y0)), at(std::pow(10, d), std::pow(10, y1)));
    for (double d = y0; d <= y1; ++d)
        painter.drawLine(at(std::pow(10, x0), std::pow(10, d)), at(std::pow(10, x1), std::pow(10, d)));
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawRect(area);
    for (double d = x0; d <= x1; ++d) {
        const QPointF p = at(std::pow(10, d), std::pow(10, y0));
        painter.drawText(QRectF(p.x() - 60, p.y() + 6, 120, 20), Qt::AlignHCenter, nText(std::pow(10, d)));
    }
    for (double d = y0; d <= y1; ++d) {
        const QPointF p = at(std::pow(10, x0), std::pow(10, d));
        // The box ends 7 pixels left of the axis (-95 + 88), so right-aligned labels line up
        // beside it.
        painter.drawText(QRectF(p.x() - 95, p.y() - 10, 88, 20), Qt::AlignRight | Qt::AlignVCenter,
                         msText(std::pow(10, d)));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + 30, area.width(), 20), Qt::AlignHCenter,
                     QStringLiteral("payment orders in the journal (N, log scale)"));
    // The rotation must be undone before the title and the curves are drawn, or they would turn
    // too.
    painter.save();
    painter.translate(22, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-200, -10, 400, 20), Qt::AlignHCenter, yName);
    painter.restore();
    QFont titleFont = font;
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.drawText(QRectF(0, 15, width, 30), Qt::AlignHCenter, title);
    painter.setFont(font);

    int legend = 0;
    for (const auto& s : series) {
        QPainterPath path;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPointF p = at(points[i].n, points[i].*s.value);
            i == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        painter.setPen(QPen(s.colour, 2.5));
        // The markers of the previous series leave a solid brush, which would fill the area under
        // this curve.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.setBrush(s.colour);
        for (const Point& pt : points)
            painter.drawEllipse(at(pt.n, pt.*s.value), 4.5, 4.5);
        const QPointF l(area.left() + 15, area.top() + 18 + 22 * legend);
        painter.drawLine(l, l + QPointF(30, 0));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(l.x() + 38, l.y() - 10, 500, 20), Qt::AlignLeft | Qt::AlignVCenter, s.name);
        ++legend;
    }
    // The values last, over both lines: each above its point when it is the
    // higher of the two there, below and to the right otherwise.
    for (size_t k = 0; k < series.size(); ++k) {
        const auto& s = series[k];
        // Mirrored index: with two series each gets the other; a single series gets itself.
        const auto& other = series[series.size() - 1 - k];
        painter.setPen(s.colour);
        for (qsizetype i = 0; i < points.size(); ++i) {
            const Point& pt = points[i];
            const QPointF p = at(pt.n, pt.*s.value);
            // On a tie the first series goes above and the second below, so equal values don't
            // overprint. A lone series always ties with itself and is labelled above.
            const bool higher = pt.*s.value > pt.*other.value || (pt.*s.value == pt.*other.value && k == 0);
            // Above and to the left, clear of the rising line, except at the first point.
            if (higher && i > 0)
                painter.drawText(QRectF(p.x() - 118, p.y() - 22, 110, 18), Qt::AlignRight,
                                 msText(pt.*s.value));
            else
                painter.drawText(QRectF(p.x() + 8, p.y() + (higher ? -22 : 4), 110, 18), Qt::AlignLeft,
                                 msText(pt.*s.value));
        }
    }
    painter.end();
    if (!image.save(pngPath, "PNG")) {
        std::fprintf(stderr, "plot: cannot write %s\n", qPrintable(pngPath));
        return false;
    }
    return true;
}

} // namespace

bool writePlot(const QString& resultsPath, const QString& pngPath) {
    // An empty memory path turns the second chart off.
    return writePlots(resultsPath, pngPath, {});
}

bool writePlots(const QString& resultsPath, const QString& openPng, const QString& memoryPng) {
    QFile file(resultsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "plot: cannot read %s\n", qPrintable(resultsPath));
        return false;
    }
    QList<Point> opens, memory;
    // Negative means no baseline line has been seen.
    double rss0 = -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        // N must be positive because its logarithm is taken; text that doesn't parse reads as 0
        // and is dropped too.
        if (f.size() >= 4 && f[0] == "open" && f[1].toDouble() > 0)
            opens.append({f[1].toDouble(), f[2].toDouble(), f[3].toDouble()});
        // Readings are kept raw here, so the baseline may stand anywhere in the file.
        if (f.size() >= 3 && f[0] == "rss") {
            if (f[1].toDouble() == 0)
                rss0 = f[2].toDouble();
            else
                memory.append({f[1].toDouble(), f[2].toDouble(), 0});
        }
    }
    // Opening times are required even when memory readings exist; nothing is drawn without them.
    if (opens.isEmpty()) {
        std::fprintf(stderr, "plot: no journal-open results in %s\n", qPrintable(resultsPath));
        return false;
    }
    bool ok = drawLogLog(
        opens, QStringLiteral("Opening the journal window until its first screen is shown"),
        QStringLiteral("time (log scale)"), msText,
        {{QColor(200, 40, 40), QStringLiteral("ТАРВЕНА: browse cursor, first 20 rows"), &Point::program},
         {QColor(40, 90, 200), QStringLiteral("limit: SQLite C API, count and first 20 rows"),
          &Point::limit}},
        openPng);
    // The memory chart is optional: without a path, a baseline or points, the result is that of
    // the first chart alone.
    if (!memoryPng.isEmpty() && rss0 >= 0 && !memory.isEmpty()) {
        // With a baseline of 51200, a reading of 71680 becomes 20 MiB. Readings at or below the
        // baseline are raised to 0.01, since zero or less has no place on a log axis.
        for (Point& p : memory)
            p.program = std::max((p.program - rss0) / 1024.0, 0.01);
        // The call stands before "&& ok", so this chart is drawn even if the first one failed,
        // while either failure still returns false.
        ok = drawLogLog(
                 memory, QStringLiteral("Memory added by the journal open in its browse window"),
                 QStringLiteral("peak RSS added (log scale)"),
                 [](double mib) {
                     return QString::number(mib, 'f', mib >= 10 ? 0 : 1) + QStringLiteral(" MiB");
                 },
                 {{QColor(200, 40, 40),
                   QStringLiteral("ТАРВЕНА: cursor and grid, screens at start, end, middle"),
                   &Point::program}},
                 memoryPng) &&
             ok;
    }
    return ok;
}

} // namespace tarvena::bench
