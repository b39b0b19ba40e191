/*
 * Creates the player's main window and runs it: PlayerMain builds and names the application, shows
 * TForm1, and returns the event loop's exit code.
 */
#include "form1.h"

#include <QApplication>

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tovaline"));
}

int PlayerMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovaline"));
    TForm1 form;
    form.show();
    return app.exec();
}
