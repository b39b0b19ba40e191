#include "platform/widgets/panel_status_bar.h"

#include <QLabel>
#include <QMouseEvent>

PanelStatusBar::PanelStatusBar(const QList<int> &widths, QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < widths.size(); ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (widths[i] > 0) {
            label->setFixedWidth(widths[i]);
            addWidget(label, 0);
        } else {
            addWidget(label, 1);
        }
        m_panels.append(label);
    }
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

void PanelStatusBar::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
    QStatusBar::mousePressEvent(event);
}
