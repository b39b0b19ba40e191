// Any executable path through the desktop entry: the Exec value, unescaped and unquoted by the
// desktop-entry rules, gives back exactly that path followed by the "%f" field code (a path
// holding "%" is started through "env", so its arguments are "env", the path and "%f").
#include "tests/fuzz/support.h"

#include "platform/core/error.h"
#include "platform/desktop/file_association.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace {

// The string-value escapes: \s \n \t \r \\; any other backslash sequence is malformed.
std::optional<QString> UnescapeValue(const QString &v)
{
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != QLatin1Char('\\')) {
            out += v[i];
            continue;
        }
        if (++i >= v.size())
            return std::nullopt;
        switch (v[i].unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: return std::nullopt;
        }
    }
    return out;
}

// The arguments of an Exec value, with "%%" to "%" and field codes kept as "%x".
std::optional<QStringList> SplitExec(const QString &v)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList args;
    qsizetype i = 0;
    while (i < v.size()) {
        if (v[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        QString arg;
        if (v[i] == QLatin1Char('"')) {
            ++i;
            for (;; ++i) {
                if (i >= v.size())
                    return std::nullopt; // unterminated
                const QChar c = v[i];
                if (c == QLatin1Char('"'))
                    break;
                if (c == QLatin1Char('\\')) {
                    if (i + 1 >= v.size())
                        return std::nullopt;
                    const QChar e = v[i + 1];
                    if (e != QLatin1Char('"') && e != QLatin1Char('`') && e != QLatin1Char('$') && e != QLatin1Char('\\'))
                        return std::nullopt;
                    arg += e;
                    ++i;
                    continue;
                }
                if (c == QLatin1Char('`') || c == QLatin1Char('$'))
                    return std::nullopt; // must be escaped inside quotes
                arg += c;
            }
            ++i;
            if (i < v.size() && v[i] != QLatin1Char(' '))
                return std::nullopt;
        } else {
            for (; i < v.size() && v[i] != QLatin1Char(' '); ++i) {
                if (reserved.contains(v[i]))
                    return std::nullopt; // a reserved character outside quotes
                arg += v[i];
            }
        }
        // Field codes: "%%" is a percent sign; a field code stands alone as its argument.
        QString expanded;
        for (qsizetype k = 0; k < arg.size(); ++k) {
            if (arg[k] != QLatin1Char('%')) {
                expanded += arg[k];
            } else if (k + 1 < arg.size() && arg[k + 1] == QLatin1Char('%')) {
                expanded += QLatin1Char('%');
                ++k;
            } else if (arg.size() == 2 && k == 0) {
                expanded = arg;
                break;
            } else {
                return std::nullopt;
            }
        }
        args << expanded;
    }
    return args;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (path.isEmpty() || path.contains(QChar(0)))
        return 0; // no file has such a name
    QByteArray entry;
    try {
        entry = desktop::DesktopEntryText(path, QString());
    } catch (const PlatformError &e) {
        if (e.text().isEmpty())
            fuzz::Fail("refused without a message");
        return 0;
    }
    std::optional<QString> exec;
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith("Exec=")) {
            if (exec)
                fuzz::Fail("two Exec lines", entry);
            exec = QString::fromUtf8(line.mid(5));
        }
    }
    if (!exec)
        fuzz::Fail("no Exec line", entry);
    const auto value = UnescapeValue(*exec);
    if (!value)
        fuzz::Fail("the Exec value has a malformed escape", entry);
    const auto args = SplitExec(*value);
    if (!args)
        fuzz::Fail("the Exec value is not valid quoting", entry);
    QStringList expected{path, QStringLiteral("%f")};
    if (path.contains(QLatin1Char('%'))) {
        if (path.contains(QLatin1Char('=')))
            fuzz::Fail("a path env would read as a variable was not refused", entry);
        expected.prepend(QStringLiteral("env"));
    }
    if (*args != expected)
        fuzz::Fail("the Exec value does not give back the path", entry);
    return 0;
}
