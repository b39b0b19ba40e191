/*
 * Paints a rectangle or circle with a one-pixel outline over the whole widget and repaints
 * whenever a colour setter runs; it ignores the mouse, so clicks reach whatever lies beneath.
 */
#include "platform/widgets/shape_widget.h"

#include <QPainter>

ShapeWidget::ShapeWidget(Shape shape, const QColor &brush, const QColor &pen, QWidget *parent)
    : QWidget(parent), m_shape(shape), m_brush(brush), m_pen(pen)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeWidget::setBrushColor(const QColor &c)
{
    m_brush = c;
    update();
}

void ShapeWidget::setPenColor(const QColor &c)
{
    m_pen = c;
    update();
}

void ShapeWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, m_shape == Circle);
    p.setPen(QPen(m_pen, 1));
    p.setBrush(m_brush);
    // The half-pixel inset centres the 1-pixel pen on the outer row of pixels, so the outline
    // stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_shape == Circle)
        p.drawEllipse(r);
    else
        p.drawRect(r);
}
