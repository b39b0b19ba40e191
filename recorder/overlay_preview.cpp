#include "form1.h"

#include "frame_source.h"
#include "stamp.h"

#include "platform/widgets/event_hooks.h"
#include "platform/widgets/image_box.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>

namespace kestrune {

void TForm1::TabSheet1Show() { tmrUpdateOverlay->stop(); }

void TForm1::TabSheet2Show()
{
    tmrUpdateOverlay->stop();
    ApplyRecordingControlsRule();
}

void TForm1::TabSheet3Show()
{
    WireOverlayDrag();
    if (!isVisible() || m_overlayRefreshing)
        return;
    if (!tmrUpdateOverlay->isActive())
        tmrUpdateOverlay->start();
    RefreshOverlayPreview();
}

void TForm1::TabSheet4Show() { tmrUpdateOverlay->stop(); }

void TForm1::TabSheet5Show() { tmrUpdateOverlay->stop(); }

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
    QFont font(OverlayFontName);
    font.setPointSize(qMax(1, OverlayFontSize));
    font.setBold(OverlayFontStyle & OverlayBold);
    font.setItalic(OverlayFontStyle & OverlayItalic);
    font.setUnderline(OverlayFontStyle & OverlayUnderline);
    font.setStrikeOut(OverlayFontStyle & OverlayStrikeOut);

    FontDialog1->setOption(QFontDialog::DontUseNativeDialog);
    FontDialog1->setCurrentFont(font);
    // No effects section: underline and strike-out come back as they went in.
    for (QGroupBox *group : FontDialog1->findChildren<QGroupBox *>())
        if (group->title().remove(QLatin1Char('&')) == QLatin1String("Effects"))
            group->hide();
    if (FontDialog1->exec() != QDialog::Accepted)
        return;

    const QFont chosen = FontDialog1->selectedFont();
    OverlayFontName = chosen.family();
    if (chosen.pointSize() > 0)
        OverlayFontSize = chosen.pointSize();
    OverlayFontStyle = (chosen.bold() ? OverlayBold : 0) | (chosen.italic() ? OverlayItalic : 0) |
                       (chosen.underline() ? OverlayUnderline : 0) | (chosen.strikeOut() ? OverlayStrikeOut : 0);
    // The dialog has no character set to choose: the stored one is given back unchanged.
}

} // namespace kestrune
