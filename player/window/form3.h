#pragma once
// The dialog "File Associations".
#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace tovaline {

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    QFrame *Panel1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QCheckBox *cbSet = nullptr; // "Set Association"
    QPushButton *btnOK = nullptr;

    // association.cpp
    void FormShow();
    void btnOKClick();
    void RegMJPG();
    void UnRegMJPG();

    // No close box and no Cancel: only OK closes the dialog.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm3 *Form3;

} // namespace tovaline
