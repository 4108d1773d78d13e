#pragma once

#include <future>

namespace tarvena {

// Reads the system's font list (fontconfig's configuration and caches) and
// resolves the application font on a worker thread, while the start-up checks,
// the connection and the main window are being made: the window's first
// layout and paint then find the fonts ready instead of loading them. Make it
// right after the QApplication; it waits for the worker when it goes.
class FontPreload {
public:
    FontPreload();
    ~FontPreload();
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

private:
    std::future<void> done_;
};

} // namespace tarvena
