#pragma once
#include <QMainWindow>

// Tovaline's main window.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
};

// The program's main block: creates the windows and runs the message loop.
int PlayerMain(int argc, char **argv);
