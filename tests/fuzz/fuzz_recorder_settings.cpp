// Any Kestrune.ini through the recorder's start-up read into its window.
#include "tests/fuzz/support.h"

#include "recorder/window/form1.h"

#include "platform/core/app_paths.h"
#include "platform/core/error.h"

using namespace kestrune;

namespace {
// Built once and reused, so each input is read into a window that still holds what earlier inputs
// set.
kestrune::TForm1 *g_form = nullptr;
QString g_ini;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString dir = fuzz::SetUpProcess();
    SetAppExecutablePathForTests(dir + QStringLiteral("/Kestrune"));
    g_ini = dir + QStringLiteral("/Kestrune.ini");
    // Made with the DesignOnly creation mode; every input then drives ReadSettings directly on
    // this same window.
    g_form = new kestrune::TForm1(nullptr, kestrune::TForm1::Creation::DesignOnly);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteFile(g_ini, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    try {
        g_form->ReadSettings();
    } catch (const PlatformError &e) {
        // Only this exact message is accepted as a refusal; any other text aborts as a finding,
        // and no error at all passes.
        if (e.text() != QLatin1String("Failed to load settings"))
            fuzz::Fail("an unexpected error while reading the settings", e.text().toUtf8());
    }
    return 0;
}
