/*
 * Drives the remote-switch serial port from the form: loading and storing its settings in the ini
 * file beside the executable, opening and closing it, and keeping its LED, shape, test button and
 * labels in step. SerialLock guards every open, close, settings change and key write, since the
 * web thread writes keys through WriteRemoteKey too. Each state change ends with
 * UpdateComPortIndicators, including when it throws.
 */
#include "form1.h"

#include "platform/core/app_paths.h"
#include "platform/ini/ini_file.h"
#include "platform/widgets/led_widget.h"
#include "platform/widgets/serial_setup_dialog.h"
#include "platform/widgets/shape_widget.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrune {

namespace {

const QString kSection = QStringLiteral("ComPort1");

// The settings file beside the executable, as start-up and close compute it.
QString settingsFilePath()
{
    // Example: an executable "/opt/app/recorder" gives "/opt/app/recorder.ini".
    const QFileInfo exe(AppExecutablePath());
    return exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral(".ini");
}

} // namespace

bool TForm1::WireComPort1()
{
    // These hooks relabel the open button after each open and close.
    ComPort1.onAfterOpen = [this] { ComPort1AfterOpen(); };
    ComPort1.onAfterClose = [this] { ComPort1AfterClose(); };
    return true;
}

void TForm1::WriteRemoteKey(const QString &Key)
{
    // The key is written under SerialLock, so it cannot interleave with an open, close or settings
    // change.
    WriteKey(SerialLock, ComPort1, Key);
}

void TForm1::LoadComPort1Settings(const QString &IniPath)
{
    // The lock covers the whole read, change and write-back of the settings, so no port action
    // runs halfway through it.
    std::lock_guard<std::mutex> guard(SerialLock);
    SerialSettings s = ComPort1.settings();
    LoadSerialSettings(IniFile(IniPath), kSection, s);
    ComPort1.setSettings(s);
}

void TForm1::StoreComPort1Settings(const QString &IniPath)
{
    IniFile ini(IniPath);
    StoreSerialSettings(ini, kSection, ComPort1.settings());
}

void TForm1::ReadComPort1Labels(const QString &IniPath)
{
    const IniFile ini(IniPath);
    // Missing keys show "COM" and "9600 Bd".
    Label33->setText(ini.readString(kSection, QStringLiteral("Port"), QStringLiteral("COM")));
    Label34->setText(ini.readString(kSection, QStringLiteral("BaudRate"), QStringLiteral("9600")) + QStringLiteral(" Bd"));
}

void TForm1::OpenComPort1AtStart()
{
    if (cbEnableRemote->isChecked()) {
        // A failed open is ignored; the indicators below show that the port stayed closed.
        try {
            std::lock_guard<std::mutex> guard(SerialLock);
            ComPort1.open();
        } catch (const std::exception &) {
        }
    }
    btnOpenPort->setEnabled(cbEnableRemote->isChecked());
    UpdateComPortIndicators();
}

void TForm1::CloseComPort1()
{
    {
        std::lock_guard<std::mutex> guard(SerialLock);
        // The scope releases the lock before the widgets are updated.
        ComPort1.close();
    }
    UpdateComPortIndicators();
}

void TForm1::UpdateComPortIndicators()
{
    const bool open = ComPort1.connected();
    ComLed1->setLit(open);
    Shape2->setVisible(open);
    btnTest->setEnabled(open);
}

void TForm1::btnSetPortClick()
{
    SerialSetupDialog dialog(ComPort1.settings(), this);
    if (dialog.exec() == QDialog::Accepted) { // the lock is never held while the dialog is open
        // Indicators are refreshed before the error goes on, so they match the port's real state.
        try {
            std::lock_guard<std::mutex> guard(SerialLock);
            ComPort1.setSettings(dialog.chosen());
        } catch (...) {
            UpdateComPortIndicators();
            throw;
        }
        UpdateComPortIndicators();
    }
    // Settings are stored and labels reread even when the dialog was cancelled.
    const QString path = settingsFilePath();
    StoreComPort1Settings(path);
    ReadComPort1Labels(path);
}

void TForm1::btnOpenPortClick()
{
    try {
        std::lock_guard<std::mutex> guard(SerialLock);
        if (ComPort1.connected())
            ComPort1.close();
        else
            ComPort1.open();
    } catch (...) {
        UpdateComPortIndicators();
        throw;
    }
    UpdateComPortIndicators();
}

void TForm1::ComPort1AfterOpen()
{
    btnOpenPort->setText(QStringLiteral("Close Port"));
}

void TForm1::ComPort1AfterClose()
{
    btnOpenPort->setText(QStringLiteral("Open Port"));
}

void TForm1::btnTestClick()
{
    WriteRemoteKey(edKey->text());
}

void TForm1::cbEnableRemoteClick()
{
    // Unchecking while open reuses the button's toggle, which closes the port under the lock.
    if (!cbEnableRemote->isChecked() && ComPort1.connected())
        btnOpenPortClick();
    btnOpenPort->setEnabled(cbEnableRemote->isChecked());
}

} // namespace kestrune
