#pragma once
#include <QAbstractSpinBox>

// A whole-number spin box that takes the number as typed: every change of the text emits
// valueChanged with that number, also outside minimum..maximum; text that is no number counts as
// the minimum. The number is brought into range only when the box loses the focus (or by the
// arrows and setValue, which always clamp).
class ClampSpinBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit ClampSpinBox(QWidget *parent = nullptr);

    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    void setMinimum(int v);
    void setMaximum(int v);
    void setRange(int min, int max);

    // The number as typed, or the minimum when the text is no whole number.
    int value() const;
    // value() brought into minimum..maximum.
    int clampedValue() const;
    // Whether the text is a whole number inside the range.
    bool inRange() const { return value() == clampedValue() && isNumber(); }
    bool isNumber() const;

    // Shows v brought into range (like a stored value put into the box).
    void setValue(int v);
    // Puts raw text into the box, as typing would; emits the change.
    void setText(const QString &text);

    using QAbstractSpinBox::lineEdit; // the text field, for typing in tests

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Every change of the text, with value().
    void valueChanged(int value);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    StepEnabled stepEnabled() const override;

private:
    void onTextChanged();
    int m_min = 0;
    int m_max = 99;
};
