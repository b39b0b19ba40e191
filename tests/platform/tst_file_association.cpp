// The per-user association in a temporary HOME, checked with the desktop's own tools.
#include "platform/core/error.h"
#include "platform/desktop/file_association.h"
#include "tests/support/test_support_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using namespace desktop;
using testsupport::haveProgram;
using testsupport::runCommand;

namespace {

// An empty array stands for a file that cannot be opened, so absence and contents are checked the
// same way.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders first, so paths under the temporary home can be written directly;
// the executable flag adds the owner's execute bit so a script can be run.
void WriteFile(const QString &path, const QByteArray &data, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

} // namespace

class TestFileAssociation : public QObject {
    Q_OBJECT
private slots:
    void execQuoting_data();
    void execQuoting();
    void percentPathStartsThroughEnv();
    void listValue_data();
    void listValue();
    void registerQueryUnregister();
    void desktopToolsOpenTheMovie_data();
    void desktopToolsOpenTheMovie();
    void unopenableFilePassedOver();
    void failedWriteReportsValueName();
};

// Percent signs are doubled in every row; quotes appear only for blanks, quotes, parentheses,
// backslashes and the other characters listed.
void TestFileAssociation::execQuoting_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("quoted");
    // Quotes only where a reserved character needs them: Debian's xdg-open takes the first word as is.
    QTest::newRow("plain") << "/opt/t/Tovaline" << "/opt/t/Tovaline";
    QTest::newRow("plain percent") << "/100%/T" << "/100%%/T";
    QTest::newRow("blanks") << "/a b/T" << "\"/a b/T\"";
    // A tab is written inside the quotes as the two characters backslash and t.
    QTest::newRow("tab") << "/a\tb" << "\"/a\\tb\"";
    QTest::newRow("single quote") << "/it's" << "\"/it's\"";
    QTest::newRow("parenthesis") << "/x (1)/T" << "\"/x (1)/T\"";
    // Inside the quotes " ` $ \ get a backslash; then the entry's string escape doubles backslashes.
    QTest::newRow("specials") << "/x\"y`$z" << "\"/x\\\\\"y\\\\`\\\\$z\"";
    // One backslash gains a second from the quoting, and the string escape then doubles both, so
    // one becomes four; the C++ literal shows eight.
    QTest::newRow("backslash") << "/a\\b" << "\"/a\\\\\\\\b\"";
    // Both rules apply: the blank brings the quotes and the percent is still doubled.
    QTest::newRow("blank and percent") << "/100 %/T" << "\"/100 %%/T\"";
}

void TestFileAssociation::execQuoting()
{
    QFETCH(QString, arg);
    QFETCH(QString, quoted);
    QCOMPARE(QuoteExecArgument(arg), quoted);
}

void TestFileAssociation::percentPathStartsThroughEnv()
{
    QCOMPARE(ExecProgram("/opt/a b/Tovaline"), QStringLiteral("\"/opt/a b/Tovaline\""));
    // A path that needs no quotes but holds a percent is started through env, with the percent
    // doubled.
    QCOMPARE(ExecProgram("/opt/100%/Tovaline"), QStringLiteral("env /opt/100%%/Tovaline"));
    // With a blank as well, the quoted path follows env, and %f is added for the file.
    const QByteArray entry = DesktopEntryText("/opt/100% sure/Tovaline", {});
    QVERIFY2(entry.contains("\nExec=env \"/opt/100%% sure/Tovaline\" %f\n"), entry.constData());

    // env would read a "=" as a variable: refused before anything is written.
    testsupport::TempHome home;
    const AssociationPaths p = CurrentAssociationPaths();
    // errorOf runs the call and gives back the text of the error it raises; that text must name
    // the refused path.
    const QString error = testsupport::errorOf([&] { RegisterAssociation("/opt/a=100%/Tovaline", {}, p); });
    QVERIFY2(error.contains("/opt/a=100%/Tovaline"), qPrintable(error));
    QVERIFY(!QFileInfo::exists(p.mimePackage));
    QVERIFY(!QFileInfo::exists(p.desktopEntry));
}

// SetListValue edits only the named section. A key is replaced where it stands, and a new key goes
// after the section's last entry and before its blank line. A missing section is appended after a
// blank line, and comments and other sections are left as they are.
void TestFileAssociation::listValue_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray set = "video/x-mjpeg=BrisdanePlayer.desktop";
    QTest::newRow("no file") << QByteArray() << "[Default Applications]\n" + set + "\n";
    QTest::newRow("other section kept")
        << QByteArray("[Added Associations]\ntext/plain=a.desktop;\n")
        << "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n" + set + "\n";
    QTest::newRow("key replaced in place")
        << QByteArray("[Default Applications]\nimage/png=b.desktop\nvideo/x-mjpeg=vlc.desktop\n# note\n")
        << "[Default Applications]\nimage/png=b.desktop\n" + set + "\n# note\n";
    QTest::newRow("key added at section end")
        << QByteArray("[Default Applications]\nimage/png=b.desktop\n\n[Removed Associations]\nx/y=z\n")
        << "[Default Applications]\nimage/png=b.desktop\n" + set + "\n\n[Removed Associations]\nx/y=z\n";
    QTest::newRow("same key in another section untouched")
        << QByteArray("[Added Associations]\nvideo/x-mjpeg=vlc.desktop;\n")
        << "[Added Associations]\nvideo/x-mjpeg=vlc.desktop;\n\n[Default Applications]\n" + set + "\n";
}

