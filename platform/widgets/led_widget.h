#pragma once
#include <QColor>
#include <QWidget>

// A round indicator light: the lit colour while on, the unlit colour while off.
class LedWidget : public QWidget {
    Q_OBJECT
public:
    explicit LedWidget(QWidget *parent = nullptr);

    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    QColor litColor() const { return m_litColor; }
    QColor unlitColor() const { return m_unlitColor; }
    void setColors(const QColor &lit, const QColor &unlit);
    // The colour shown now.
    QColor currentColor() const { return m_lit ? m_litColor : m_unlitColor; }
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_lit = false;
    QColor m_litColor = Qt::green;
    QColor m_unlitColor = Qt::red;
};
