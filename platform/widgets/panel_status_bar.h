#pragma once
#include <QList>
#include <QStatusBar>

class QLabel;

// A status bar of fixed-width text panels, side by side from the left edge with a 2-pixel gap
// between them; the last panel takes the rest of the width when its width is 0. The bar places the
// panels itself, each the bar's full height less a 2-pixel top margin. It reports mouse presses
// with the button, the modifiers and the point.
class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kGap = 2;

    explicit PanelStatusBar(const QList<int> &widths, QWidget *parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    QLabel *panel(int index) const { return m_panels.value(index); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    int panelWidth(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placePanels();
    QList<int> m_widths;
    QList<QLabel *> m_panels;
};
