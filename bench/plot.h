#pragma once

#include <QString>

namespace tarvena::bench {

// Draws the journal-open times of a results file (the "open" lines: N, program
// ms, limit ms) against N on log-log axes, as a PNG file. False on failure.
bool writePlot(const QString& resultsPath, const QString& pngPath);
// The same, and the memory added by the open journal (the "rss" lines, less
// the one at N = 0) against N into memoryPng.
bool writePlots(const QString& resultsPath, const QString& openPng, const QString& memoryPng);

} // namespace tarvena::bench
