// Ctrl+C on both built programs: SIGINT saves the settings and ends the program as SIGTERM does,
// unless the program was started with SIGINT ignored (as a shell starts a background job); then it
// keeps running and still ends on SIGTERM.
#include "platform/ini/ini_file.h"
#include "tests/support/test_support_core.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// A line of /proc/<pid>/status holding a signal mask ("SigCgt", "SigIgn"), as a number.
quint64 signalMask(qint64 pid, const QByteArray &name)
{
    const QByteArray status = testsupport::ReadBytes(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray &line : status.split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().toULongLong(nullptr, 16);
    return 0;
}

constexpr quint64 bit(int signalNumber) { return quint64(1) << (signalNumber - 1); }

// One of the built programs copied into a fresh executable folder and started there in its own
// HOME, directly or through a shell that ignores SIGINT first.
struct ProgramProcess {
    testsupport::TempHome home;
    QTemporaryDir exeDir;
    QString exe, ini;
    QProcess process;

    bool start(const QString &built, const QString &name, const QByteArray &settings, bool interruptIgnored)
    {
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        exe = exeDir.path() + QLatin1Char('/') + name;
        ini = exe + QStringLiteral(".ini");
        if (!QFile::copy(built, exe) || (!settings.isEmpty() && !testsupport::WriteBytes(ini, settings)))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (interruptIgnored)
            process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap '' INT; exec \"$0\""), exe});
        else
            process.start(exe, {});
        return process.waitForStarted();
    }

    // The program itself runs (the shell has made way for it) and catches SIGTERM: its signal
    // handling is in place.
    bool waitForSignalHandling()
    {
        const QString self = QStringLiteral("/proc/%1/exe").arg(process.processId());
        QElapsedTimer clock;
        clock.start();
        while (process.state() == QProcess::Running && clock.elapsed() < 60000) {
            if (QFileInfo(self).symLinkTarget() == exe && (signalMask(process.processId(), "SigCgt") & bit(SIGTERM)))
                return true;
            process.waitForFinished(20);
        }
        return false;
    }

    bool endsNormally()
    {
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    ~ProgramProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

struct Program {
    QString built, name, section, key, expected;
    QByteArray settings;
};

Program recorder()
{
    // Frames is kept, the serial section and the other keys are added by the save.
    return {QStringLiteral(KESTRUNE_BIN), QStringLiteral("Kestrune"), QStringLiteral("ComPort1"),
            QStringLiteral("BaudRate"), QStringLiteral("9600"), "[Video]\nFrames=500\nPrompt=1\n"};
}

Program player()
{
    // No settings file: the save creates it.
    return {QStringLiteral(TOVALINE_BIN), QStringLiteral("Tovaline"), QStringLiteral("Player"),
            QStringLiteral("Frames"), QStringLiteral("100"), QByteArray()};
}

} // namespace

class TestProgramSignals : public QObject {
    Q_OBJECT
private slots:
    void interruptSavesAndEnds_data()
    {
        QTest::addColumn<bool>("isRecorder");
        QTest::newRow("Kestrune") << true;
        QTest::newRow("Tovaline") << false;
    }
    void interruptSavesAndEnds()
    {
        QFETCH(bool, isRecorder);
        const Program p = isRecorder ? recorder() : player();
        ProgramProcess run;
        QVERIFY(run.start(p.built, p.name, p.settings, false));
        QVERIFY(run.waitForSignalHandling());
        ::kill(pid_t(run.process.processId()), SIGINT);
        QVERIFY(run.endsNormally());
        const IniFile ini(run.ini);
        QCOMPARE(ini.readString(p.section, p.key, QString()), p.expected);
        if (isRecorder)
            QCOMPARE(ini.readString(QStringLiteral("Video"), QStringLiteral("Frames"), QString()), QStringLiteral("500"));
    }

    // Started with SIGINT ignored: it stays ignored, so Ctrl+C in the terminal leaves the program
    // running, unsaved; SIGTERM still saves and ends it.
    void interruptIgnoredAtStartStaysIgnored_data()
    {
        QTest::addColumn<bool>("isRecorder");
        QTest::newRow("Kestrune") << true;
        QTest::newRow("Tovaline") << false;
    }
    void interruptIgnoredAtStartStaysIgnored()
    {
        QFETCH(bool, isRecorder);
        const Program p = isRecorder ? recorder() : player();
        ProgramProcess run;
        QVERIFY(run.start(p.built, p.name, p.settings, true));
        QVERIFY(run.waitForSignalHandling());
        const qint64 pid = run.process.processId();
        QVERIFY(signalMask(pid, "SigIgn") & bit(SIGINT));
        QVERIFY(!(signalMask(pid, "SigCgt") & bit(SIGINT)));
        // An ignored signal is dropped when it is sent: nothing of it can reach the program later.
        ::kill(pid_t(pid), SIGINT);
        QCOMPARE(run.process.state(), QProcess::Running);
        QVERIFY(!(signalMask(pid, "ShdPnd") & bit(SIGINT)));
        QCOMPARE(testsupport::ReadBytes(run.ini), p.settings);

        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(run.endsNormally());
        QCOMPARE(IniFile(run.ini).readString(p.section, p.key, QString()), p.expected);
    }
};

QTEST_GUILESS_MAIN(TestProgramSignals)
#include "tst_program_signals.moc"
