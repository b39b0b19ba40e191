// The recorder's launchers on an X display, with real clicks and keys (xdotool): HELP shows the
// help file in the desktop's CHM viewer, and after Browse with a typed path and Return the next
// click on PLAYER acts.
#include "tests/recorder/recorder_fixture.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <csignal>

using namespace recordertest;

namespace {

QString run(const QStringList &args)
{
    QByteArray out;
    testsupport::runCommand(args.first(), args.mid(1), &out, 20000);
    return QString::fromLocal8Bit(out).trimmed();
}

void click(QWidget *w)
{
    const QPoint p = w->mapToGlobal(w->rect().center());
    run({"xdotool", "mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
    run({"xdotool", "click", "1"});
}

QByteArray commandLineOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestX11Launchers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!testsupport::haveProgram("xdotool"))
            QFAIL("xdotool is needed (scripts/install-deps installs every test peer)");
    }

    void helpOpensInTheChmViewer()
    {
        // scripts/install-deps installs a viewer that registers itself for the type.
        const QString handler = run({"xdg-mime", "query", "default", "application/vnd.ms-htmlhelp"});
        QVERIFY2(!handler.isEmpty(), "no handler for application/vnd.ms-htmlhelp");

        RecorderFolder f;
        auto form = f.start();
        const QString help = f.exeDir + "/KESTRUNE.CHM";
        QVERIFY(QFileInfo(help).isFile());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        click(form->btmMainHelp);

        // A window of a process that has the help file on its command line.
        qint64 viewer = 0;
        (void)QTest::qWaitFor([&] {
            for (const QString &id : run({"xdotool", "search", "--onlyvisible", "--name", "."}).split('\n')) {
                const qint64 pid = run({"xdotool", "getwindowpid", id}).toLongLong();
                if (pid > 0 && pid != QCoreApplication::applicationPid() && commandLineOf(pid).contains(help.toLocal8Bit()))
                    viewer = pid;
            }
            return viewer != 0;
        }, 60000);
        QVERIFY2(viewer, "no viewer window showed the help file");
        QVERIFY2(commandLineOf(viewer).contains(handler.section('.', 0, 0).toLocal8Bit()), commandLineOf(viewer).constData());
        ::kill(pid_t(viewer), SIGTERM);
    }

    void typedPlayerPathThenOneClick()
    {
        RecorderFolder f;
        auto form = f.start();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        for (int i = 0; i < form->PageControl1->count(); ++i)
            if (form->PageControl1->widget(i)->isAncestorOf(form->btnBrowsePlayer))
                form->PageControl1->setCurrentIndex(i);
        QVERIFY(form->btnBrowsePlayer->isVisible());

        // A stand-in player in a folder with a blank, which ends at once.
        const QString other = f.exeDir + "/Other Player";
        QVERIFY(WriteBytes(other, "#!/bin/sh\nexit 0\n"));
        QFile::setPermissions(other, QFile::permissions(other) | QFile::ExeOwner);
        QPointer<QFileDialog> dialog;
        testsupport::answerNextModal([&](QWidget *dlg) {
            dialog = qobject_cast<QFileDialog *>(dlg);
            QVERIFY(dialog);
            dialog->findChild<QLineEdit *>("fileNameEdit")->setFocus();
            dialog->activateWindow();
            run({"xdotool", "type", "--delay", "15", other});
            run({"xdotool", "key", "Return"});
        });
        click(form->btnBrowsePlayer);
        QTRY_COMPARE(form->edPlayer->text(), other);
        QTRY_VERIFY(!dialog);
        QVERIFY(form->btnPlayer->isEnabled());

        // The next real click on PLAYER reaches the button at once.
        QSignalSpy clicks(form->btnPlayer, &QToolButton::clicked);
        click(form->btnPlayer);
        QTRY_COMPARE(clicks.size(), 1);
    }
};

QTEST_MAIN(TestX11Launchers)
#include "tst_x11_launchers.moc"
