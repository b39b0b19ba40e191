#pragma once
// The date/time-format window: lists the tokens of the overlay's date/time format.
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace kestrune {

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btnClose = nullptr;

    void btnCloseClick();

    // The 24 lines of Memo1.
    static QStringList MemoLines();
};

extern TForm2 *Form2;

} // namespace kestrune
