#pragma once
// The dialog "File Associations".
#include "platform/widgets/secondary_window.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace tovaline {

class TForm3 : public QDialog {
    Q_OBJECT
    CurrentWindow<TForm3> m_current; // Form3

public:
    explicit TForm3(QWidget *parent = nullptr);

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
