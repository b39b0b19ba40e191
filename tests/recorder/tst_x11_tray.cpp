// The notification area under a real X display with trayer as the tray host: minimising to the
// tray and back, a click on the real icon with the mouse, the tray menu's Close with the prompt
// cancelled, and starting minimised, also when an error box shows during start-up.
#include "recorder/window/form1.h"
#include "recorder/window/form2.h"
#include "tests/recorder/recorder_fixture.h"
#include "platform/core/app_paths.h"
#include "tests/support/test_camera.h"
#include "tests/support/test_support.h"
#include "platform/widgets/window_frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <memory>

using namespace kestrune;

using kestrune::TForm1;

namespace {

// Whether the window manager manages the window (listed as a client, on the taskbar or iconified).
bool managed(WId id)
{
    QByteArray out;
    if (testsupport::runCommand(QStringLiteral("wmctrl"), {QStringLiteral("-l")}, &out) != 0)
        return false;
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("0x") && line.split(' ').first().toULongLong(nullptr, 16) == id)
            return true;
    return false;
}

// The state the window manager gave the window (xprop's words: "Normal", "Iconic"), empty when
// it has none (withdrawn).
QByteArray wmState(WId id)
{
    QByteArray out;
    testsupport::runCommand(QStringLiteral("xprop"),
                            {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_STATE")}, &out);
    const int at = out.indexOf("window state: ");
    return at < 0 ? QByteArray() : out.mid(at + 14).split('\n').first().trimmed();
}

bool xdotool(const QStringList &args)
{
    return testsupport::runCommand(QStringLiteral("xdotool"), args) == 0;
}

// Qt's window for the icon in the tray host, once it is embedded there and on screen.
QWidget *trayIconWindow()
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->inherits("QSystemTrayIconSys") && w->windowHandle() && w->windowHandle()->isExposed())
            return w;
    return nullptr;
}

// Counts the left-button presses and releases that reach the icon's window, ahead of the program's
// own handling (when installed after it), so a test knows that its press or release has arrived.
// A press soon after the one before, near it, reaches widgets as a double click instead (also
// when the earlier press was on the icon's previous window), so that counts as a press too.
class ButtonWatch : public QObject {
public:
    ButtonWatch() { qApp->installEventFilter(this); }
    int presses = 0;
    int releases = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
             || type == QEvent::MouseButtonRelease)
            && watched->inherits("QSystemTrayIconSys")
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            ++(type == QEvent::MouseButtonRelease ? releases : presses);
        return false;
    }
};

} // namespace

class TestX11Tray : public QObject {
    Q_OBJECT

private:
    QProcess m_trayer;
    std::unique_ptr<recordertest::RecorderFolder> m_folder;

