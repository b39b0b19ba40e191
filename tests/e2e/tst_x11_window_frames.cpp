// Both main windows and the small windows as the window manager gets them on a real X display:
// the status bar panels side by side and whole inside the window, and the border icons that each
// window asks for in its _MOTIF_WM_HINTS (read back with xprop).
#include "platform/capture/driver_controls.h"
#include "platform/widgets/error_box.h"
#include "platform/widgets/panel_status_bar.h"
#include "player/window/form1.h"
#include "tests/support/player_test_access.h"
#include "player/window/form2.h"
#include "player/window/form3.h"
#include "player/window/form4.h"
#include "recorder/window/driver_dialog.h"
#include "recorder/window/form2.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QtTest>

using namespace kestrune;
using namespace tovaline;

namespace {

// Motif hint bits, as window managers read them.
enum : unsigned {
    HintFunctions = 1,
    HintDecorations = 2,
    FuncAll = 1,
    FuncMinimize = 8,
    FuncMaximize = 16,
    FuncClose = 32,
    DecorAll = 1,
    DecorTitle = 8,
    DecorMenu = 16,
    DecorMinimize = 32,
    DecorMaximize = 64,
};

struct Hints {
    bool found = false;
    unsigned flags = 0, functions = 0, decorations = 0;
};

Hints readHints(const QWidget *w)
{
    QByteArray out;
    testsupport::runCommand("xprop", {"-id", QString::number(w->winId()), "_MOTIF_WM_HINTS"}, &out, 10000);
    const QRegularExpressionMatch m =
        QRegularExpression("= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)").match(QString::fromLatin1(out));
    Hints h;
    if (m.hasMatch()) {
        h.found = true;
        h.flags = m.captured(1).toUInt(nullptr, 16);
        h.functions = m.captured(2).toUInt(nullptr, 16);
        h.decorations = m.captured(3).toUInt(nullptr, 16);
    }
    return h;
}

enum class Icons { CloseOnly, None };

// Empty text when the window's hints ask for exactly these icons, else what is wrong.
QString checkHints(const QWidget *w, Icons icons)
{
    const Hints h = readHints(w);
    if (!h.found)
        return QStringLiteral("no _MOTIF_WM_HINTS");
    const QString got = QStringLiteral(" (flags %1, functions %2, decorations %3)")
                            .arg(h.flags, 0, 16).arg(h.functions, 0, 16).arg(h.decorations, 0, 16);
    if ((h.flags & (HintFunctions | HintDecorations)) != (HintFunctions | HintDecorations))
        return "functions and decorations not both given" + got;
    if (h.functions & (FuncAll | FuncMinimize | FuncMaximize))
        return "minimise or maximise allowed" + got;
    if (h.decorations & (DecorAll | DecorMinimize | DecorMaximize))
        return "minimise or maximise box drawn" + got;
    if (!(h.decorations & DecorTitle))
        return "no title bar" + got;
    const bool close = h.functions & FuncClose;
    if (icons == Icons::CloseOnly && !close)
        return "no close box" + got;
    if (icons == Icons::None && (close || (h.decorations & DecorMenu)))
        return "a close box or window menu" + got;
    return QString();
}

class NoControls : public PictureControls {
public:
    QList<PictureControl> List() override { return {}; }
    void Set(quint32, int) override {}
};

// The panels lie side by side at the given places and whole inside the bar, the bar whole inside
// the window's client area (below the title bar and within the frame).
void checkStatusBar(QWidget *window, PanelStatusBar *bar, const QList<QRect> &panels)
{
    QCOMPARE(bar->panelCount(), panels.size());
    for (int i = 0; i < panels.size(); ++i) {
        const QRect g = bar->panel(i)->geometry();
        QCOMPARE(g, panels[i]);
        QVERIFY2(bar->rect().contains(g), qPrintable(QStringLiteral("panel %1 leaves the bar").arg(i)));
        QVERIFY(bar->panel(i)->isVisible());
    }
    const QRect inWindow(bar->mapTo(window, QPoint(0, 0)), bar->size());
    QVERIFY2(window->rect().contains(inWindow),
             qPrintable(QStringLiteral("bar %1,%2 %3x%4 in a window of %5x%6")
                            .arg(inWindow.x()).arg(inWindow.y()).arg(inWindow.width()).arg(inWindow.height())
                            .arg(window->width()).arg(window->height())));
    QCOMPARE(inWindow.bottom(), window->rect().bottom());
    // What X has mapped is the size Qt laid out for, so nothing of the bar is cut off.
    QByteArray out;
    testsupport::runCommand("xdotool", {"getwindowgeometry", QString::number(window->winId())}, &out, 10000);
    QVERIFY2(out.contains(QStringLiteral("Geometry: %1x%2").arg(window->width()).arg(window->height()).toLatin1()),
             out.constData());
}

} // namespace

