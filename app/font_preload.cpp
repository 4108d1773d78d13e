#include "app/font_preload.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

namespace tarvena {

// The font database may be used from any thread; the main thread's first use
// waits for the worker's loading rather than doing it again.
FontPreload::FontPreload()
    : done_(std::async(std::launch::async, [] {
          QFontDatabase::families();
          // The menu bar's font: its family and fallbacks are looked up once for all threads.
          QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("Идентификация"));
      })) {}

FontPreload::~FontPreload() {
    if (done_.valid())
        done_.wait();
}

} // namespace tarvena
