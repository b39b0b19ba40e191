#include "recorder/window/form1.h"

#include "recorder/window/embedded_files.h"
#include "recorder/logic/movie_file.h"
#include "platform/core/app_paths.h"
#include "platform/core/error.h"
#include "platform/core/path_text.h"
#include "platform/core/swallowed.h"
#include "platform/widgets/error_box.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/password_edit.h"
#include "platform/widgets/clamp_spin_box.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

const QString kVersionText = QStringLiteral("Kestrune. Version 1.3 - Jan 09 2017");

// No step of start-up is skipped because an earlier one failed: each shows its own error.
template <class Fn>
void runStep(QWidget *window, Fn &&step)
{
    GuardedCall(std::forward<Fn>(step), window);
}

} // namespace

void TForm1::WriteEmbeddedFile(const QString &path, QByteArrayView contents, bool executable)
{
    // The program of a running player ("Text file busy") is left exactly as it is. Any other file is
    // written whole beside its place and renamed over it, so a failed write (a full disk, a size
    // limit) leaves the old file whole and no temporary behind.
    const QByteArray native = QFile::encodeName(path);
    int error = 0;
    const int busy = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
    if (busy >= 0)
        ::close(busy);
    else if (errno == ETXTBSY)
        error = ETXTBSY;
    if (!error)
        error = ReplaceFileSynced(path, contents, executable ? 0755 : 0644, true);
    if (error)
        ShowErrorBox(QStringLiteral("Cannot create file \"%1\". %2.").arg(path, SystemErrorText(error)), this);
}

void TForm1::FormCreate()
{
    // 1. Panel2 and Panel4 draw double-buffered: every Qt widget does.
    // 2. Version text; the Video tab.
    Label28->setText(kVersionText);
    PageControl1->setCurrentWidget(TabSheet1);

    // 3 and 4. Section Video, the serial labels, then the port's own section ComPort1.
    runStep(this, [this] { ReadSettings(); });

    // 5. Renderer probe.
    runStep(this, [this] { ProbeRenderer(); });

    // 6. Device list, then the stored source (a position past the end selects nothing).
    runStep(this, [this] { CreateDeviceList(SourceFromSettings); });

    // 7. The data folder.
    DataFolder = GetDocumentsFolder() + QStringLiteral("/Kestrune");

    // 8. Default folders for the boxes that name no existing folder.
    runStep(this, [this] {
        const struct {
            QLineEdit *box;
            const char *sub;
        } folders[] = {{edMovies, "Video"}, {edSnapshots, "Snapshots"}, {edRoot, "Web"}};
        for (const auto &f : folders) {
            if (QFileInfo(f.box->text()).isDir())
                continue;
            const QString sub = QString::fromLatin1(f.sub);
            if (!QFileInfo(DataFolder).isDir())
                QDir().mkdir(DataFolder);
            QDir().mkdir(DataFolder + u'/' + sub);
            f.box->setText(DataFolder + u'/' + sub + u'/');
        }
    });

    // Temporaries that a kill left behind in the folders the recorder writes.
    runStep(this, [this] {
        const QString exeDir = AppExecutableDir();
        for (const QString &folder : {edMovies->text(), edSnapshots->text(), edRoot->text(), exeDir,
                                      exeDir + QStringLiteral("/Tovaline")})
            RemoveLeftTemporaries(folder);
    });

    // 9. The sample page in the web root, only when missing.
    runStep(this, [this] { WriteSamplePageIfMissing(); });

    // 10. The player program beside the executable, written at every start.
    runStep(this, [this] {
        const QString exeDir = AppExecutableDir();
        const QString playerDir = exeDir + QStringLiteral("/Tovaline");
        if (!QFileInfo(playerDir).isDir())
            QDir().mkdir(playerDir);
        const QString player = playerDir + QStringLiteral("/Tovaline");
        edPlayer->setText(player);
        WriteEmbeddedFile(player, EmbeddedPlayer(), true);
        QDir::setCurrent(exeDir);
    });

    // 11. The help file, written at every start.
    runStep(this, [this] { WriteEmbeddedFile(AppExecutableDir() + QStringLiteral("/KESTRUNE.CHM"), EmbeddedHelp(), false); });

    // 12. Password mask.
    edPassword->setPasswordChar(cbShow->isChecked() ? QChar() : QLatin1Char('+'));

    // 13. Folder and player buttons.
    btnFolder->setEnabled(QFileInfo(edMovies->text()).isDir());
    btnPlayer->setEnabled(QFileInfo(edPlayer->text()).isFile());

    // 14. The content-type table and the connection limit belong to the web server, which sets them
    //     up with the window.

    // 15. Tray switch, maintenance timer, frame interval.
    MinimizeToTray = cbMinimize->isChecked();
    if (cbDelete->isChecked())
        tmrOneMinute->start();
    else
        tmrOneMinute->stop();
    tmrFrames->setInterval(spFrames->value());

    // 16. The rate label; an error leaves it as it was.
    try {
        spFramesChange();
    } catch (...) {
        LogSwallowed("FormCreate: spFramesChange");
    }

    // 17 and 18. The serial port when remote switching is on (a failure is silent), its indicators.
    try {
        OpenComPort1AtStart();
    } catch (...) {
        LogSwallowed("FormCreate: the serial port");
    }
    runStep(this, [this] { UpdateComPortIndicators(); });
    btnOpenPort->setEnabled(cbEnableRemote->isChecked());

    // 19. Recording controls.
    runStep(this, [this] { ApplyRecordingControlsRule(); });
    SetPathBoxesEnabled(!btnRecord->isChecked());

    // 20. The web settings copy, then the server when it starts automatically.
    runStep(this, [this] { PublishWebSettings(); });
    if (cbServer->isChecked())
        runStep(this, [this] { FormActivate(); });
}

