/*
 * Holds a decoded image and optional raw bytes, and setting or clearing them schedules a repaint.
 */
#include "platform/widgets/image_box.h"

#include <QPainter>

ImageBox::ImageBox(QWidget *parent) : QWidget(parent) {}

void ImageBox::setPicture(const QImage &picture, const QByteArray &encoded)
{
    m_picture = picture;
    m_encoded = encoded;
    update();
}

void ImageBox::clear()
{
    m_picture = QImage();
    m_encoded.clear();
    update();
}

void ImageBox::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fills the whole widget rectangle, so the image's aspect ratio is not kept.
    p.drawImage(rect(), m_picture);
}
