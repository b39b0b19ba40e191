#include "recorder/window/form1.h"

#include "platform/core/app_paths.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/datetime/format_datetime.h"
#include "platform/ini/ini_file.h"
#include "platform/protect/protect.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "platform/widgets/error_box.h"
#include "platform/widgets/password_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <climits>

namespace kestrune {

namespace {

const QString kVideo = QStringLiteral("Video");

int toInt(qint64 v) { return int(qBound(qint64(INT_MIN), v, qint64(INT_MAX))); }

// A radio button set from the file: checking one unchecks its partner; unchecking leaves none.
void putRadio(QRadioButton *button, bool checked)
{
    if (checked) {
        button->setChecked(true);
        return;
    }
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

} // namespace

QString TForm1::SettingsFilePath() { return AppSettingsFilePath(); }

void TForm1::ReadSettings()
{
    IniFileName = SettingsFilePath();
    const IniFile ini(IniFileName);
    const QString exeDir = AppExecutableDir();
    auto integer = [&](const char *key, qint64 def) { return ini.readInteger(kVideo, QLatin1String(key), def); };
    auto boolean = [&](const char *key, bool def) { return ini.readBool(kVideo, QLatin1String(key), def); };
    auto text = [&](const char *key, const QString &def) { return ini.readString(kVideo, QLatin1String(key), def); };
    auto secret = [&](const char *key, const QString &def) {
        const auto v = ini.readString(kVideo, QLatin1String(key));
        return v ? Unprotect(*v) : def;
    };
    const QString designKey = edKey->text();

    // Section Video, in the order of the file's table.
    SourceFromSettings = toInt(integer("Source", -1)); // selected once the device list is built
    OverlayX = toInt(integer("OvX", 0));
    OverlayY = toInt(integer("OvY", 0));
    edOverlay->setText(text("Overlay", QStringLiteral("dd/mm/yyyy hh:nn:ss")));
    OverlayFontName = text("FontName", QStringLiteral("Tahoma"));
    OverlayFontSize = toInt(integer("FontSize", 10));
    OverlayFontStyle = int(integer("FontStyle", 1) & 0xFF);
    OverlayFontCharSet = int(integer("FontCharSet", 0) & 0xFF);
    cbAutorecord->setChecked(boolean("Autorecord", false));
    spQuality->setValue(toInt(integer("Quality", 50)));
    spFrames->setValue(toInt(integer("Frames", 1000)));
    putRadio(rbYMD, boolean("YMD", true));
    putRadio(rbDMY, boolean("DMY", false));
    edMovies->setText(text("MoviesFolder", exeDir + QStringLiteral("/Video/")));
    edSnapshots->setText(text("Snapshots", exeDir + QStringLiteral("/Snapshots/")));
    edPort->setText(text("Port", QStringLiteral("80")));
    {
        // The server starts at the end of start-up, once every setting is in place.
        const QSignalBlocker quiet(cbServer);
        cbServer->setChecked(boolean("Server", false));
    }
    edRoot->setText(text("Root", QString()));
    cbAuth->setChecked(boolean("Auth", false));
    edUsername->setText(text("Username", QString()));
    edPassword->setText(secret("Password", QString()));
    cbShow->setChecked(boolean("Show", false));
    edImage->setText(text("Image", QStringLiteral("image1.jpg")));
    cbForceImage->setChecked(boolean("ForceImage", false));
    spDays->setValue(toInt(integer("Days", 7)));
    cbDelete->setChecked(boolean("Delete", false));
    cbRecycle->setChecked(boolean("Recycle", true));
    {
        const auto stored = ini.readString(kVideo, QStringLiteral("Time"));
        const auto parsed = stored ? ParseUserTime(*stored) : std::nullopt;
        DateTimePicker1->setTime(parsed ? *parsed : Now().time());
    }
    cbMinimize->setChecked(boolean("Minimize", false));
    cbStartMinimized->setChecked(boolean("StartMinimized", false));
    cbPrompt->setChecked(boolean("Prompt", true));
    edPlayer->setText(text("Player", exeDir + QStringLiteral("/Tovaline/Tovaline")));
    cbEnableRemote->setChecked(boolean("Remote", false));
    edKey->setText(secret("RemoteKey", designKey));

    // The serial labels show what the file holds; then the port reads its own section.
    ReadComPort1Labels(IniFileName);
    LoadComPort1Settings(IniFileName);
}

QString TForm1::WriteSettingsFile()
{
    IniFileName = SettingsFilePath();
    StoreComPort1Settings(IniFileName);

    IniFile ini(IniFileName);
    auto integer = [&](const char *key, qint64 v) { ini.writeInteger(kVideo, QLatin1String(key), v); };
    auto boolean = [&](const char *key, bool v) { ini.writeBool(kVideo, QLatin1String(key), v); };
    auto text = [&](const char *key, const QString &v) { ini.writeString(kVideo, QLatin1String(key), v); };
    // A secret that cannot be protected keeps the value the file holds: it is never written in clear.
    QString protectFailure;
    auto secret = [&](const char *key, const QString &v) {
        QString stored;
        try {
            stored = Protect(v);
        } catch (const PlatformError &e) {
            if (protectFailure.isEmpty())
                protectFailure = e.text();
            return;
        }
        text(key, stored);
    };

    integer("Source", cbComboBox1->currentIndex());
    integer("OvX", OverlayX);
    integer("OvY", OverlayY);
    text("Overlay", edOverlay->text());
    integer("FontSize", OverlayFontSize);
    text("FontName", OverlayFontName);
    integer("FontStyle", OverlayFontStyle & 0xFF);
    integer("FontCharSet", OverlayFontCharSet & 0xFF);
    boolean("Autorecord", cbAutorecord->isChecked());
    integer("Quality", spQuality->value());
    integer("Frames", spFrames->value());
    boolean("YMD", rbYMD->isChecked());
    boolean("DMY", rbDMY->isChecked());
    text("MoviesFolder", edMovies->text());
    text("Snapshots", edSnapshots->text());
    text("Port", edPort->text());
    boolean("Server", cbServer->isChecked());
    text("Root", edRoot->text());
    boolean("Auth", cbAuth->isChecked());
    text("Username", edUsername->text());
    secret("Password", edPassword->text());
    boolean("Show", cbShow->isChecked());
    text("Image", edImage->text());
    boolean("ForceImage", cbForceImage->isChecked());
    integer("Days", spDays->value());
    boolean("Delete", cbDelete->isChecked());
    boolean("Recycle", cbRecycle->isChecked());
    text("Time", LongTimeString(DateTimePicker1->time()));
    boolean("Minimize", cbMinimize->isChecked());
    boolean("StartMinimized", cbStartMinimized->isChecked());
    boolean("Prompt", cbPrompt->isChecked());
    text("Player", edPlayer->text());
    boolean("Remote", cbEnableRemote->isChecked());
    secret("RemoteKey", edKey->text());
    if (protectFailure.isEmpty())
        return QString();
    return protectFailure + QStringLiteral("\n\nThe password and the remote key were left as the settings file holds "
                                           "them; every other setting was saved.");
}

bool TForm1::WriteSettings()
{
    QString secretsFailure;
    try {
        secretsFailure = WriteSettingsFile();
    } catch (const PlatformError &e) {
        ShowErrorBox(e.text(), this);
        return false;
    }
    // The secrets alone never keep the window open.
    if (!secretsFailure.isEmpty())
        ShowErrorBox(secretsFailure, this);
    return true;
}

} // namespace kestrune
