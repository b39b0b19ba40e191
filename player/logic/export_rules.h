#pragma once
// The arithmetic and tables of the selection markers and the AVI export, free of any window.
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <optional>

namespace tovaline {

// The movie position an end-marker click at x of a bar of barWidth pixels stands for: the whole
// percent under the click, p = round(100 x x / barWidth), then round(movieSize x p / 100), both
// rounded half to even in extended precision. p is kept within 0..100.
qint64 EndMarkerPosition(int x, int barWidth, qint64 movieSize);

// The status bar's name of a compressor, by an exact, case-sensitive match of its FourCC;
// nullopt for a compressor the table does not know.
std::optional<QString> CompressorPanelText(uint32_t fourcc);

// The text of the warning for a compressor the table does not know.
QString OtherCompressorWarning();

// Whether two paths name one file: the same device and inode once links are followed, so another
// spelling of the path, a symbolic link or a hard link counts. False when either does not exist.
bool IsSameFile(const QString &a, const QString &b);

} // namespace tovaline