void TestFileAssociation::listValue()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QCOMPARE(SetListValue(before, "Default Applications", "video/x-mjpeg", "BrisdanePlayer.desktop"), after);
}

void TestFileAssociation::registerQueryUnregister()
{
    testsupport::TempHome home;
    const AssociationPaths p = CurrentAssociationPaths();
    // The entry lives in the applications folder of the temporary data home.
    QVERIFY(p.desktopEntry.startsWith(home.dataHome() + "/applications/"));
    QVERIFY(!AssociationIsSet(p));
    // These lines of another section must survive registration, as checked below.
    WriteFile(p.mimeApps, "[Added Associations]\ntext/plain=gedit.desktop;\n");

    // Returns true here and false below, where a second registration changes nothing.
    QVERIFY(RegisterAssociation("/opt/tova/Tovaline", "PNG-bytes", p));
    QVERIFY(AssociationIsSet(p));
    // The icon bytes are stored unchanged.
    QCOMPARE(ReadAll(p.icon), QByteArray("PNG-bytes"));
    const QByteArray entry = ReadAll(p.desktopEntry);
    QVERIFY(entry.contains("\nExec=/opt/tova/Tovaline %f\n"));
    QVERIFY(entry.contains("\nGenericName=MJPEG Video\n"));
    QVERIFY(entry.contains("\nIcon=" + p.icon.toUtf8() + "\n"));
    QVERIFY(entry.contains("\nMimeType=video/x-mjpeg;\n"));
    QVERIFY(ReadAll(p.mimeApps).startsWith("[Added Associations]\ntext/plain=gedit.desktop;\n"));

    { // desktop-file-utils
        QByteArray out;
        // The validator must exit with 0 and report no errors.
        QCOMPARE(runCommand("desktop-file-validate", {p.desktopEntry}, &out), 0);
        QVERIFY2(!out.contains("error"), out.constData());
    }
    { // shared-mime-info
        // Builds globs2 from the package; both the .mjpeg and the .mjpg pattern must appear.
        QCOMPARE(runCommand("update-mime-database", {p.mimeDir}), 0);
        const QByteArray globs = ReadAll(p.mimeDir + "/globs2");
        QVERIFY2(globs.contains("video/x-mjpeg:*.mjpeg") && globs.contains("video/x-mjpeg:*.mjpg"), globs.constData());
    }
    { // xdg-utils
        const QString movie = home.path() + "/clip one.mjpeg";
        WriteFile(movie, "\xFF\xD8\xFF\xD9");
        QByteArray out;
        // The file type is found through the newly built patterns.
        QCOMPARE(runCommand("xdg-mime", {"query", "filetype", movie}, &out), 0);
        QCOMPARE(out.trimmed(), QByteArray("video/x-mjpeg"));
        // The default application is read from the list file.
        QCOMPARE(runCommand("xdg-mime", {"query", "default", "video/x-mjpeg"}, &out), 0);
        QCOMPARE(out.trimmed(), QByteArray("BrisdanePlayer.desktop"));
    }

    // Registering again changes nothing, even from another executable.
    const QByteArray list = ReadAll(p.mimeApps);
    QVERIFY(!RegisterAssociation("/elsewhere/Tovaline", {}, p));
    QCOMPARE(ReadAll(p.desktopEntry), entry);
    QCOMPARE(ReadAll(p.mimeApps), list);

    // Another program takes the package over: unregistering still removes it whole; the list stays.
    WriteFile(p.mimePackage, "<mime-info><mime-type type=\"video/other\"/></mime-info>\n");
    // The package is removed even though its contents are no longer what was written, while the
    // list file keeps its entries.
    QVERIFY(UnregisterAssociation(p));
    QVERIFY(!QFileInfo::exists(p.mimePackage));
    QVERIFY(!QFileInfo::exists(p.desktopEntry));
    QVERIFY(!QFileInfo::exists(p.icon));
    QCOMPARE(ReadAll(p.mimeApps), list);

    // Unregistering without the entry leaves a package alone.
    WriteFile(p.mimePackage, "kept");
    // Returns false and leaves the package when the desktop entry is missing.
    QVERIFY(!UnregisterAssociation(p));
    QCOMPARE(ReadAll(p.mimePackage), QByteArray("kept"));
}

