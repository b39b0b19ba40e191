/*
 * Kestrune's main window with its title, and the program's entry that runs it.
 */
#include "form1.h"

#include <QApplication>

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kestrune"));
}

int RecorderMain(int argc, char **argv)
{
    // Creates the application, shows the window and returns the event loop's exit code.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    TForm1 form;
    form.show();
    return app.exec();
}