    // A window built as the program builds it, with the two tray boxes set as if loaded.
    std::unique_ptr<TForm1> makeForm(bool minimize, bool startMinimized)
    {
        auto form = m_folder->start();
        form->cbPrompt->setChecked(false);
        form->cbMinimize->setChecked(minimize);
        form->cbStartMinimized->setChecked(startMinimized);
        return form;
    }

private slots:
    void initTestCase()
    {
        if (!testsupport::haveProgram(QStringLiteral("trayer")))
            QFAIL("trayer is needed as the tray host (scripts/install-deps installs every test peer)");
        if (!testsupport::haveProgram(QStringLiteral("wmctrl")))
            QFAIL("wmctrl is needed to ask the window manager (scripts/install-deps installs every test peer)");
        m_trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"),
                                                   QStringLiteral("--align"), QStringLiteral("right"),
                                                   QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                                   QStringLiteral("--width"), QStringLiteral("120")});
        QVERIFY(m_trayer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);
    }

    void cleanupTestCase()
    {
        if (m_trayer.state() != QProcess::NotRunning) {
            m_trayer.terminate();
            if (!m_trayer.waitForFinished(3000))
                m_trayer.kill();
            m_trayer.waitForFinished();
        }
    }

    void init()
    {
        m_folder = std::make_unique<recordertest::RecorderFolder>();
    }

    void cleanup()
    {
        m_folder.reset();
    }

    void minimiseToTrayAndBack()
    {
        auto form = makeForm(true, false);
        QVERIFY(form->MinimizeToTray);
        QVERIFY(!form->IconVisible());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        form->showMinimized();
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(form->IconVisible());
        QCOMPARE(form->TrayIcon->toolTip(), QStringLiteral("Kestrune"));

        form->TrayIconClick();
        QTRY_VERIFY(form->isVisible());
        QVERIFY(!form->IconVisible());
        QTRY_VERIFY(!form->isMinimized());

        // "Restore Kestrune" does the same.
        form->showMinimized();
        QTRY_VERIFY(!form->isVisible());
        form->RestoreKestrune1->trigger();
        QTRY_VERIFY(form->isVisible());
        QVERIFY(!form->IconVisible());
    }

    // The left button on the real icon, as a user clicks it: nothing happens at the press, the
    // window comes back at the release over the icon, and a release away from the icon is no click.
    void clickOnTheIcon()
    {
        if (!testsupport::haveProgram(QStringLiteral("xdotool")) || !testsupport::haveProgram(QStringLiteral("xprop")))
            QFAIL("xdotool and xprop are needed to click the icon (scripts/install-deps installs every test peer)");
        auto form = makeForm(true, false);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const WId id = form->winId();
        std::unique_ptr<ButtonWatch> watch;

        const auto toTray = [&] {
            form->showMinimized();
            QTRY_VERIFY(form->IconVisible());
            QTRY_VERIFY(!form->isVisible());
            QTRY_VERIFY(!managed(id));
            QTRY_VERIFY(trayIconWindow());
            // Filters run newest first: this one after the program's, which comes with the icon.
            if (!watch)
                watch = std::make_unique<ButtonWatch>();
        };
        const auto pressOnIcon = [&] {
            const int before = watch->presses;
            QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                             QString::number(trayIconWindow()->winId()), QStringLiteral("8"), QStringLiteral("8"),
                             QStringLiteral("mousedown"), QStringLiteral("1")}));
            QTRY_COMPARE(watch->presses, before + 1);
        };
        const auto release = [&] {
            const int before = watch->releases;
            QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
            QTRY_COMPARE(watch->releases, before + 1);
        };

        toTray();
        pressOnIcon();
        if (QTest::currentTestFailed())
            return;
        QCoreApplication::processEvents();
        QVERIFY(!form->isVisible());
        QVERIFY(form->IconVisible());
        release();
        if (QTest::currentTestFailed())
            return;
        // Back as a normal, active window that stays: the window manager holds it as Normal.
        QTRY_VERIFY(form->isVisible());
        QTRY_COMPARE(wmState(id), QByteArray("Normal"));
        QTRY_VERIFY(form->isActiveWindow());
        QCoreApplication::processEvents();
        QVERIFY(form->isVisible() && !form->isMinimized());
        QVERIFY(!form->IconVisible());
        QVERIFY(managed(id));

        // Pressed on the icon, released away from it: no click.
        toTray();
        pressOnIcon();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("200")}));
        release();
        if (QTest::currentTestFailed())
            return;
        QCoreApplication::processEvents();
        QVERIFY(!form->isVisible());
        QVERIFY(form->IconVisible());
        QVERIFY(!managed(id));

        // Still a click after that, and minimising once more goes to the tray again.
        pressOnIcon();
        release();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(wmState(id), QByteArray("Normal"));
        QTRY_VERIFY(form->isVisible() && !form->IconVisible());
        toTray();
    }

    // The window comes back from the tray where it was, the first time as every later time; placed
    // as the program places it, at the screen's centre.
    void restoreKeepsThePlace()
    {
        if (!testsupport::haveProgram(QStringLiteral("xdotool")))
            QFAIL("xdotool is needed to click the icon (scripts/install-deps installs every test peer)");
        auto form = makeForm(true, false);
        CentreOnScreen(form.get());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const auto frame = [&] { return QRect(form->windowHandle()->framePosition(), form->windowHandle()->frameGeometry().size()); };
        QTRY_VERIFY(!form->windowHandle()->frameMargins().isNull());
        QTRY_COMPARE(frame().center(), screen.center());
        const QPoint place = frame().topLeft();

        for (int round = 1; round <= 3; ++round) {
            form->showMinimized();
            QTRY_VERIFY(!form->isVisible());
            QTRY_VERIFY(trayIconWindow());
            if (round == 1) { // the real icon, clicked
                QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                                 QString::number(trayIconWindow()->winId()), QStringLiteral("8"), QStringLiteral("8"),
                                 QStringLiteral("click"), QStringLiteral("1")}));
            } else {
                form->RestoreKestrune1->trigger();
            }
            QTRY_VERIFY(form->isVisible());
            QTRY_COMPARE(wmState(form->winId()), QByteArray("Normal"));
            QTRY_VERIFY(!form->windowHandle()->frameMargins().isNull());
            QTRY_COMPARE(frame().topLeft(), place);
            QVERIFY2(frame().topLeft() == place, qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }

    // The Overlay tab's Help opens the date/time-format window with its frame at the main window's
    // frame left + 50 and the same frame top, also once the window came back from the tray (started
    // minimised there, restored with the tray menu's "Restore Kestrune" row clicked with the
    // mouse), and again when Help is pressed after the window was closed.
    void helpWindowBesideTheMainWindow_data()
    {
        QTest::addColumn<bool>("fromTheTray");
        QTest::newRow("restored from the tray menu") << true;
        QTest::newRow("never minimised") << false;
    }
    void helpWindowBesideTheMainWindow()
    {
        QFETCH(bool, fromTheTray);
        if (!testsupport::haveProgram(QStringLiteral("xdotool")) || !testsupport::haveProgram(QStringLiteral("xprop"))
            || !testsupport::haveProgram(QStringLiteral("xwininfo")))
            QFAIL("xdotool, xprop and xwininfo are needed (scripts/install-deps installs every test peer)");
        auto form = makeForm(true, fromTheTray);
        TForm2 form2;
        CentreOnScreen(form.get());
        form->show();
        if (fromTheTray) {
            QTRY_VERIFY(form->IconVisible());
            QTRY_VERIFY(!form->isVisible());
            QTRY_VERIFY(trayIconWindow());
            QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                             QString::number(trayIconWindow()->winId()), QStringLiteral("8"), QStringLiteral("8"),
                             QStringLiteral("click"), QStringLiteral("3")}));
            QTRY_VERIFY(form->PopupMenu1->windowHandle() && form->PopupMenu1->windowHandle()->isExposed());
            const QPoint row =
                form->PopupMenu1->mapToGlobal(form->PopupMenu1->actionGeometry(form->RestoreKestrune1).center());
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(row.x()), QString::number(row.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
            QTRY_VERIFY(form->isVisible());
            QTRY_VERIFY(!form->IconVisible());
        }
        QTRY_COMPARE(wmState(form->winId()), QByteArray("Normal"));
        const QString mainId = QString::number(form->winId());
        QTRY_VERIFY(testsupport::OuterFrameOf(mainId).isValid());
        form->PageControl1->setCurrentWidget(form->TabSheet3);
        QTRY_VERIFY(form->btnHelp->isVisible());

        for (int press = 1; press <= 2; ++press) {
            QTest::mouseClick(form->btnHelp, Qt::LeftButton);
            QTRY_VERIFY(form2.isVisible());
            const QString helpId = QString::number(form2.winId());
            QRect main, help;
            const bool placed = QTest::qWaitFor([&] {
                main = testsupport::OuterFrameOf(mainId);
                help = testsupport::OuterFrameOf(helpId);
                return help.isValid() && help.topLeft() == main.topLeft() + QPoint(50, 0);
            }, 10000);
            QVERIFY2(placed, qPrintable(QStringLiteral("press %1: main window's frame at %2,%3, help window's at %4,%5")
                                            .arg(press).arg(main.x()).arg(main.y()).arg(help.x()).arg(help.y())));
            QTest::mouseClick(form2.btnClose, Qt::LeftButton);
            QTRY_VERIFY(!form2.isVisible());
        }
    }

    void minimiseWithoutTrayOption()
    {
        auto form = makeForm(false, false);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->showMinimized();
        QTRY_VERIFY(form->isMinimized());
        QVERIFY(form->isVisible());
        QVERIFY(!form->IconVisible());
        // Unchecking after checking leaves the next minimise on the taskbar too.
        form->showNormal();
        form->cbMinimize->setChecked(true);
        form->cbMinimize->setChecked(false);
        form->showMinimized();
        QTRY_VERIFY(form->isMinimized());
        QVERIFY(form->isVisible() && !form->IconVisible());
    }

    void closeFromTrayCancelled()
    {
        auto form = makeForm(true, false);
        form->cbPrompt->setChecked(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->showMinimized();
        QTRY_VERIFY(form->IconVisible());
        QString question;
        testsupport::answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            question = box->text();
            box->escapeButton()->click();
        });
        form->CloseKestrune1->trigger();
        QCOMPARE(question, QStringLiteral("Confirm: close Kestrune?"));
        QVERIFY(form->IconVisible());
        QVERIFY(!form->isVisible());
        form->TrayIconClick();
    }

    void startMinimised_data()
    {
        QTest::addColumn<bool>("minimize");
        QTest::newRow("to the tray") << true;
        QTest::newRow("on the taskbar") << false;
    }

    void startMinimised()
    {
        QFETCH(bool, minimize);
        auto form = makeForm(minimize, true);
        form->show();
        if (minimize) {
            QTRY_VERIFY(form->IconVisible());
            QTRY_VERIFY(!form->isVisible());
        } else {
            QTRY_VERIFY(form->isMinimized());
            QVERIFY(!form->IconVisible());
        }
        QVERIFY(!form->tmrStartMinimized->isActive());
        // Coming back does not minimise again.
        form->TrayIconClick();
        form->showNormal();
        QTRY_VERIFY(form->isVisible() && !form->isMinimized());
        QVERIFY(!form->tmrStartMinimized->isActive());
    }

    // A camera in use: its error box opens while the window is being shown, and the start-minimised
    // timer ticks while it is open. Once it is answered the program still ends in the tray alone.
    void startMinimisedPastAnErrorBox()
    {
        testsupport::TestCamera camera(QStringLiteral("fail"));
        QFile ini(m_folder->ini);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Video]\nSource=0\nMinimize=1\nStartMinimized=1\nPrompt=0\n");
        ini.close();
        auto form = m_folder->start();
        QVERIFY(form->MinimizeToTray && form->cbStartMinimized->isChecked());
        QString message;
        bool tickedUnderTheBox = false;
        testsupport::answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            message = box->text();
            QSignalSpy ticks(form->tmrStartMinimized, &QTimer::timeout);
            tickedUnderTheBox = QTest::qWaitFor([&] { return ticks.count() >= 1; }, 5000);
            // Let what the tick queued run while the box is still open, as a user's reading time does.
            bool flushed = false;
            QMetaObject::invokeMethod(qApp, [&] { flushed = true; }, Qt::QueuedConnection);
            tickedUnderTheBox = QTest::qWaitFor([&] { return flushed; }, 5000) && tickedUnderTheBox;
            box->buttons().first()->click();
        });
        form->show();
        QCOMPARE(message, QStringLiteral("Error connecting to video source. It may be in use."));
        QVERIFY(tickedUnderTheBox);
        QTRY_VERIFY(form->IconVisible());
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(!form->tmrStartMinimized->isActive());
        // The window was on screen once and is now withdrawn: not on the taskbar, not iconified.
        const WId id = form->winId();
        QTRY_VERIFY(!managed(id));
        QVERIFY(!form->windowHandle()->isVisible());
    }
};

QTEST_MAIN(TestX11Tray)
#include "tst_x11_tray.moc"
