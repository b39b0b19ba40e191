#pragma once
#include <QComboBox>

// A combo box that reports its list opening (before it shows) and closing (after the choice).
class DropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownComboBox(QWidget *parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

signals:
    void dropDown();
    void closeUp();

private:
    bool m_open = false;
};
