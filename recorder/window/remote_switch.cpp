#include "recorder/window/form1.h"
#include "recorder/window/serial_setup_dialog.h"

#include "platform/core/app_paths.h"
#include "platform/ini/ini_file.h"
#include "platform/serial/code_page_1252.h"
#include "platform/widgets/error_box.h"
#include "platform/widgets/led_widget.h"
#include "platform/widgets/shape_widget.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QValidator>
#include <utility>

namespace kestrune {

namespace {

const QString kSection = QStringLiteral("ComPort1");

// Counts the characters of text that the code page cannot hold; *first gets the first of them.
int refusedCount(const QString &text, QString *first)
{
    int count = 0;
    QString rest = text;
    QString refused;
    while (!ToWindows1252(rest, &refused)) {
        if (count++ == 0 && first)
            *first = refused;
        rest.remove(rest.indexOf(refused), refused.size());
    }
    return count;
}

// Typing or pasting a character that the code page cannot hold is refused; the refused text is
// kept for the message. A key stored so (from the settings file) can still be edited and shortened.
class KeyValidator : public QValidator {
public:
    // The box's text before the edit under validation (the box holds the edited text already).
    explicit KeyValidator(QLineEdit *box) : QValidator(box), m_before(box->text())
    {
        connect(box, &QLineEdit::textChanged, this, [this](const QString &text) { m_before = text; });
    }
    State validate(QString &input, int &) const override
    {
        QString refused;
        const int count = refusedCount(input, &refused);
        if (count == 0)
            return Acceptable;
        if (count <= refusedCount(m_before, nullptr))
            return Intermediate;
        m_refusedCharacter = refused;
        m_refusedText = input;
        return Invalid;
    }
    // The character of the last refused text, and that text.
    std::pair<QString, QString> lastRefused() const { return {m_refusedCharacter, m_refusedText}; }

private:
    QString m_before;
    mutable QString m_refusedCharacter, m_refusedText;
};

} // namespace

void TForm1::WriteRemoteKey(const QString &Key)
{
    ComPort1.writeKey(Key);
}

void TForm1::LoadComPort1Settings(const QString &IniPath) { LoadComPort1Settings(IniFile(IniPath)); }

void TForm1::LoadComPort1Settings(const IniFile &Ini)
{
    SerialSettings s = ComPort1.settings();
    LoadSerialSettings(Ini, kSection, s);
    ComPort1.setSettings(s);
}

void TForm1::StoreComPort1Settings(const QString &IniPath)
{
    IniFile ini(IniPath);
    StoreSerialSettings(ini, kSection, ComPort1.settings());
}

void TForm1::ReadComPort1Labels(const QString &IniPath) { ReadComPort1Labels(IniFile(IniPath)); }

void TForm1::ReadComPort1Labels(const IniFile &ini)
{
    Label33->setText(ini.readString(kSection, QStringLiteral("Port"), QStringLiteral("COM")));
    Label34->setText(ini.readString(kSection, QStringLiteral("BaudRate"), QStringLiteral("9600")) + QStringLiteral(" Bd"));
}

void TForm1::OpenComPort1AtStart()
{
    if (cbEnableRemote->isChecked()) {
        try {
            ComPort1.open();
        } catch (const std::exception &) {
        }
    }
    btnOpenPort->setEnabled(cbEnableRemote->isChecked());
    UpdateComPortIndicators();
}

void TForm1::CloseComPort1()
{
    ComPort1.close(); // waits only for a web write under way; those still waiting give up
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
        try {
            ComPort1.setSettings(dialog.chosen());
        } catch (...) {
            UpdateComPortIndicators();
            throw;
        }
        UpdateComPortIndicators();
    }
    if (m_settingsUnread)
        return; // a settings file unread at start is left as it is
    const QString path = AppSettingsFilePath();
    StoreComPort1Settings(path);
    ReadComPort1Labels(path);
}

void TForm1::btnOpenPortClick()
{
    try {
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

void TForm1::WireKeyBox()
{
    auto *validator = new KeyValidator(edKey);
    edKey->setValidator(validator);
    connect(edKey, &QLineEdit::inputRejected, this, [this, validator] {
        const auto refused = validator->lastRefused();
        const QString character = refused.first, text = refused.second;
        // Told once the key press or paste is over, not from inside it. Refused input was taken
        // back; a text that the program set (the stored key) stays and is no refused input.
        QTimer::singleShot(0, this, [this, character, text] {
            if (!character.isEmpty() && refusedCount(edKey->text(), nullptr) < refusedCount(text, nullptr))
                ShowErrorBox(KeyCharacterRefusedText(character), this);
        });
    });
}

void TForm1::cbEnableRemoteClick()
{
    if (!cbEnableRemote->isChecked() && ComPort1.connected())
        btnOpenPortClick();
    btnOpenPort->setEnabled(cbEnableRemote->isChecked());
}

} // namespace kestrune
