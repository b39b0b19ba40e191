// Any Tovaline.ini: the player's start-up reads it, its close query writes its keys, and the file
// it leaves reads back what the window held.
#include "tests/fuzz/support.h"

#include "player/window/form1.h"
#include "tests/support/player_test_access.h"

#include "platform/core/app_paths.h"
#include "platform/core/error.h"
#include "platform/ini/ini_file.h"

#include <QAction>
#include <QFile>

#include "platform/widgets/clamp_spin_box.h"

using namespace tovaline;

namespace {
QString g_ini;
tovaline::TForm1 *g_form = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString dir = fuzz::SetUpProcess();
    SetAppExecutablePathForTests(dir + QStringLiteral("/Tovaline"));
    g_ini = dir + QStringLiteral("/Tovaline.ini");
    tovaline::TForm1TestAccess::UseArguments(QStringList{QStringLiteral("Tovaline")});
    // One window for every input: its start-up and its close query run on each file.
    g_form = new tovaline::TForm1(nullptr, tovaline::TForm1::Creation::DesignOnly);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteFile(g_ini, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    tovaline::TForm1 &form = *g_form;
    try {
        form.FormCreate();
    } catch (const PlatformError &) {
        return 0; // the error box; the window keeps what it read so far
    }
    const int frames = form.spFrames->value(), fps = form.AviFramesPerSecond;
    const bool beep = form.mnuBeep->isChecked(), vidOpts = form.mnuVidOpts->isChecked();
    if (fps < 1 || fps > 30)
        fuzz::Fail("a frame rate outside 1..30 was taken");
    bool canClose = true;
    try {
        form.FormCloseQuery(canClose); // writes the keys
    } catch (const PlatformError &) {
        fuzz::Fail("the close could not write the settings", fuzz::ReadFile(g_ini));
    }
    const IniFile ini(g_ini);
    const QString s = QStringLiteral("Player");
    if (ini.readInteger(s, QStringLiteral("Frames"), -1) != frames || ini.readInteger(s, QStringLiteral("FPS"), -1) != fps
        || ini.readBool(s, QStringLiteral("Beep"), !beep) != beep
        || ini.readBool(s, QStringLiteral("VidOpts"), !vidOpts) != vidOpts)
        fuzz::Fail("the settings written at close do not read back", fuzz::ReadFile(g_ini));
    return 0;
}
