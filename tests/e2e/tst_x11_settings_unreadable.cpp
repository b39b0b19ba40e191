// A settings file that is there but cannot be read at start-up (the first read of it fails): either
// program says so in its error box with the file's path and the reason, runs with the defaults, and
// leaves the file byte for byte as it was, at the close, at a termination signal and after the
// recorder's port settings dialog. Through the windows, and through the built programs under a real
// X display with the fault seam preloaded.
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "tests/player/player_fixture.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/fault_seam.h"
#include "tests/support/test_camera.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <csignal>

namespace {

const QString kReason = QStringLiteral("Input/output error");

QString unreadableText(const QString &path) { return QStringLiteral("Cannot read file \"%1\". %2.").arg(path, kReason); }

// The first read of the file fails with EIO while it lives.
struct FirstReadFails {
    explicit FirstReadFails(const QString &path)
    {
        const QByteArray exact = "=" + QFile::encodeName(path);
        fault_seam_arm("read", exact.constData(), 1, 1, EIO, -1);
    }
    ~FirstReadFails() { fault_seam_disarm(); }
    long faults() const { return fault_seam_faults(); }
};

// Message boxes answered with their default button (the confirmation's "&Yes"), dialogs rejected.
bool answerDefault(QWidget *modal)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    if (box && box->defaultButton())
        QTimer::singleShot(0, box->defaultButton(), &QAbstractButton::click);
    else
        testsupport::ModalWatch::answerUsually(modal);
    return true;
}

QString xdotool(const QStringList &args)
{
    QByteArray out;
    testsupport::runCommand(QStringLiteral("xdotool"), args, &out, 10000);
    return QString::fromLocal8Bit(out).trimmed();
}

QStringList windowsOf(qint64 pid)
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool isDialog(const QString &id)
{
    QByteArray out;
    testsupport::runCommand(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")},
                            &out, 10000);
    return out.contains("_NET_WM_WINDOW_TYPE_DIALOG");
}

} // namespace

class TestSettingsUnreadable : public QObject {
    Q_OBJECT

private slots:
    void recorderWindow()
    {
        recordertest::RecorderFolder f;
        const QByteArray before = "; mine\n[ComPort1]\nPort=COM3\nBaudRate=19200\n[Video]\nSource=0\nFrames=250\n"
                                  "Quality=80\nPrompt=1\n";
        QVERIFY(recordertest::WriteBytes(f.ini, before));
        testsupport::ModalWatch watch(answerDefault);
        std::unique_ptr<kestrune::TForm1> w;
        {
            FirstReadFails fault(f.ini);
            w = f.start();
            QCOMPARE(fault.faults(), 1L);
        }
        QCOMPARE(watch.texts, QStringList{unreadableText(f.ini)});

        // The defaults, the serial labels and the port's own settings included.
        QCOMPARE(w->spFrames->value(), 1000);
        QCOMPARE(w->spQuality->value(), 50);
        QCOMPARE(w->cbComboBox1->currentIndex(), -1);
        QCOMPARE(w->Label33->text(), QStringLiteral("COM"));
        QCOMPARE(w->Label34->text(), QStringLiteral("9600 Bd"));
        QVERIFY(w->cbPrompt->isChecked());

        // The port settings dialog (cancelled here; its close writes the port's section otherwise),
        // then the close, confirmed.
        w->show();
        w->btnSetPort->click();
        QTRY_COMPARE(watch.answered, 2);
        QCOMPARE(recordertest::ReadBytes(f.ini), before);
        QVERIFY(w->close());
        QCOMPARE(watch.texts.size(), 2); // the box, the confirmation
        QCOMPARE(watch.texts.last(), QStringLiteral("Confirm: close Kestrune?"));
        w.reset();
        QCOMPARE(recordertest::ReadBytes(f.ini), before);

        // Read again at the next start, the file gives the user's settings.
        testsupport::ModalWatch none;
        w = f.start();
        QCOMPARE(w->spFrames->value(), 250);
        QCOMPARE(w->Label33->text(), QStringLiteral("COM3"));
        QVERIFY(none.texts.isEmpty());
    }

