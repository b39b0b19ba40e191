#pragma once
// What tests, fuzz targets and benchmarks reach of the player's main window beyond its controls
// and its movie and export state.
#include "player/window/form1.h"
#include "platform/widgets/image_box.h"

namespace tovaline {

struct TForm1TestAccess {
    // The process arguments start-up reads in place of the real ones, while UseArguments is set.
    static void UseArguments(const QStringList &arguments)
    {
        TForm1::ArgumentsForTests = arguments;
        TForm1::UseArgumentsForTests = true;
    }
    static void UseRealArguments() { TForm1::UseArgumentsForTests = false; }
    static void SetFirstActivationDone(TForm1 &form, bool done) { form.FirstActivationDone = done; }
    static void SetShiftKeyDown(TForm1 &form, bool (*down)()) { form.ShiftKeyDown = down; }
    static QString IniFileNameFor(const QString &executable) { return TForm1::IniFileNameFor(executable); }
    static QList<QWidget *> HintControls(const TForm1 &form) { return form.HintControls(); }
    static const FrameNavigator &Navigator(const TForm1 &form) { return form.Navigator; }
    // No frame on screen, held or shown.
    static void ClearPicture(TForm1 &form)
    {
        form.Navigator.Clear();
        form.Image1->clear();
    }
};

} // namespace tovaline
