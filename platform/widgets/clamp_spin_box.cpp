/*
 * Treats the typed text as the value: value() parses it on each call, valueChanged fires on every
 * text change, and the number is clamped only by setValue, stepBy and losing the focus. The range
 * is two ints that setRange keeps ordered, and changing it leaves the text as it is.
 */
#include "platform/widgets/clamp_spin_box.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <limits>

ClampSpinBox::ClampSpinBox(QWidget *parent) : QAbstractSpinBox(parent)
{
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // Set before the connection is made, so construction emits no valueChanged.
    lineEdit()->setText(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textChanged, this, &ClampSpinBox::onTextChanged);
}

void ClampSpinBox::setMinimum(int v)
{
    // Raising the minimum past the maximum drags the maximum along: 0..99 followed by
    // setMinimum(150) gives 150..150.
    setRange(v, qMax(v, m_max));
}

void ClampSpinBox::setMaximum(int v)
{
    setRange(qMin(v, m_min), v);
}

void ClampSpinBox::setRange(int min, int max)
{
    m_min = min;
    // A maximum below the minimum collapses to the minimum; the text stays as typed.
    m_max = qMax(min, max);
    update();
}

bool ClampSpinBox::isNumber() const
{
    bool ok = false;
    lineEdit()->text().trimmed().toInt(&ok, 10);
    return ok;
}

int ClampSpinBox::value() const
{
    bool ok = false;
    const int v = lineEdit()->text().trimmed().toInt(&ok, 10);
    // Empty, sign-only or overflowing text fails toInt and reads as the minimum.
    return ok ? v : m_min;
}

int ClampSpinBox::clampedValue() const
{
    return qBound(m_min, value(), m_max);
}

void ClampSpinBox::setValue(int v)
{
    setText(QString::number(qBound(m_min, v, m_max)));
}

void ClampSpinBox::setText(const QString &text)
{
    lineEdit()->setText(text);
}

void ClampSpinBox::stepBy(int steps)
{
    // Added in 64 bits, so stepping at the int limits cannot overflow; setValue then clamps to the
    // range.
    const qint64 next = qint64(clampedValue()) + steps;
    setValue(int(qBound(qint64(std::numeric_limits<int>::min()), next, qint64(std::numeric_limits<int>::max()))));
    selectAll();
}

QValidator::State ClampSpinBox::validate(QString &input, int &) const
{
    // Digits with an optional sign, as the user types them; the range is not checked here.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]*$"));
    return re.match(input.trimmed()).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled ClampSpinBox::stepEnabled() const
{
    StepEnabled e = StepNone;
    // With range 10..20, text "5" enables up and not down, while "25" enables only down.
    if (clampedValue() < m_max || value() < m_min)
        e |= StepUpEnabled;
    if (clampedValue() > m_min || value() > m_max)
        e |= StepDownEnabled;
    return e;
}

void ClampSpinBox::focusOutEvent(QFocusEvent *event)
{
    // Out-of-range numbers and text that is no number come into range when the focus leaves.
    if (!inRange())
        setValue(value());
    QAbstractSpinBox::focusOutEvent(event);
}

void ClampSpinBox::onTextChanged()
{
    emit valueChanged(value());
}

QSize ClampSpinBox::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(font());
    // One extra digit as margin: the range -5..99 measures "990".
    const QString widest = QString::number(qAbs(m_max) > qAbs(m_min) ? m_max : m_min) + QLatin1Char('0');
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QSize content(fm.horizontalAdvance(widest) + 4, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, content, this);
}

QSize ClampSpinBox::minimumSizeHint() const
{
    // The box cannot be shrunk below its full size hint.
    return sizeHint();
}
