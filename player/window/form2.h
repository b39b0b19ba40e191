#pragma once
// The help window "Tovaline Help": the user guide and the tutorial link.
#include "platform/widgets/secondary_window.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class ClickLabel;

namespace tovaline {

class TForm2 : public QDialog {
    Q_OBJECT
    CurrentWindow<TForm2> m_current; // Form2

public:
    explicit TForm2(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr;
    ClickLabel *Label1 = nullptr; // "YouTube: Tutorial video"
    QPushButton *Button1 = nullptr; // "Close"

    // window.cpp
    void Button1Click();
    void Label1Click();

    static QString UserGuide();
};

extern TForm2 *Form2;

} // namespace tovaline
