#pragma once
#include <QLineEdit>

class QProxyStyle;

// A line edit with a chosen mask character: a null character shows the text as it stands.
class PasswordEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordEdit(QWidget *parent = nullptr);
    ~PasswordEdit() override;

    QChar passwordChar() const { return m_char; }
    void setPasswordChar(QChar c);

private:
    QChar m_char;
    QProxyStyle *m_style = nullptr;
};
