/*
 * Paints a shaded circle in the current colour, and each setter schedules a repaint.
 */
#include "platform/widgets/led_widget.h"

#include <QPainter>
#include <QRadialGradient>

LedWidget::LedWidget(QWidget *parent) : QWidget(parent) {}

void LedWidget::setLit(bool lit)
{
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void LedWidget::setColors(const QColor &lit, const QColor &unlit)
{
    m_litColor = lit;
    m_unlitColor = unlit;
    update();
}

void LedWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Two pixels under the smaller side leave room for the outline: an 18x18 widget gets a
    // 16-pixel circle at (1,1).
    const int d = qMin(width(), height()) - 2;
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    // The gradient's centre sits up and to the left by d/5, giving a highlight.
    QRadialGradient g(r.center() - QPointF(d / 5.0, d / 5.0), d / 1.5);
    const QColor c = currentColor();
    g.setColorAt(0, c.lighter(170));
    g.setColorAt(1, c.darker(130));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(g);
    p.drawEllipse(r);
}
