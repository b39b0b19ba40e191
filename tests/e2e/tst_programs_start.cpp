// Both programs' main blocks start, show their main window with the secondary windows hidden, and
// close, on the platform the test runs on (offscreen here, a real X display in the x11 variant).
#include "platform/core/app_paths.h"
#include "tests/support/main_block_run.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QTest>

int RecorderMain(int argc, char **argv);
int PlayerMain(int argc, char **argv);

namespace {

int runChild(const QString &program, const QString &exePath)
{
    SetAppExecutablePathForTests(exePath);
    if (program == QLatin1String("recorder"))
        return testsupport::RunMainBlockAndClose(RecorderMain, QStringLiteral("Kestrune"), QStringLiteral("Kestrune"));
    return testsupport::RunMainBlockAndClose(PlayerMain, QStringLiteral("Tovaline"), QStringLiteral("Tovaline"));
}

} // namespace

class TestProgramsStart : public QObject {
    Q_OBJECT

private slots:
    void startShowAndClose_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("hiddenWindows");
        QTest::newRow("Kestrune") << "recorder" << "Kestrune" << QStringList{"Date/Time Formatting"};
        QTest::newRow("Tovaline") << "player" << "Tovaline"
                                  << QStringList{"Tovaline Help", "File Associations", "Set AVI Frames Per Second"};
    }

    void startShowAndClose()
    {
        QFETCH(QString, program);
        QFETCH(QString, title);
        QFETCH(QStringList, hiddenWindows);
        testsupport::TempHome home;
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        QTemporaryDir exeDir;
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), program, exeDir.path() + QLatin1Char('/') + title});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForFinished(60000), "the program did not end");
        const QString out = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("shown ") + title), qPrintable(out));
        for (const QString &w : hiddenWindows)
            QVERIFY2(out.contains(QStringLiteral("window %1 hidden").arg(w)), qPrintable(out));
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QApplication app(argc, argv);
    TestProgramsStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programs_start.moc"
