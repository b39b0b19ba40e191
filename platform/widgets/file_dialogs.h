#pragma once
// File dialogs made fresh for each use: a dialog kept between uses keeps the state of its name
// completer, whose popup can stay over the owner and swallow the next click.
#include <QFileDialog>
#include <QStringList>
#include <memory>

class QLineEdit;

// A non-native dialog owned by owner, named objectName, sized so that its columns show whole.
std::unique_ptr<QFileDialog> NewFileDialog(QWidget *owner, const QString &objectName);

// Shows text as the dialog's one filter and lists the folders and the files that match one of
// the wildcard patterns, whatever separators the text uses between them.
void SetFileFilter(QFileDialog &dialog, const QString &text, const QStringList &patterns);

// A path box set from code shows the start of its path, not its tail; typing is not affected.
void ShowPathStart(QLineEdit *box);
