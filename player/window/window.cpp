// The main window as a whole: picture fit, snapshot, help, About, Exit and the tool-tip switch.
#include "player/window/form1.h"
#include "player/window/form2.h"
#include "player/logic/picture_fit.h"

#include "platform/core/error.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/file_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace tovaline {

namespace {

// Name of the dynamic widget property that SetHintsShown sets on each hint control and HintFilter
// reads; a widget that never got it shows its tip as usual.
const char kShowHint[] = "showHint";

// A tool-tip's text as the label is to draw it: a line end (LF CR as the texts hold it, CR LF,
// or either alone) is one line break, with no blank drawn for the CR.
QString ShownHintText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r') {
            out += c;
            continue;
        }
        out += u'\n';
        // The partner of the break just seen is swallowed: "a\n\rb", "a\r\nb" and "a\nb" each give
        // "a\nb", while "a\n\nb" keeps two breaks because the second LF is not the partner of the
        // first.
        const QChar pair = c == u'\n' ? u'\r' : u'\n';
        if (i + 1 < text.size() && text.at(i + 1) == pair)
            ++i;
    }
    return out;
}

// Shows every tool-tip of the program for the hint pause, and none for a control switched off.
class HintFilter : public QObject {
public:
    HintFilter(int ms, QObject *parent) : QObject(parent), m_ms(ms) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the application, the filter sees every object's events; only tool-tip
        // events of widgets are handled, and the rest pass on untouched.
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        const QVariant shown = w->property(kShowHint);
        // A property set to false hides any tip already up and consumes the event, so Qt shows
        // nothing; a widget without the property has an invalid variant and falls through.
        if (shown.isValid() && !shown.toBool()) {
            QToolTip::hideText();
            return true;
        }
        // An empty tip returns false so that Qt's own handling runs.
        if (w->toolTip().isEmpty())
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        // Shows the converted text for m_ms milliseconds; returning true keeps Qt from drawing its
        // own tip as well.
        QToolTip::showText(help->globalPos(), ShownHintText(w->toolTip()), w, QRect(), m_ms);
        return true;
    }

private:
    int m_ms;
};

} // namespace

void TForm1::InstallHintPause(int ms)
{
    // The filter is parented to the window and dies with it; each call installs one more filter.
    qApp->installEventFilter(new HintFilter(ms, this));
}

QList<QWidget *> TForm1::HintControls() const
{
    // Only these controls get the showHint property, so any other widget with a tip keeps showing
    // it whatever the menu says.
    return {btnOpen, btnHome, btnJogBack, btnRun, btnStop, btnJogForward, btnEnd, btnSnap, ProgressBar1, spFrames};
}

void TForm1::SetHintsShown(bool on)
{
    for (QWidget *w : HintControls())
        w->setProperty(kShowHint, on);
    // Hides a tip already on screen, since the property only takes effect at the next tool-tip
    // event.
    if (!on)
        QToolTip::hideText();
}

void TForm1::FormResize()
{
    const QRect r = PictureFit(Panel1->width(), Panel1->height());
    // Sizes from PictureFit are clamped at 0, so a negative size never reaches setGeometry.
    Image1->setGeometry(r.x(), r.y(), qMax(0, r.width()), qMax(0, r.height()));
}

void TForm1::btnSnapClick()
{
    // The frame timer stays stopped while the modal dialog is open; Restore restarts it only if it
    // was running, on return or throw alike.
    const bool wasPlaying = tmrFrames->isActive();
    tmrFrames->stop();
    // Playback is given back on every way out, a failed write too.
    struct Restore {
        QTimer *timer;
        bool run;
        ~Restore()
        {
            if (run)
                timer->start();
        }
    } restore{tmrFrames, wasPlaying};

    const auto dialog = NewFileDialog(this, QStringLiteral("SavePictureDialog1"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const QString docs = GetDocumentsFolder();
    if (!docs.isEmpty())
        dialog->setDirectory(docs);
    dialog->setNameFilter(QStringLiteral("JPEG Image File (*.jpg)"));
    dialog->setDefaultSuffix(QStringLiteral("jpg"));
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setSizeGripEnabled(true);
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog->selectedFiles();
    // No chosen file or no picture shown writes nothing; Restore still restarts playback.
    if (chosen.isEmpty() || !Image1->hasPicture())
        return;
    const QString path = QFileInfo(chosen.first()).absoluteFilePath();
    const QByteArray &bytes = Image1->encoded();
    QFile out(path);
    // A short write fails like a failed open; the PlatformError carries the path and QFile's error
    // text.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
        || out.write(bytes) != bytes.size())
        throw PlatformError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, out.errorString()));
}

void TForm1::Help2Click()
{
    if (!Form2)
        return;
    // Placed 10 right and 30 below the main window's corner, then shown modally.
    Form2->move(x() + 10, y() + 30);
    Form2->exec();
}

void TForm1::mnuAboutClick()
{
    ShowMessageBox(this, QStringLiteral("Tovaline v1.0.2"), QMessageBox::NoIcon, ProgramTitle());
}

void TForm1::StatusBar1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    // Only a right click opens About; the position and modifiers are ignored.
    if (Button == Qt::RightButton)
        mnuAboutClick();
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::mnuShowHintClick()
{
    // The item's checked state is flipped here and then applied to every hint control.
    mnuShowHint->setChecked(!mnuShowHint->isChecked());
    SetHintsShown(mnuShowHint->isChecked());
}

QString TForm1::GetDocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A missing path or one that is no existing folder gives an empty string, which btnSnapClick
    // takes as no starting folder.
    if (docs.isEmpty() || !QFileInfo(docs).isDir())
        return QString();
    return QDir::cleanPath(docs);
}

void TForm2::Button1Click()
{
    close();
}

void TForm2::Label1Click()
{
    // Opens TutorialLink, loaded at start-up from the YouTube key, through xdg-open, detached so
    // the dialog does not wait.
    if (Form1)
        QProcess::startDetached(QStringLiteral("xdg-open"), {Form1->TutorialLink});
}

} // namespace tovaline
