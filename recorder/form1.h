#pragma once
#include <QMainWindow>

// Kestrune's main window.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
};

// The program's main block: creates the windows and runs the message loop.
int RecorderMain(int argc, char **argv);