    void playerWindow()
    {
        PlayerFixture f({QStringLiteral("Tovaline")}, false);
        const QByteArray before = "[Player]\r\nFrames=250\r\nBeep=1\r\nFPS=12\r\n; mine\r\n";
        QVERIFY(testsupport::WriteBytes(f.iniPath(), before));
        testsupport::ModalWatch watch;
        {
            FirstReadFails fault(f.iniPath());
            f.createWindows();
            QCOMPARE(fault.faults(), 1L);
        }
        QCOMPARE(watch.texts, QStringList{unreadableText(f.iniPath())});
        QCOMPARE(f.form->spFrames->value(), 100);
        QVERIFY(!f.form->mnuBeep->isChecked());
        QVERIFY(f.form->mnuVidOpts->isChecked());
        QCOMPARE(f.form->AviFramesPerSecond, 1);
        f.form->show();
        QVERIFY(f.form->close());
        f.form->SaveAtShutdown();
        QCOMPARE(testsupport::ReadBytes(f.iniPath()), before);
    }

    // The built program, its first read of the file failing: the box opens during start-up; after
    // a termination signal, or once the box is answered and the window closed (the confirmation
    // answered too), the program ends and the file is as it was.
    void realProgram_data()
    {
        QTest::addColumn<bool>("recorder");
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("Kestrune, SIGTERM") << true << true;
        QTest::newRow("Kestrune, closed") << true << false;
        QTest::newRow("Tovaline, SIGTERM") << false << true;
        QTest::newRow("Tovaline, closed") << false << false;
    }
    void realProgram()
    {
        QFETCH(bool, recorder);
        QFETCH(bool, bySignal);
        for (const char *tool : {"xdotool", "xprop", "wmctrl"})
            if (!testsupport::haveProgram(QLatin1String(tool)))
                QFAIL("xdotool, xprop and wmctrl are needed (scripts/install-deps installs every test peer)");
        testsupport::TempHome home;
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        QTemporaryDir exeDir;
        const QString title = recorder ? QStringLiteral("Kestrune") : QStringLiteral("Tovaline");
        const QString exe = QDir(exeDir.path()).canonicalPath() + QLatin1Char('/') + title;
        const QString ini = exe + QStringLiteral(".ini");
        QVERIFY(QFile::copy(recorder ? QStringLiteral(KESTRUNE_BIN) : QStringLiteral(TOVALINE_BIN), exe));
        QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
        const QByteArray before = recorder ? "[Video]\nSource=0\nFrames=250\nPrompt=0\n" : "[Player]\nFrames=250\n";
        QVERIFY(testsupport::WriteBytes(ini, before));

        testsupport::TestCamera cam(QStringLiteral("640x480"));
        QProcessEnvironment env = cam.processEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULT_SEAM_LIB));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0:detect_leaks=0"));
        env.insert(QStringLiteral("FAULT_PATH"), QStringLiteral("=") + ini);
        env.insert(QStringLiteral("FAULT_CALLS"), QStringLiteral("read"));
        env.insert(QStringLiteral("FAULT_NTH"), QStringLiteral("1"));
        env.insert(QStringLiteral("FAULT_ERRNO"), QStringLiteral("EIO"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(exe, {});
        QVERIFY(p.waitForStarted());

        // The first window it shows is the box, before the main window.
        QString first;
        QVERIFY(QTest::qWaitFor([&] {
            if (p.state() != QProcess::Running)
                return true;
            const QStringList shown = windowsOf(p.processId());
            first = shown.value(0);
            return !first.isEmpty();
        }, 60000));
        QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
        QVERIFY2(isDialog(first), "the main window opened without a box");
        QCOMPARE(xdotool({QStringLiteral("getwindowname"), first}), title);

        if (bySignal) {
            ::kill(pid_t(p.processId()), SIGTERM);
        } else {
            // Every dialog answered with its default button, the main window closed.
            QElapsedTimer clock;
            clock.start();
            while (p.state() == QProcess::Running && clock.elapsed() < 60000) {
                for (const QString &id : windowsOf(p.processId())) {
                    if (isDialog(id)) {
                        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
                        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                    } else if (xdotool({QStringLiteral("getwindowname"), id}) == title) {
                        testsupport::runCommand(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), id});
                    }
                }
                p.waitForFinished(300);
            }
        }
        QVERIFY2(p.state() == QProcess::NotRunning || p.waitForFinished(30000), "the program did not end");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(testsupport::ReadBytes(ini), before);
    }
};

QTEST_MAIN(TestSettingsUnreadable)
#include "tst_x11_settings_unreadable.moc"
