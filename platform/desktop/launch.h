#pragma once
// Starting outside programs without waiting for them: the file manager on a folder, the desktop's
// viewer on a document, or a program with its arguments. No shell is involved, so no text passed
// can change what runs. Whether the start succeeded is returned but callers need not look.
#include <QString>
#include <QStringList>

// xdg-open with the folder path as its one argument, also when the folder does not exist.
bool OpenFolder(const QString &path);
// xdg-open with the document's path as its one argument.
bool OpenDocument(const QString &path);
// The program with exactly these arguments.
bool StartProgram(const QString &program, const QStringList &arguments);
