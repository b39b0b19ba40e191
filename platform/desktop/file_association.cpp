#include "platform/desktop/file_association.h"

#include "platform/core/app_paths.h"
#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QSaveFile>

namespace desktop {

namespace {

// A string value of a desktop entry.
QString EscapeValue(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return out;
}

// Writes a whole file. False when it cannot be opened for writing (passed over); throws when the
// data cannot be written into a file that did open.
bool WriteWhole(const QString &path, const QByteArray &data, const QString &valueName)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    // Unbuffered: a buffered write that fails only at commit would still be committed, cut short.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (f.write(data) != data.size() || !f.commit())
        throw PlatformError(QStringLiteral("Failed to set data for '%1'").arg(valueName));
    return true;
}

bool RemoveWhole(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isDir() && !fi.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

const char kPackage[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"video/x-mjpeg\">\n"
    "    <glob pattern=\"*.mjpg\"/>\n"
    "    <glob pattern=\"*.mjpeg\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

} // namespace

AssociationPaths CurrentAssociationPaths()
{
    const QString data = XdgDataHome();
    const QString config = XdgConfigHome();
    AssociationPaths p;
    p.mimeDir = data + QStringLiteral("/mime");
    p.mimePackage = p.mimeDir + QStringLiteral("/packages/BrisdanePlayer.xml");
    p.applicationsDir = data + QStringLiteral("/applications");
    p.desktopEntry = p.applicationsDir + QLatin1Char('/') + QLatin1String(kDesktopEntryName);
    p.icon = data + QStringLiteral("/icons/hicolor/64x64/apps/BrisdanePlayer.png");
    p.mimeApps = config + QStringLiteral("/mimeapps.list");
    return p;
}

bool AssociationIsSet(const AssociationPaths &paths)
{
    return QFileInfo::exists(paths.desktopEntry);
}

QString QuoteExecArgument(const QString &arg)
{
    // The characters that the desktop-entry rules reserve: an argument holding one is quoted.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()");
    bool quote = arg.isEmpty();
    for (const QChar c : arg)
        quote = quote || reserved.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f;
    QString q;
    if (quote)
        q += QLatin1Char('"');
    for (const QChar c : arg) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            q += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            q += QLatin1Char('%');
        q += c;
    }
    if (quote)
        q += QLatin1Char('"');
    return EscapeValue(q);
}

QString ExecProgram(const QString &executable)
{
    if (!executable.contains(QLatin1Char('%')))
        return QuoteExecArgument(executable);
    // GLib checks that the Exec line's program exists before it turns "%%" into "%", and so drops
    // an entry whose program path holds one: env, found on PATH, starts the path instead. env would
    // take a path with a "=" for a variable.
    if (executable.contains(QLatin1Char('=')))
        throw PlatformError(QStringLiteral("The path \"%1\" holds both \"%\" and \"=\"; move the program to "
                                           "another folder to set the file association.").arg(executable));
    return QStringLiteral("env ") + QuoteExecArgument(executable);
}

QByteArray DesktopEntryText(const QString &executable, const QString &iconPath)
{
    QString t = QStringLiteral("[Desktop Entry]\n"
                               "Type=Application\n"
                               "Version=1.0\n"
                               "Name=Tovaline\n"
                               "GenericName=MJPEG Video\n");
    if (!iconPath.isEmpty())
        t += QStringLiteral("Icon=") + EscapeValue(iconPath) + QLatin1Char('\n');
    t += QStringLiteral("Exec=") + ExecProgram(executable) + QStringLiteral(" %f\n");
    t += QStringLiteral("MimeType=video/x-mjpeg;\n"
                        "Terminal=false\n");
    return t.toUtf8();
}

QByteArray SetListValue(const QByteArray &text, const QByteArray &section, const QByteArray &key,
                        const QByteArray &value)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray header = '[' + section + ']';
    const QByteArray entry = key + '=' + value;
    qsizetype inSection = -1, lastInSection = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray l = lines.at(i).trimmed();
        if (l.startsWith('[')) {
            if (inSection >= 0)
                break;
            if (l == header) {
                inSection = i;
                lastInSection = i;
            }
            continue;
        }
        if (inSection < 0)
            continue;
        if (!l.isEmpty())
            lastInSection = i;
        const qsizetype eq = l.indexOf('=');
        if (eq > 0 && l.left(eq).trimmed() == key) {
            lines[i] = entry;
            return lines.join('\n') + '\n';
        }
    }
    if (inSection >= 0) {
        lines.insert(lastInSection + 1, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append(header);
        lines.append(entry);
    }
    return lines.join('\n') + '\n';
}

bool RegisterAssociation(const QString &executable, const QByteArray &iconPng, const AssociationPaths &paths)
{
    if (AssociationIsSet(paths))
        return false;
    // An executable that no entry can start is refused before anything is written.
    (void)DesktopEntryText(executable, QString());
    WriteWhole(paths.mimePackage, QByteArray(kPackage), QString());
    QString icon;
    if (!iconPng.isEmpty() && WriteWhole(paths.icon, iconPng, QString()))
        icon = paths.icon;
    WriteWhole(paths.desktopEntry, DesktopEntryText(executable, icon), QString());

    // The default application for the type, every other line of the list kept. A list that exists
    // but cannot be read is passed over rather than replaced.
    QByteArray list;
    QFile in(paths.mimeApps);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return true;
        list = in.readAll();
        in.close();
    }
    const QByteArray key(kMovieMimeType);
    WriteWhole(paths.mimeApps, SetListValue(list, "Default Applications", key, kDesktopEntryName),
               QString::fromLatin1(key));
    return true;
}

bool UnregisterAssociation(const AssociationPaths &paths)
{
    if (!AssociationIsSet(paths))
        return false;
    RemoveWhole(paths.mimePackage);
    RemoveWhole(paths.desktopEntry);
    if (QFileInfo::exists(paths.icon))
        RemoveWhole(paths.icon);
    return true;
}

void NotifyAssociationChanged(const AssociationPaths &paths)
{
    QProcess::startDetached(QStringLiteral("update-mime-database"), {paths.mimeDir});
    QProcess::startDetached(QStringLiteral("update-desktop-database"), {paths.applicationsDir});
}

} // namespace desktop
