/*
 * Masks the edit's text with a chosen character by giving the edit its own proxy style, which
 * reports that character as the password character and a mask delay of zero, so each typed
 * character is hidden at once. The style is created for the first non-null character, reused
 * afterwards, and deleted in the destructor once the edit has let go of it.
 */
#include "platform/widgets/password_edit.h"

#include <QApplication>
#include <QProxyStyle>

namespace {

class MaskStyle : public QProxyStyle {
public:
    QChar mask;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter && !mask.isNull())
            return mask.unicode();
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

} // namespace

PasswordEdit::PasswordEdit(QWidget *parent) : QLineEdit(parent) {}

PasswordEdit::~PasswordEdit()
{
    setStyle(nullptr);
    delete m_style;
}

void PasswordEdit::setPasswordChar(QChar c)
{
    m_char = c;
    // A null character goes back to plain echo and leaves the style installed.
    if (c.isNull()) {
        setEchoMode(QLineEdit::Normal);
        return;
    }
    if (!m_style) {
        auto *s = new MaskStyle;
        m_style = s;
    }
    static_cast<MaskStyle *>(m_style)->mask = c;
    setStyle(m_style);
    setEchoMode(QLineEdit::Normal); // the echo mode re-reads the mask character
    setEchoMode(QLineEdit::Password);
}