class TestX11WindowFrames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!testsupport::haveProgram("xprop") || !testsupport::haveProgram("xdotool"))
            QFAIL("xprop and xdotool are needed (scripts/install-deps installs every test peer)");
    }

    void playerStatusBar()
    {
        testsupport::TempHome home;
        tovaline::TForm1 form(nullptr, tovaline::TForm1::Creation::DesignOnly);
        tovaline::TForm1TestAccess::SetFirstActivationDone(form, true); // no first-run question
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.StatusBar1->height(), 19);
        checkStatusBar(&form, form.StatusBar1, {QRect(0, 2, 300, 17), QRect(302, 2, 50, 17)});
        // Still whole after the window grows.
        form.resize(form.width() + 120, form.height() + 60);
        QTRY_COMPARE(form.StatusBar1->width(), form.ClientArea->width());
        checkStatusBar(&form, form.StatusBar1, {QRect(0, 2, 300, 17), QRect(302, 2, 50, 17)});
    }

    void recorderStatusBar()
    {
        recordertest::RecorderFolder f;
        auto form = f.start();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const int h = form->StatusBar1->height();
        QVERIFY2(h >= 19, qPrintable(QString::number(h)));
        checkStatusBar(form.get(), form->StatusBar1, {QRect(0, 2, form->StatusBar1->width(), h - 2)});
    }

    void borderIcons()
    {
        testsupport::TempHome home;
        kestrune::TForm2 dateTime;
        tovaline::TForm1 player(nullptr, tovaline::TForm1::Creation::DesignOnly);
        tovaline::TForm1TestAccess::SetFirstActivationDone(player, true); // no first-run question
        tovaline::TForm2 help(&player);
        tovaline::TForm3 association(&player);
        tovaline::TForm4 fps(&player);
        struct Row {
            QWidget *w;
            Icons icons;
        };
        for (const Row &r : {Row{&dateTime, Icons::CloseOnly}, Row{&help, Icons::CloseOnly},
                             Row{&association, Icons::None}, Row{&fps, Icons::CloseOnly}}) {
            r.w->show();
            QVERIFY(QTest::qWaitForWindowExposed(r.w));
            const QString wrong = checkHints(r.w, r.icons);
            QVERIFY2(wrong.isEmpty(), qPrintable(r.w->windowTitle() + ": " + wrong));
            r.w->hide();
            // Shown again (Qt writes its own hints when it recreates a window), still the same.
            r.w->show();
            QVERIFY(QTest::qWaitForWindowExposed(r.w));
            QCOMPARE(checkHints(r.w, r.icons), QString());
            r.w->hide();
        }

        // Modal ones, as the programs open them: the About box, the error box, the properties dialog.
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        auto checkModal = [](const char *what, const std::function<void()> &open) {
            QString wrong = QStringLiteral("did not open");
            testsupport::answerNextModal([&](QWidget *dlg) {
                wrong = checkHints(dlg, Icons::CloseOnly);
                dlg->close();
            });
            open();
            QVERIFY2(wrong.isEmpty(), qPrintable(QString::fromLatin1(what) + ": " + wrong));
        };
        checkModal("About", [&] { player.mnuAboutClick(); });
        checkModal("error box", [&] { ShowErrorBox(QStringLiteral("Cannot open file \"x\"."), &player); });
        NoControls controls;
        checkModal("properties", [&] { kestrune::ShowPictureControlsDialog(&player, controls, QPoint(20, 20)); });
    }
};

QTEST_MAIN(TestX11WindowFrames)
#include "tst_x11_window_frames.moc"
