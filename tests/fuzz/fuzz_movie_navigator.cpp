// Any file as a movie in the player's window, stepped through as a user does: open, HOME, forward
// to the end, back to the start, END, and the bar clicked at 0, 37 and 100 %, with the file growing
// and shrinking between the steps as a recording (or a truncation) would make it.
//
// Input: two control bytes, then the movie's bytes.
#include "tests/fuzz/support.h"

#include "player/window/form1.h"
#include "tests/support/player_test_access.h"

#include "platform/core/app_paths.h"
#include "platform/core/error.h"

#include <QFile>
#include <QProgressBar>

#include <fcntl.h>
#include <unistd.h>

using namespace tovaline;

namespace {
tovaline::TForm1 *g_form = nullptr;
QString g_movie;

// Runs one handler as the window's event loop would: its error goes to the error box.
template <typename F>
void Step(F f)
{
    try {
        f();
    } catch (const PlatformError &) {
    }
}

void Resize(const QByteArray &movie, qsizetype size)
{
    const QByteArray path = QFile::encodeName(g_movie);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        fuzz::Fail("cannot open the movie for writing");
    const qsizetype n = qBound<qsizetype>(0, size, movie.size());
    if (::ftruncate(fd, n) != 0 || ::pwrite(fd, movie.constData(), size_t(n), 0) != n)
        fuzz::Fail("cannot resize the movie");
    ::close(fd);
}

void CheckPosition()
{
    if (g_form->NextFramePos < 0)
        fuzz::Fail("a position before the start");
    const int bar = g_form->ProgressBar1->value();
    if (bar < 0 || bar > 100)
        fuzz::Fail("the bar outside 0..100");
}

void ClickBar(int percent)
{
    const int width = g_form->ProgressBar1->width();
    Step([&] { g_form->ProgressBar1MouseDown(Qt::LeftButton, Qt::NoModifier, width * percent / 100, 5); });
    CheckPosition();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString dir = fuzz::SetUpProcess();
    SetAppExecutablePathForTests(dir + QStringLiteral("/Tovaline"));
    tovaline::TForm1TestAccess::UseArguments(QStringList{QStringLiteral("Tovaline")});
    g_movie = dir + QStringLiteral("/movie.mjpg");
    g_form = new tovaline::TForm1; // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t growth = in.byte(), cut = in.byte();
    const QByteArray movie = in.rest();
    const qsizetype n = movie.size();
    auto part = [n](int eighths) { return n * eighths / 8; };

    // The first part is there at open; the rest comes while the user steps.
    Resize(movie, (growth & 1) ? part(1 + (growth >> 1) % 7) : n);
    Step([] { g_form->OpenMovie(g_movie); });
    Step([] { g_form->btnHomeClick(); });
    CheckPosition();

    for (int i = 0; i < 400; ++i) {
        if (i == 3 && (growth & 1))
            Resize(movie, n);
        const qint64 before = g_form->NextFramePos;
        Step([] { g_form->btnJogForwardClick(); });
        CheckPosition();
        if (g_form->NextFramePos == before)
            break;
    }
    if (cut & 1)
        Resize(movie, part((cut >> 1) % 8)); // shrinks under the open movie
    for (int i = 0; i < 400; ++i) {
        const qint64 before = g_form->NextFramePos;
        Step([] { g_form->btnJogBackClick(); });
        CheckPosition();
        if (g_form->NextFramePos == before)
            break;
    }
    if (cut & 0x10)
        Resize(movie, n);
    Step([] { g_form->btnEndClick(); });
    CheckPosition();
    for (int percent : {0, 37, 100})
        ClickBar(percent);
    if (cut & 0x20) {
        Resize(movie, 0); // emptied while open
        Step([] { g_form->btnJogForwardClick(); });
        Step([] { g_form->btnEndClick(); });
        ClickBar(37);
        Step([] { g_form->btnHomeClick(); });
    }
    return 0;
}
