#pragma once
#include <QColor>
#include <QWidget>

// A filled rectangle or circle with an outline, filling the widget (a shape control).
class ShapeWidget : public QWidget {
    Q_OBJECT
public:
    enum Shape { Rectangle, Circle };
    ShapeWidget(Shape shape, const QColor &brush, const QColor &pen, QWidget *parent = nullptr);

    Shape shape() const { return m_shape; }
    QColor brushColor() const { return m_brush; }
    QColor penColor() const { return m_pen; }
    void setBrushColor(const QColor &c);
    void setPenColor(const QColor &c);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Shape m_shape;
    QColor m_brush;
    QColor m_pen;
};
