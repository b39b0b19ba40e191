#pragma once
#include <QComboBox>
#include <QPointer>

// A combo box that reports its list opening (before it shows) and closing. The close-up comes
// after Qt has applied the user's choice (a click on a row, Return), also when the list closes
// without one (Escape, a click outside it): it is delivered from the event loop once the closing
// event has been handled, so currentIndex() and currentText() tell what the user chose.
class DropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownComboBox(QWidget *parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

signals:
    void dropDown();
    void closeUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ListClosed();

    bool m_open = false;
    QPointer<QObject> m_watched; // the list's popup window
};
