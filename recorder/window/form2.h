#pragma once
// The date/time-format window: lists the tokens of the overlay's date/time format.
#include "platform/widgets/secondary_window.h"

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace kestrune {

class TForm2 : public QWidget {
    Q_OBJECT
    CurrentWindow<TForm2> m_current; // Form2

public:
    explicit TForm2(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btnClose = nullptr;

    void btnCloseClick();

    // The 24 lines of Memo1.
    static QStringList MemoLines();
};

extern TForm2 *Form2;

} // namespace kestrune
