/*
 * Builds a status bar whose panels are sunken labels laid out by hand. The constructor creates one
 * label per entry of the widths, and placePanels sets their geometry from m_widths, at
 * construction and on every resize, left to right with kGap between them. Text and width access
 * goes by index: an index out of range gives an empty string or a width of 0, and setPanelText
 * then does nothing. paintEvent fills only the background, and each mouse press is sent out as
 * mouseDown in the bar's coordinates before QStatusBar handles it.
 */
#include "platform/widgets/panel_status_bar.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kTopMargin = 2;
constexpr int kMinimumHeight = 19;

} // namespace

PanelStatusBar::PanelStatusBar(const QList<int> &widths, QWidget *parent) : QStatusBar(parent), m_widths(widths)
{
    setSizeGripEnabled(false);
    // The panels are plain children placed by placePanels(), not items of QStatusBar's own layout,
    // which would size them by their hints and could push them out of the bar.
    for (int i = 0; i < widths.size(); ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The labels ignore the mouse, so a press over a panel reaches the bar and its mouseDown
        // signal.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setMinimumSize(0, 0);
        m_panels.append(label);
    }
    placePanels();
}

QString PanelStatusBar::panelText(int index) const
{
    QLabel *l = m_panels.value(index);
    return l ? l->text() : QString();
}

void PanelStatusBar::setPanelText(int index, const QString &text)
{
    if (QLabel *l = m_panels.value(index))
        l->setText(text);
}

int PanelStatusBar::panelWidth(int index) const
{
    QLabel *l = m_panels.value(index);
    return l ? l->width() : 0;
}

QSize PanelStatusBar::sizeHint() const
{
    int w = 0;
    for (int i = 0; i < m_widths.size(); ++i)
        w += qMax(0, m_widths[i]) + (i ? kGap : 0);
    // The height is never below 19 pixels; with a font 13 pixels high it is 13 + 2 + 4 = 19.
    return QSize(w, qMax(kMinimumHeight, fontMetrics().height() + kTopMargin + 4));
}

QSize PanelStatusBar::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void PanelStatusBar::placePanels()
{
    const int h = qMax(0, height() - kTopMargin);
    int x = 0;
    for (int i = 0; i < m_panels.size(); ++i) {
        const bool last = i == m_panels.size() - 1;
        // A positive width is used as given and a negative one counts as 0; only the last panel,
        // when its width is 0 or less, stretches to the bar's edge. For example, widths {100, 0}
        // on a 300-pixel bar put the second panel at x = 102 with 198 pixels.
        const int w = (m_widths[i] > 0 || !last) ? qMax(0, m_widths[i]) : qMax(0, width() - x);
        m_panels[i]->setGeometry(x, kTopMargin, w, h);
        x += w + kGap;
    }
}

void PanelStatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    placePanels();
}

void PanelStatusBar::paintEvent(QPaintEvent *)
{
    // The background only: QStatusBar would draw item frames and temporary messages.
    QPainter p(this);
    p.fillRect(rect(), palette().brush(backgroundRole()));
}

void PanelStatusBar::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
    QStatusBar::mousePressEvent(event);
}
