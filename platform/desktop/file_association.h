#pragma once
// The per-user file association of the movie extensions on a freedesktop desktop: a MIME package
// declaring "*.mjpg" and "*.mjpeg" as video/x-mjpeg, the desktop entry BrisdanePlayer.desktop that
// opens them, and that entry as the type's default in mimeapps.list.
#include <QByteArray>
#include <QString>

namespace desktop {

inline constexpr char kMovieMimeType[] = "video/x-mjpeg";
inline constexpr char kDesktopEntryName[] = "BrisdanePlayer.desktop";

struct AssociationPaths {
    QString mimePackage;  // $XDG_DATA_HOME/mime/packages/BrisdanePlayer.xml
    QString desktopEntry; // $XDG_DATA_HOME/applications/BrisdanePlayer.desktop
    QString icon;         // $XDG_DATA_HOME/icons/hicolor/64x64/apps/BrisdanePlayer.png
    QString mimeApps;     // $XDG_CONFIG_HOME/mimeapps.list
    QString mimeDir;      // $XDG_DATA_HOME/mime
    QString applicationsDir;
};

// The paths for the current environment (XDG_DATA_HOME, XDG_CONFIG_HOME, else below HOME).
AssociationPaths CurrentAssociationPaths();

// Whether the association is set: the desktop entry exists.
bool AssociationIsSet(const AssociationPaths &paths = CurrentAssociationPaths());

// One argument of an Exec line as desktop entries require: quoted only when it holds a reserved
// character (a blank, a quote, "$" ...), "%" doubled, then escaped as a string value of the entry.
// Unescaping and unquoting the result by the same rules gives back arg exactly.
QString QuoteExecArgument(const QString &arg);

// The program part of the Exec line for the executable: its quoted path, or for a path holding a
// "%" (which GLib cannot start as the line's program) "env" and the quoted path. Throws
// PlatformError, with a clear text, for a path that holds both "%" and "=".
QString ExecProgram(const QString &executable);

// The desktop entry's text for the executable (and an icon file, or none).
// Throws PlatformError for an executable that no entry can start (see ExecProgram).
QByteArray DesktopEntryText(const QString &executable, const QString &iconPath);

// The text of mimeapps.list with key=value set in [section], every other line kept.
QByteArray SetListValue(const QByteArray &text, const QByteArray &section, const QByteArray &key,
                        const QByteArray &value);

// Writes the package, the icon (when iconPng is not empty), the entry and the default, unless the
// entry exists already; a file that cannot be opened for writing is passed over. A write that fails
// in a file that did open throws PlatformError("Failed to set data for '%s'") with the value's name,
// and the rest is skipped. Returns whether anything was attempted (the notice is then due).
bool RegisterAssociation(const QString &executable, const QByteArray &iconPng,
                         const AssociationPaths &paths = CurrentAssociationPaths());

// Removes the package, the entry and the icon whole when the entry exists; mimeapps.list is left.
// Returns whether anything was attempted.
bool UnregisterAssociation(const AssociationPaths &paths = CurrentAssociationPaths());

// Rebuilds the user's MIME and desktop databases, without waiting and without a shell.
void NotifyAssociationChanged(const AssociationPaths &paths = CurrentAssociationPaths());

} // namespace desktop
