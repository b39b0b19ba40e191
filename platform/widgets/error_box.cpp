#include "platform/widgets/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <stdexcept>

void ShowErrorBox(const QString &text, QWidget *parent)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setObjectName("ErrorBox");
    box.exec();
}

void ShowErrorBoxForCurrentException(QWidget *parent)
{
    try {
        throw;
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()), parent);
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"), parent);
    }
}