void TForm1::FormShow()
{
    if (cbStartMinimized->isChecked() && !FirstShowDone)
        tmrStartMinimized->start();
    else
        tmrStartMinimized->stop();
    FirstShowDone = true;
    cbComboBox1CloseUp();
}

QPoint TForm1::ConfirmDialogPosition() const
{
    if (IconVisible()) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->size() : QSize();
        return QPoint(size.width() - 350, size.height() - 200);
    }
    const QPoint corner = frameGeometry().topLeft();
    return QPoint(corner.x() + 250, corner.y() + 200);
}

bool TForm1::ConfirmClose()
{
    const QPoint at = ConfirmDialogPosition();
    Question q;
    q.title = QStringLiteral("Confirm");
    q.text = QStringLiteral("Confirm: close Kestrune?");
    q.acceptCaption = QStringLiteral("&Yes");
    q.cancelCaption = QStringLiteral("Cancel");
    q.acceptIsDefault = true;
    q.place = [at](QMessageBox &box) {
        // A coordinate below 0 is not applied: the dialog stays centred on the screen along that axis.
        box.adjustSize();
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 0, 0);
        const int x = at.x() >= 0 ? at.x() : area.x() + (area.width() - box.width()) / 2;
        const int y = at.y() >= 0 ? at.y() : area.y() + (area.height() - box.height()) / 2;
        box.move(x, y);
    };
    return AskQuestion(this, q);
}

void TForm1::FormCloseQuery(bool &CanClose)
{
    if (cbPrompt->isChecked() && !ConfirmClose()) {
        CanClose = false;
        return;
    }
    if (!MoviesDir.isEmpty()) {
        const QString tmp = MoviesDir + QStringLiteral("tmp.mjpeg");
        if (QFileInfo::exists(tmp))
            QFile::remove(tmp);
    }
    if (!WriteSettings()) {
        CanClose = false;
        return;
    }
    try {
        if (ComPort1.connected())
            CloseComPort1();
    } catch (...) {
        LogSwallowed("FormCloseQuery: CloseComPort1");
    }
}

void TForm1::SaveAtShutdown()
{
    if (!MoviesDir.isEmpty())
        QFile::remove(MoviesDir + QStringLiteral("tmp.mjpeg"));
    try {
        const QString secrets = WriteSettingsFile();
        if (!secrets.isEmpty())
            qWarning("%s", qPrintable(secrets));
    } catch (const PlatformError &e) {
        qWarning("%s", qPrintable(e.text()));
    } catch (...) {
        LogSwallowed("SaveAtShutdown: the settings file");
    }
    try {
        if (ComPort1.connected())
            CloseComPort1();
    } catch (...) {
        LogSwallowed("SaveAtShutdown: CloseComPort1");
    }
}

void TForm1::FormDestroy()
{
    // The web server stops (closing its connections and waiting for their threads) before the
    // content-type table goes with the window; then the capture graph and the device enumerator.
    if (ServerActive())
        btnServerOffClick();
    FreeCapture();
}

QString TForm1::GetDocumentsFolder()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // The user's documents folder as the desktop names it; a fresh account may not have it yet.
    if (!path.isEmpty() && !QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

} // namespace kestrune
