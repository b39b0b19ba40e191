#include "recorder/window/form1.h"

#include "recorder/logic/font_charset.h"
#include "recorder/logic/frame_source.h"
#include "recorder/logic/stamp.h"

#include "platform/widgets/event_hooks.h"
#include "platform/widgets/image_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>

#include <climits>

namespace kestrune {

namespace {

// The style of `family` closest to the wanted weight and slant.
QString DialogStyleFor(const QString &family, bool bold, bool italic)
{
    const QStringList styles = QFontDatabase::styles(family);
    const int weight = bold ? QFont::Bold : QFont::Normal;
    QString best;
    int bestScore = INT_MAX;
    for (const QString &style : styles) {
        const QFont f = QFontDatabase::font(family, style, 10);
        const int score = qAbs(f.weight() - weight) + (f.italic() == italic ? 0 : 10000);
        // Among equals the plain width wins: "Book" before "Condensed", "Bold" before "Condensed Bold".
        if (score < bestScore || (score == bestScore && style.size() < best.size())) {
            best = style;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

void TForm1::tmrUpdateOverlayTimer() { TabSheet3Show(); }

void TForm1::RefreshOverlayPreview()
{
    // The resampler lets window messages run: a tick that falls inside is skipped.
    if (m_overlayRefreshing || !CaptureGraphActive())
        return;
    m_overlayRefreshing = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_overlayRefreshing};

    Picture bmp;
    if (SampleSource)
        SampleSource->CopyNewestSample(bmp);
    ImgResize(bmp, Image1->width(), Image1->height());
    if (cbUseOverlay->isChecked())
        StampOverlay(bmp, edOverlay->text(), QPoint(OverlayX, OverlayY), OverlayFontName, OverlayFontSize,
                     OverlayFontStyle);
    Image1->setPicture(bmp);
}

void TForm1::WireOverlayDrag()
{
    if (m_overlayDragWired)
        return;
    m_overlayDragWired = true;
    OnMouseDown(Image1, [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
        if (button != Qt::LeftButton)
            return;
        m_overlayDragging = true;
        m_overlayDragStart = QPoint(x, y);
        m_overlayDragOrigin = QPoint(OverlayX, OverlayY);
    });
    OnMouseMove(Image1, [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x, int y) {
        if (!m_overlayDragging || !(buttons & Qt::LeftButton))
            return;
        // Image1 shows the frame at its own size: its pixels are frame pixels. The stamp's
        // corner stays on the picture, so it cannot be dragged out of reach.
        const QPoint p = m_overlayDragOrigin + QPoint(x, y) - m_overlayDragStart;
        OverlayX = qBound(0, p.x(), qMax(0, Image1->width() - 1));
        OverlayY = qBound(0, p.y(), qMax(0, Image1->height() - 1));
        RefreshOverlayPreview();
    });
    OnMouseUp(Image1, [this](Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        if (button == Qt::LeftButton)
            m_overlayDragging = false;
    });
}

void TForm1::btnFontClick()
{
    const bool bold = OverlayFontStyle & OverlayBold, italic = OverlayFontStyle & OverlayItalic;
    QFont wanted(OverlayFontName);
    wanted.setPointSize(qMax(1, OverlayFontSize));
    wanted.setBold(bold);
    wanted.setItalic(italic);
    // A family that is not installed is shown as the one it is drawn with; its style is picked by
    // weight and slant among the styles the dialog lists, so that OK without a change keeps both.
    const QString family = QFontInfo(wanted).family();
    QFont seed(family);
    seed.setPointSize(wanted.pointSize());
    seed.setStyleName(DialogStyleFor(family, bold, italic));
    seed.setUnderline(OverlayFontStyle & OverlayUnderline);
    seed.setStrikeOut(OverlayFontStyle & OverlayStrikeOut);

    FontDialog1->setOption(QFontDialog::DontUseNativeDialog);
    const QFontDatabase::WritingSystem shownWs = WritingSystemForCharSet(OverlayFontCharSet);
    // The dialog's only combo box lists the writing systems in their enum order.
    QComboBox *writingSystems = FontDialog1->findChild<QComboBox *>();
    if (writingSystems && int(shownWs) < writingSystems->count()) {
        writingSystems->setCurrentIndex(int(shownWs));
        emit writingSystems->activated(int(shownWs)); // refilters the families and sets the sample
    }
    FontDialog1->setCurrentFont(seed);
    // No effects section: underline and strike-out come back as they went in. The sample box keeps
    // room for its text.
    for (QGroupBox *group : FontDialog1->findChildren<QGroupBox *>()) {
        const QString title = group->title().remove(QLatin1Char('&'));
        if (title == QLatin1String("Effects"))
            group->hide();
        else if (title == QLatin1String("Sample"))
            if (auto *sample = group->findChild<QLineEdit *>())
                sample->setMinimumSize(220, 3 * group->fontMetrics().height());
    }
    if (FontDialog1->exec() != QDialog::Accepted)
        return;

    const QFont chosen = FontDialog1->selectedFont();
    if (chosen.family() != family)
        OverlayFontName = chosen.family();
    if (chosen.pointSize() > 0)
        OverlayFontSize = chosen.pointSize();
    OverlayFontStyle = (chosen.bold() ? OverlayBold : 0) | (chosen.italic() ? OverlayItalic : 0) |
                       (chosen.underline() ? OverlayUnderline : 0) | (chosen.strikeOut() ? OverlayStrikeOut : 0);
    // Several character sets share a writing system (Latin): the stored one stays unless another
    // writing system was chosen.
    if (writingSystems) {
        const auto chosenWs = QFontDatabase::WritingSystem(writingSystems->currentIndex());
        if (chosenWs != shownWs)
            OverlayFontCharSet = CharSetForWritingSystem(chosenWs);
    }
}

} // namespace kestrune
