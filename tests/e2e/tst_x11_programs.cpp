// Under a real X display with a window manager: both executables start, map their main window
// and end when it is closed through the window manager. With --screenshots DIR the program
// instead saves a picture of every tab and window (tests/screenshots.sh).
#include "player/window/form1.h"
#include "player/window/form2.h"
#include "player/window/form3.h"
#include "player/window/form4.h"
#include "platform/core/app_paths.h"
#include "recorder/window/form1.h"
#include "recorder/window/form2.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

using namespace kestrune;
using namespace tovaline;

namespace {

QString xdotool(const QStringList &args)
{
    QByteArray out;
    testsupport::runCommand(QStringLiteral("xdotool"), args, &out, 10000);
    return QString::fromLocal8Bit(out).trimmed();
}

QStringList windowsOf(qint64 pid, const QString &name = QStringLiteral("."))
{
    const QString out = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(pid), QStringLiteral("--name"), name});
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Saves the part of the screen that the window covers, frame included.
void shoot(QWidget *w, const QString &dir, const QString &name)
{
    w->raise();
    w->activateWindow();
    // The window manager has framed and activated it, and the picture is painted, before the grab.
    (void)QTest::qWaitForWindowActive(w);
    (void)QTest::qWaitFor([w] { return w->frameGeometry() != w->geometry(); }, 5000);
    w->repaint();
    const QRect r = w->frameGeometry();
    QPixmap pm = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    pm.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    std::printf("%s\n", qPrintable(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

int takeScreenshots(const QString &dir)
{
    QDir().mkpath(dir);
    // First-run questions and other modal windows are taken, then answered with their default button.
    int n = 0;
    testsupport::ModalWatch modals(testsupport::ModalWatch::Answer([&dir, &n](QWidget *w) {
        if (auto *fd = qobject_cast<QFileDialog *>(w)) {
            shoot(w, dir, QStringLiteral("dialog-") + fd->objectName().toLower());
            fd->reject();
            return true;
        }
        shoot(w, dir, QStringLiteral("modal-%1").arg(++n));
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->defaultButton())
            box->defaultButton()->click();
        else if (auto *d = qobject_cast<QDialog *>(w)) {
            for (QPushButton *p : d->findChildren<QPushButton *>())
                if (p->isDefault()) {
                    p->click();
                    return true;
                }
            d->done(0);
        } else
            w->close();
        return true;
    }));
    testsupport::TempHome home;
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QTemporaryDir exeDir;
    SetAppExecutablePathForTests(exeDir.path() + QStringLiteral("/Kestrune"));
    {
        kestrune::TForm1 form;
        kestrune::TForm2 form2;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        const QStringList names = {"video", "record", "overlay", "webserver", "system"};
        for (int i = 0; i < form.PageControl1->count(); ++i) {
            form.PageControl1->setCurrentIndex(i);
            shoot(&form, dir, QStringLiteral("kestrune-%1-%2").arg(i + 1).arg(names.value(i)));
        }
        form2.move(form.frameGeometry().topLeft() + QPoint(50, 0));
        form2.show();
        (void)QTest::qWaitForWindowExposed(&form2);
        shoot(&form2, dir, QStringLiteral("kestrune-form2-datetime"));
        form2.hide();
        form.hide();
    }
    SetAppExecutablePathForTests(exeDir.path() + QStringLiteral("/Tovaline"));
    {
        tovaline::TForm1 form;
        tovaline::TForm2 form2(&form);
        tovaline::TForm3 form3(&form);
        tovaline::TForm4 form4(&form);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        shoot(&form, dir, QStringLiteral("tovaline-main"));
        // The Open dialog over a folder with a movie of some size, for its columns.
        {
            QFile movie(exeDir.path() + QStringLiteral("/2026-12-15 Tuesday.mjpeg"));
            if (movie.open(QIODevice::WriteOnly))
                movie.resize(28 * 1024 * 1024 + 123456);
            const QString cwd = QDir::currentPath();
            QDir::setCurrent(exeDir.path());
            form.btnOpenClick();
            QDir::setCurrent(cwd);
        }
        form.resize(form.width() + 200, form.height() + 150);
        shoot(&form, dir, QStringLiteral("tovaline-main-larger"));
        for (QDialog *d : std::initializer_list<QDialog *>{&form2, &form3, &form4}) {
            d->show();
            (void)QTest::qWaitForWindowExposed(d);
            shoot(d, dir, QStringLiteral("tovaline-") + d->objectName().toLower());
            d->hide();
        }
        form.hide();
    }
    SetAppExecutablePathForTests(QString());
    return 0;
}

} // namespace

class TestX11Programs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!testsupport::haveProgram(QStringLiteral("xdotool")) || !testsupport::haveProgram(QStringLiteral("wmctrl")))
            QFAIL("xdotool and wmctrl are needed (scripts/install-deps installs every test peer)");
    }

    void startMapAndClose_data()
    {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("title");
        QTest::newRow("Kestrune") << QStringLiteral(KESTRUNE_BIN) << "Kestrune";
        QTest::newRow("Tovaline") << QStringLiteral(TOVALINE_BIN) << "Tovaline";
    }

    void startMapAndClose()
    {
        QFETCH(QString, binary);
        QFETCH(QString, title);
        testsupport::TempHome home;
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        QTemporaryDir exeDir;
        const QString exe = exeDir.path() + QLatin1Char('/') + title;
        QVERIFY(QFile::copy(binary, exe));
        QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);

        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(exe, {});
        QVERIFY(program.waitForStarted());

        // The main window: the largest window with the program's title (a message box has it too).
        const QString mainName = QLatin1Char('^') + title + QLatin1Char('$');
        QString mainId, geometry;
        (void)QTest::qWaitFor([&] {
            if (program.state() != QProcess::Running)
                return true;
            int bestArea = 0;
            for (const QString &id : windowsOf(program.processId(), mainName)) {
                const QString g = xdotool({QStringLiteral("getwindowgeometry"), id});
                const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(g);
                if (m.hasMatch() && m.captured(1).toInt() * m.captured(2).toInt() > bestArea
                    && m.captured(1).toInt() >= 470) {
                    bestArea = m.captured(1).toInt() * m.captured(2).toInt();
                    mainId = id;
                    geometry = g;
                }
            }
            return !mainId.isEmpty();
        }, 30000);
        QVERIFY2(!mainId.isEmpty(), "the main window did not map");
        if (title == QLatin1String("Tovaline")) {
            QVERIFY2(geometry.contains(QStringLiteral("Geometry: 476x")), qPrintable(geometry));
            // The whole window, frame included, at the screen's centre.
            const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
            QRect frame;
            (void)QTest::qWaitFor([&] {
                frame = testsupport::OuterFrameOf(mainId);
                return qAbs(frame.center().x() - centre.x()) <= 1 && qAbs(frame.center().y() - centre.y()) <= 1;
            }, 10000);
            QVERIFY2(qAbs(frame.center().x() - centre.x()) <= 1 && qAbs(frame.center().y() - centre.y()) <= 1,
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                    .arg(frame.width()).arg(frame.height())));
        }

        // Answer whatever asks (a first-run question, the close confirmation) with its default
        // button; while nothing asks, close the main window through the window manager.
        QStringList answered;
        QElapsedTimer clock;
        clock.start();
        while (program.state() == QProcess::Running && clock.elapsed() < 30000) {
            QStringList others = windowsOf(program.processId());
            const bool mainShown = others.removeAll(mainId) > 0;
            for (const QString &id : others) {
                answered << xdotool({QStringLiteral("getwindowname"), id});
                // The key goes to the window once the window manager has made it the active one.
                xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            }
            if (others.isEmpty() && mainShown)
                testsupport::runCommand(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), mainId});
            program.waitForFinished(700);
        }
        qInfo("answered: %s", qPrintable(answered.join(QStringLiteral(", "))));
        if (program.state() == QProcess::Running) {
            program.kill();
            program.waitForFinished();
            QFAIL("the program did not end after its window was closed");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--screenshots") == 0)
        return takeScreenshots(QString::fromLocal8Bit(argv[2]));
    TestX11Programs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11_programs.moc"
