/*
 * Reads AVI files back for tests in two independent ways. ReadAviLayout opens the file and has
 * Walker::walk descend through every RIFF and LIST chunk. The walk records each RIFF form, the
 * chunks inside 'movi' lists, the fields of the first 'vids' stream header and the first 'strf'
 * after it. The result is then accepted only with a video header and a first form of "AVI ". The
 * ffprobe helpers parse the single value the tool prints, and FfmpegDecodeFrames cuts ffmpeg's raw
 * BGR24 output into frame-sized buffers.
 */
#include "tests/support/avi_probe.h"
#include "tests/support/test_support_core.h"

#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

// Assembles four bytes from at upward, lowest first: bytes 01 02 00 00 give 0x201. The caller
// keeps at + 3 inside b.
uint32_t Le32(const QByteArray &b, int at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(b.at(at + i))) << (8 * i);
    return v;
}

uint16_t Le16(const QByteArray &b, int at) { return uint16_t(uint8_t(b.at(at)) | uint8_t(b.at(at + 1)) << 8); }

namespace {

struct Walker {
    QFile file;
    AviLayout out;
    bool sawVideo = false;

    // Visits the chunks laid end to end in [from, end), recursing into RIFF and LIST bodies;
    // returns false with problem set at the first chunk it cannot read or that overruns its
    // parent.
    bool walk(qint64 from, qint64 end, bool inMovi)
    {
        qint64 off = from;
        while (off + 8 <= end) {
            if (!file.seek(off))
                return fail(QStringLiteral("seek"));
            const QByteArray head = file.read(8);
            if (head.size() != 8)
                return fail(QStringLiteral("short chunk header"));
            const QByteArray id = head.left(4);
            const qint64 size = Le32(head, 4);
            if (off + 8 + size > end)
                return fail(QStringLiteral("chunk %1 at %2 runs past its parent").arg(QString::fromLatin1(id)).arg(off));
            if (id == "RIFF" || id == "LIST") {
                const QByteArray form = file.read(4);
                if (id == "RIFF")
                    out.riffForms.append(form);
                // Children start after the 8-byte header and the 4-byte form; inMovi holds only
                // for chunks directly inside a 'movi' list.
                if (!walk(off + 12, off + 8 + size, form == "movi"))
                    return false;
            } else if (inMovi && id.size() == 4 && id.at(0) >= '0' && id.at(0) <= '9') {
                // Stream data chunks begin with the stream number's digits; only their position
                // and size are kept, and their data is skipped, not read.
                out.frames.append({id, off, size});
            } else if (id == "strh" && !sawVideo) {
                // The header is read whole; the offsets below need at least 56 bytes, so a shorter
                // or non-video header is ignored and a later one may still be taken.
                const QByteArray h = file.read(size);
                if (h.size() >= 56 && h.left(4) == "vids") {
                    sawVideo = true;
                    out.fccType = h.left(4);
                    out.fccHandler = Le32(h, 4);
                    out.flags = Le32(h, 8);
                    out.priority = Le16(h, 12);
                    out.language = Le16(h, 14);
                    out.initialFrames = Le32(h, 16);
                    out.scale = Le32(h, 20);
                    out.rate = Le32(h, 24);
                    out.start = Le32(h, 28);
                    out.length = Le32(h, 32);
                    out.suggestedBufferSize = Le32(h, 36);
                    out.quality = Le32(h, 40);
                    out.sampleSize = Le32(h, 44);
                    out.rcLeft = int16_t(Le16(h, 48));
                    out.rcTop = int16_t(Le16(h, 50));
                    out.rcRight = int16_t(Le16(h, 52));
                    out.rcBottom = int16_t(Le16(h, 54));
                }
            } else if (id == "strf" && sawVideo && out.format.isEmpty()) {
                out.format = file.read(size);
            }
            // Chunk data is padded to an even length: a 5-byte chunk at offset 100 puts the next
            // header at 100 + 8 + 5 + 1 = 114.
            off += 8 + size + (size & 1);
        }
        return true;
    }

    bool fail(const QString &why)
    {
        out.problem = why;
        return false;
    }
};

QByteArray Probe(const QStringList &args)
{
    QByteArray out;
    if (runCommand(QStringLiteral("ffprobe"), args, &out, 120000) != 0)
        return {};
    return out.trimmed();
}

} // namespace

AviLayout ReadAviLayout(const QString &path)
{
    Walker w;
    w.file.setFileName(path);
    if (!w.file.open(QIODevice::ReadOnly)) {
        w.out.problem = QStringLiteral("cannot open");
        return w.out;
    }
    // A walk that succeeds without finding a video header still counts as a failure.
    w.out.ok = w.walk(0, w.file.size(), false) && w.sawVideo;
    if (w.out.ok && w.out.riffForms.value(0) != "AVI ") {
        w.out.ok = false;
        w.out.problem = QStringLiteral("not an AVI RIFF form");
    }
    if (!w.sawVideo && w.out.problem.isEmpty())
        w.out.problem = QStringLiteral("no video stream header");
    return w.out;
}

int FfprobeFrameCount(const QString &path)
{
    const QByteArray r = Probe({"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path});
    if (r == "N/A")
        return 0; // read, but no frame in it
    bool ok = false;
    const int n = r.toInt(&ok);
    // An empty or non-numeric reply, as when ffprobe fails and Probe returns nothing, gives -1.
    return ok ? n : -1;
}

int FfprobePacketCount(const QString &path)
{
    const QByteArray r = Probe({"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                "stream=nb_read_packets", "-of", "default=nw=1:nk=1", path});
    if (r == "N/A")
        return 0;
    bool ok = false;
    const int n = r.toInt(&ok);
    return ok ? n : -1;
}

QString FfprobeStreamEntry(const QString &path, const QString &entry)
{
    return QString::fromUtf8(Probe({"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=" + entry, "-of", "default=nw=1:nk=1", path}));
}

QList<QByteArray> FfmpegDecodeFrames(const QString &path, int width, int height)
{
    // The raw file lives in a directory that is removed when dir goes out of scope, after its
    // contents have been read.
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frames.bgr"));
    QByteArray log;
    if (runCommand(QStringLiteral("ffmpeg"),
                   {"-v", "error", "-nostdin", "-y", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo",
                    "-pix_fmt", "bgr24", raw},
                   &log, 120000) != 0) {
        qWarning("ffmpeg failed: %s", log.constData());
        return {};
    }
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    // Bytes per tightly packed BGR frame: 640 x 480 gives 921600. A file size that is not a whole
    // multiple of it, or a non-positive frame size, yields an empty list.
    const qsizetype frame = qsizetype(width) * height * 3;
    QList<QByteArray> frames;
    if (frame <= 0 || all.size() % frame != 0)
        return {};
    for (qsizetype at = 0; at < all.size(); at += frame)
        frames.append(all.mid(at, frame));
    return frames;
}

} // namespace testsupport