void TestFileAssociation::desktopToolsOpenTheMovie_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("folder");
    // Debian's xdg-open without a desktop environment splits the Exec line at blanks itself, so it
    // can start only a path without them; GLib (gio) follows the quoting rules.
    QTest::newRow("xdg-open generic, plain") << "xdg-open" << "bin";
    QTest::newRow("gio, plain") << "gio" << "bin";
    QTest::newRow("gio, blanks and $") << "gio" << "Program Files $x";
    QTest::newRow("gio, percent") << "gio" << "100% sure";
}

void TestFileAssociation::desktopToolsOpenTheMovie()
{
    QFETCH(QString, opener);
    QFETCH(QString, folder);
    // Missing tools fail the row instead of skipping it.
    if (!haveProgram(opener) || !haveProgram("update-mime-database"))
        QFAIL("the desktop tools are not installed (scripts/install-deps installs every test peer)");
    testsupport::TempHome home;
    const AssociationPaths p = CurrentAssociationPaths();
    // A stand-in player that records its arguments.
    const QString exe = home.path() + '/' + folder + "/Tovaline";
    const QString record = home.path() + "/args.txt";
    // The script writes the argument count and each argument to a side file and then renames it,
    // so the test never reads a half-written record.
    WriteFile(exe, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.toUtf8() + ".tmp'\nmv '" +
                       record.toUtf8() + ".tmp' '" + record.toUtf8() + "'\n",
              true);
    QVERIFY(RegisterAssociation(exe, {}, p));
    QByteArray out;
    { // desktop-file-utils
        QCOMPARE(runCommand("desktop-file-validate", {p.desktopEntry}, &out), 0);
        QVERIFY2(!out.contains("error"), out.constData());
    }
    // Refreshes the MIME database so the movie's extension resolves to the new type.
    QCOMPARE(runCommand("update-mime-database", {p.mimeDir}), 0);
    // Blanks in both the folder and the name: the movie must still arrive as one argument.
    const QString movie = home.path() + "/my movies/day one.mjpeg";
    WriteFile(movie, "\xFF\xD8\xFF\xD9");

    QProcess open;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No desktop environment: xdg-open takes its generic way, which needs a display to be named.
    for (const char *v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                          "XDG_SESSION_DESKTOP", "BROWSER"})
        env.remove(v);
    // A display name is added only when none is set.
    if (!env.contains("DISPLAY"))
        env.insert("DISPLAY", ":0");
    open.setProcessEnvironment(env);
    // The merged output goes into the failure message below.
    open.setProcessChannelMode(QProcess::MergedChannels);
    open.start(opener, opener == "gio" ? QStringList{"open", movie} : QStringList{movie});
    QVERIFY(open.waitForFinished(60000));
    QVERIFY2(open.exitCode() == 0, open.readAll().constData());
    // The opener may return before the player has run, so the record is polled for up to 20
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 20000);
    // Exactly one argument is expected, the movie's full path.
    QCOMPARE(ReadAll(record), "1\n" + movie.toUtf8() + "\n");
}

void TestFileAssociation::unopenableFilePassedOver()
{
    testsupport::TempHome home;
    const AssociationPaths p = CurrentAssociationPaths();
    // A plain file where the MIME folder should be: the package cannot be created; the rest is written.
    WriteFile(p.mimeDir, "not a folder");
    // Registration still succeeds when the package cannot be created; the entry and the list are
    // written.
    QVERIFY(RegisterAssociation("/opt/tova/Tovaline", {}, p));
    QVERIFY(!QFileInfo(p.mimePackage).exists());
    QVERIFY(AssociationIsSet(p));
    QVERIFY(ReadAll(p.mimeApps).contains("video/x-mjpeg=BrisdanePlayer.desktop"));
}

void TestFileAssociation::failedWriteReportsValueName()
{
    testsupport::TempHome home;
    const AssociationPaths p = CurrentAssociationPaths();
    // Files open, but no byte can be written to them.
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    // A soft limit of 0 bytes still lets files be created and opened, but not written.
    tiny.rlim_cur = 0;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    QString text;
    // The failure arrives as a PlatformError, whose text is kept for the compare.
    try {
        RegisterAssociation("/opt/tova/Tovaline", {}, p);
    } catch (const PlatformError &e) {
        text = e.text();
    }
    // The limit and the handler are restored before any check, since a failing check returns at
    // once and would leave them in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(text, QStringLiteral("Failed to set data for ''"));
    // The writes after the failure are skipped.
    QVERIFY(!AssociationIsSet(p));
    // The list file was never created.
    QVERIFY(!QFileInfo::exists(p.mimeApps));
}

// No widgets are shown, so a core application is enough.
QTEST_GUILESS_MAIN(TestFileAssociation)
#include "tst_file_association.moc"
