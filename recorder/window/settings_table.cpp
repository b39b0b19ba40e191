/*
 * Builds the one table of Video-section rows that reading and writing the settings file walk
 * through. Each row pairs a key and a SettingType with a fixed default and an optional function
 * that computes a default from the window. It also holds a loader that puts a value into a TForm1
 * control or variable, and a storer that reads it back. Local templates make the rows for
 * byte-sized variables, radio buttons and text boxes from a member pointer; the rest use the
 * shared SettingRows helpers or are written out inline.
 */
#include "recorder/window/settings_table.h"

#include "recorder/window/form1.h"

#include "platform/core/app_paths.h"
#include "platform/core/clock.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "platform/widgets/password_edit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <climits>

namespace kestrune {

namespace {

using T = SettingType;
using Rows = SettingRows<VideoSetting>;

// Clamps before narrowing, so an out-of-range number saturates instead of wrapping: 3000000000
// becomes 2147483647 and -3000000000 becomes -2147483648.
int toInt(const QVariant &v) { return int(qBound(qint64(INT_MIN), v.toLongLong(), qint64(INT_MAX))); }

// A radio button set from the file: checking one unchecks its partner; unchecking leaves none.
void putRadio(QRadioButton *button, bool checked)
{
    if (checked) {
        button->setChecked(true);
        return;
    }
    // An auto-exclusive button that is checked ignores setChecked(false), so exclusivity is
    // switched off for the call and then restored as it was.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

// Only the low 8 bits are kept, read or written.
template <auto Variable>
VideoSetting byteVariable(const char *key, int def)
{
    // Worked through: a stored 511 (0x1FF) loads as 255, and -1 loads as 255 too, because the mask
    // takes the two's-complement low byte.
    return {key, T::Integer, def, nullptr, [](TForm1 &f, const QVariant &v) { f.*Variable = int(v.toLongLong() & 0xFF); },
            [](const TForm1 &f) -> QVariant { return f.*Variable & 0xFF; }};
}

template <auto Button>
VideoSetting radioButton(const char *key, bool def)
{
    // Loading false goes through putRadio, so it clears the button even when it is the checked one
    // of its pair.
    return {key, T::Boolean, def, nullptr, [](TForm1 &f, const QVariant &v) { putRadio(f.*Button, v.toBool()); },
            [](const TForm1 &f) -> QVariant { return (f.*Button)->isChecked(); }};
}

// A text or secret box; the default is fixed, or comes from the run.
template <auto Box>
VideoSetting edit(const char *key, SettingType type, const QVariant &def,
                  QVariant (*runDefault)(const TForm1 &) = nullptr)
{
    return {key, type, def, runDefault, [](TForm1 &f, const QVariant &v) { (f.*Box)->setText(v.toString()); },
            [](const TForm1 &f) -> QVariant { return (f.*Box)->text(); }};
}

// The suffix is a template argument, so each folder gets its own function with the signature a
// run-time default needs; the window argument is not used. An executable directory "/opt/k" with
// kMoviesSub gives "/opt/k/Video/".
template <const char *Sub>
QVariant besideExecutable(const TForm1 &)
{
    return AppExecutableDir() + QLatin1String(Sub);
}
// Appended with no separator, so each suffix starts with "/".
constexpr char kMoviesSub[] = "/Video/";
constexpr char kSnapshotsSub[] = "/Snapshots/";
constexpr char kPlayerSub[] = "/Tovaline/Tovaline";

} // namespace

std::span<const VideoSetting> VideoSettings()
{
    // Built on the first call only. Every row given {} as its fixed default also names a run-time
    // default function.
    static const VideoSetting rows[] = {
        // The index selected once the device list is built; written as the list's selection.
        {"Source", T::Integer, -1, nullptr, [](TForm1 &f, const QVariant &v) { f.SourceFromSettings = toInt(v); },
         [](const TForm1 &f) -> QVariant { return f.cbComboBox1->currentIndex(); }},
        Rows::integerVariable<&TForm1::OverlayX>("OvX", 0),
        Rows::integerVariable<&TForm1::OverlayY>("OvY", 0),
        edit<&TForm1::edOverlay>("Overlay", T::Text, QStringLiteral("dd/mm/yyyy hh:nn:ss")),
        Rows::integerVariable<&TForm1::OverlayFontSize>("FontSize", 10),
        Rows::textVariable<&TForm1::OverlayFontName>("FontName", QStringLiteral("Tahoma")),
        byteVariable<&TForm1::OverlayFontStyle>("FontStyle", 1),
        byteVariable<&TForm1::OverlayFontCharSet>("FontCharSet", 0),
        Rows::checkBox<&TForm1::cbAutorecord>("Autorecord", false),
        Rows::spinBox<&TForm1::spQuality>("Quality", 50),
        Rows::spinBox<&TForm1::spFrames>("Frames", 1000),
        radioButton<&TForm1::rbYMD>("YMD", true),
        radioButton<&TForm1::rbDMY>("DMY", false),
        edit<&TForm1::edMovies>("MoviesFolder", T::Text, {}, besideExecutable<kMoviesSub>),
        edit<&TForm1::edSnapshots>("Snapshots", T::Text, {}, besideExecutable<kSnapshotsSub>),
        edit<&TForm1::edPort>("Port", T::Text, QStringLiteral("80")),
        // The server starts at the end of start-up, once every setting is in place.
        {"Server", T::Boolean, false, nullptr,
         [](TForm1 &f, const QVariant &v) {
             // Signals of the box are blocked for this scope, so loading the value runs no slot
             // connected to its change.
             const QSignalBlocker quiet(f.cbServer);
             f.cbServer->setChecked(v.toBool());
         },
         [](const TForm1 &f) -> QVariant { return f.cbServer->isChecked(); }},
        edit<&TForm1::edRoot>("Root", T::Text, QString()),
        Rows::checkBox<&TForm1::cbAuth>("Auth", false),
        edit<&TForm1::edUsername>("Username", T::Text, QString()),
        edit<&TForm1::edPassword>("Password", T::Secret, QString()),
        Rows::checkBox<&TForm1::cbShow>("Show", false),
        edit<&TForm1::edImage>("Image", T::Text, QStringLiteral("image1.jpg")),
        Rows::checkBox<&TForm1::cbForceImage>("ForceImage", false),
        Rows::spinBox<&TForm1::spDays>("Days", 7),
        Rows::checkBox<&TForm1::cbDelete>("Delete", false),
        Rows::checkBox<&TForm1::cbRecycle>("Recycle", true),
        // The time of day at which the file is read, when missing; only the time of day counts.
        {"Time", T::Time, {}, [](const TForm1 &) -> QVariant { return Now().time(); },
         [](TForm1 &f, const QVariant &v) { f.DateTimePicker1->setTime(v.toTime()); },
         [](const TForm1 &f) -> QVariant { return f.DateTimePicker1->time(); }},
        Rows::checkBox<&TForm1::cbMinimize>("Minimize", false),
        Rows::checkBox<&TForm1::cbStartMinimized>("StartMinimized", false),
        Rows::checkBox<&TForm1::cbPrompt>("Prompt", true),
        edit<&TForm1::edPlayer>("Player", T::Text, {}, besideExecutable<kPlayerSub>),
        Rows::checkBox<&TForm1::cbEnableRemote>("Remote", false),
        // Missing: the key the box has when the window is created.
        edit<&TForm1::edKey>("RemoteKey", T::Secret, {}, [](const TForm1 &f) -> QVariant { return f.edKey->text(); }),
    };
    // The span views the static array, so it stays valid for the whole run; its length is the
    // array's.
    return rows;
}

} // namespace kestrune
