#pragma once
#include <QString>
#include <stdexcept>

// A failure with the fixed text that the error box shows.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The system's text for an error number, without a closing full stop ("No such file or directory").
QString SystemErrorText(int error);
