/*
 * Pure helpers for the selection marker and the AVI export: an end-marker click mapped to a movie
 * position, a compressor's status-bar name from its FourCC, the warning text for an unknown
 * compressor, and a test of whether two paths name one file.
 */
#include "player/logic/export_rules.h"

#include "platform/avi/encoder_list.h"

#include <QFile>

#include <cmath>
#include <sys/stat.h>

namespace tovaline {

qint64 EndMarkerPosition(int x, int barWidth, qint64 movieSize)
{
    // A zero or negative width would divide by zero, so it maps to position 0.
    if (barWidth <= 0)
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const long double f = static_cast<long double>(x) / barWidth;
    // For example, x 1 on a bar of 8 gives 12.5, which rounds to 12, not 13.
    long double p = std::nearbyint(100.0L * f);
    // A click left of the bar or past its end is held to 0 or 100 percent.
    p = std::fmax(0.0L, std::fmin(100.0L, p));
    return static_cast<qint64>(std::nearbyint(static_cast<long double>(movieSize) * (p / 100.0L)));
}

std::optional<QString> CompressorPanelText(uint32_t fourcc)
{
    static const struct {
        uint32_t fourcc;
        const char *text;
    } table[] = {
        {MakeFourCC('D', 'I', 'B', ' '), "Full Frames (Uncompressed)"},
        {MakeFourCC('m', 'p', '4', '2'), "Microsoft MPEG-4"},
        {MakeFourCC('m', 'p', 'g', '4'), "Microsoft MPEG-4"},
        {MakeFourCC('m', '2', '6', '3'), "Microsoft H.263"},
        {MakeFourCC('m', 's', 'v', 'c'), "Microsoft Video 1"},
        {MakeFourCC('c', 'v', 'i', 'd'), "Cinepak Codec by Radius"},
        {MakeFourCC('i', 'v', '5', '0'), "Indeo Video 5.10"},
        {MakeFourCC('i', 'v', '4', '1'), "Intel Indeo Video 4.5"},
        {MakeFourCC('i', 'v', '3', '2'), "Intel Indeo Video R3.2"},
    };
    // The first matching row wins; mp42 and mpg4 share one text.
    for (const auto &row : table)
        if (row.fourcc == fourcc)
            return QString::fromLatin1(row.text);
    return std::nullopt;
}

QString OtherCompressorWarning()
{
    return QStringLiteral("This compression codec may not work properly.\r\n\r\n"
                          "Press 'OK' to default to 'Full frames (Uncompressed)' \n\r"
                          "Press 'Cancel' to cancel the export.");
}

bool IsSameFile(const QString &a, const QString &b)
{
    // An empty path never matches, not even another empty path.
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {}, sb {};
    // stat follows symbolic links, so a link and its target compare equal; any failure, such as a
    // missing file, gives false.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace tovaline
