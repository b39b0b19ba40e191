#pragma once
#include <QList>
#include <QStatusBar>

class QLabel;

// A status bar of fixed-width text panels; the last panel takes the rest of the width when its
// width is 0. It reports mouse presses with the button, the modifiers and the point.
class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit PanelStatusBar(const QList<int> &widths, QWidget *parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    QLabel *panel(int index) const { return m_panels.value(index); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    int panelWidth(int index) const;

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<QLabel *> m_panels;
};
