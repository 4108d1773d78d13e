#pragma once

#include <QString>

namespace tarvena::bench {

// Draws the journal-open times of a results file (the "open" lines: N, program
// ms, limit ms) against N on log-log axes, as a PNG file. False on failure.
bool writePlot(const QString& resultsPath, const QString& pngPath);

} // namespace tarvena::bench
