/*
 * Maps serial-port settings to and from text through tables that run parallel to the enums. Each
 * table is indexed by the enum's value, so each must keep the enum's order. Flow control is held
 * as flags: flowControl() finds the preset they equal through presetFlags, and setFlowControl
 * writes a preset's flags. LoadSerialSettings reads every key into a copy, with the current value
 * as the default, and commits the copy only when all reads succeed. StoreSerialSettings writes the
 * same names back, but flags that amount to Custom are not written themselves.
 */
#include "platform/serial/serial_settings.h"

#include "platform/core/error.h"
#include "platform/ini/ini_file.h"

#include <array>
#include <exception>

namespace {

const std::array<const char *, 16> kBaudNames = {"Custom", "110",   "300",   "600",    "1200",  "2400",
                                                  "4800",   "9600",  "14400", "19200",  "38400", "56000",
                                                  "57600",  "115200", "128000", "256000"};
// Same order as kBaudNames; Custom's 0 is no rate, because bitsPerSecond() takes customBaudRate
// for it instead.
const std::array<int, 16> kBaudValues = {0,     110,   300,   600,   1200,   2400,   4800,   9600,
                                         14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
const std::array<const char *, 3> kStopNames = {"1", "1.5", "2"};
const std::array<const char *, 4> kDataNames = {"5", "6", "7", "8"};
const std::array<const char *, 5> kParityNames = {"None", "Odd", "Even", "Mark", "Space"};
const std::array<const char *, 4> kFlowNames = {"Hardware", "Software", "None", "Custom"};

// Turns a table into the list the dialog shows, keeping its order.
template <std::size_t N> QStringList names(const std::array<const char *, N> &a)
{
    QStringList out;
    for (const char *s : a)
        out << QString::fromLatin1(s);
    return out;
}

// Index of `text` in the list, letter case ignored; -1 when it is none of them.
template <std::size_t N> int match(const std::array<const char *, N> &a, const QString &text)
{
    for (std::size_t i = 0; i < N; ++i)
        if (text.compare(QLatin1String(a[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Hardware leaves DTR disabled; a flag set beyond what a preset sets makes the settings Custom.
FlowFlags presetFlags(FlowControl fc)
{
    FlowFlags f; // None: everything off, DTR and RTS held off
    if (fc == FlowControl::Hardware) {
        f.outCtsFlow = true;
        f.controlRts = RtsControl::Handshake;
    } else if (fc == FlowControl::Software) {
        f.xonXoffOut = true;
        f.xonXoffIn = true;
    }
    return f;
}

} // namespace

FlowControl SerialSettings::flowControl() const
{
    // None is tried last and matches default-constructed flags exactly; Custom is never tried, it
    // is what remains when no preset matches.
    for (FlowControl fc : {FlowControl::Hardware, FlowControl::Software, FlowControl::None})
        if (flow == presetFlags(fc))
            return fc;
    return FlowControl::Custom;
}

void SerialSettings::setFlowControl(FlowControl fc)
{
    // Custom keeps the flags, so loading "Custom" keeps whatever flags the settings already had.
    if (fc != FlowControl::Custom)
        flow = presetFlags(fc);
}

int SerialSettings::bitsPerSecond() const
{
    return baudRate == BaudRate::Custom ? customBaudRate : BaudRateValue(baudRate);
}

QStringList BaudRateNames() { return names(kBaudNames); }
QStringList StopBitsNames() { return names(kStopNames); }
QStringList DataBitsNames() { return names(kDataNames); }
QStringList ParityNames() { return names(kParityNames); }
QStringList FlowControlNames() { return names(kFlowNames); }
QString BaudRateName(BaudRate v) { return QString::fromLatin1(kBaudNames[std::size_t(v)]); }
QString StopBitsName(StopBits v) { return QString::fromLatin1(kStopNames[std::size_t(v)]); }
QString DataBitsName(DataBits v) { return QString::fromLatin1(kDataNames[std::size_t(v)]); }
QString ParityName(Parity v) { return QString::fromLatin1(kParityNames[std::size_t(v)]); }
QString FlowControlName(FlowControl v) { return QString::fromLatin1(kFlowNames[std::size_t(v)]); }
// The enum's value indexes the table directly: br115200 is 13, and kBaudValues[13] is 115200.
int BaudRateValue(BaudRate v) { return kBaudValues[std::size_t(v)]; }

QString SerialDevicePath(const QString &portName)
{
    // "ttyS1" becomes "/dev/ttyS1", while "/tmp/port" and an empty name come back unchanged.
    if (portName.isEmpty() || portName.contains(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

void LoadSerialSettings(const IniFile &ini, const QString &section, SerialSettings &settings)
{
    try {
        // Works on a copy, so a read that throws leaves the caller's settings untouched.
        SerialSettings s = settings;
        s.port = ini.readString(section, QStringLiteral("Port"), s.port);

        int i = match(kBaudNames, ini.readString(section, QStringLiteral("BaudRate"), BaudRateName(s.baudRate)));
        // Unknown text gives 9600; "custom" in any letter case gives index 0, Custom.
        s.baudRate = i < 0 ? BaudRate::br9600 : BaudRate(i);
        if (s.baudRate == BaudRate::Custom) {
            const qint64 v = ini.readInteger(section, QStringLiteral("CustomBaudRate"), 9600);
            // Numbers outside 1..int max, such as 0 or 3000000000, fall back to 9600; the key is
            // read only while Custom, so otherwise customBaudRate keeps its value.
            s.customBaudRate = (v < 1 || v > 0x7fffffff) ? 9600 : int(v);
        }

        i = match(kStopNames, ini.readString(section, QStringLiteral("StopBits"), StopBitsName(s.stopBits)));
        s.stopBits = i < 0 ? StopBits::One : StopBits(i);
        i = match(kDataNames, ini.readString(section, QStringLiteral("DataBits"), DataBitsName(s.dataBits)));
        s.dataBits = i < 0 ? DataBits::Eight : DataBits(i);
        i = match(kParityNames, ini.readString(section, QStringLiteral("Parity"), ParityName(s.parity)));
        s.parity = i < 0 ? Parity::None : Parity(i);
        // The default is the name of the preset the current flags equal, so a missing key leaves
        // the flags as they are.
        i = match(kFlowNames, ini.readString(section, QStringLiteral("FlowControl"), FlowControlName(s.flowControl())));
        // Unrecognised text maps to Custom, which keeps the current flags instead of resetting
        // them.
        s.setFlowControl(i < 0 ? FlowControl::Custom : FlowControl(i));

        settings = s;
    } catch (const std::exception &) {
        // Any std::exception from the INI reads becomes this one PlatformError, and its own
        // message is dropped.
        throw PlatformError(QStringLiteral("Failed to load settings"));
    }
}

void StoreSerialSettings(IniFile &ini, const QString &section, const SerialSettings &settings)
{
    try {
        ini.writeString(section, QStringLiteral("Port"), settings.port);
        ini.writeString(section, QStringLiteral("BaudRate"), BaudRateName(settings.baudRate));
        // Written only while Custom, and loading reads it only then as well.
        if (settings.baudRate == BaudRate::Custom)
            ini.writeInteger(section, QStringLiteral("CustomBaudRate"), settings.customBaudRate);
        ini.writeString(section, QStringLiteral("StopBits"), StopBitsName(settings.stopBits));
        ini.writeString(section, QStringLiteral("DataBits"), DataBitsName(settings.dataBits));
        ini.writeString(section, QStringLiteral("Parity"), ParityName(settings.parity));
        // Only the preset name is written; the individual flags behind Custom are not stored.
        ini.writeString(section, QStringLiteral("FlowControl"), FlowControlName(settings.flowControl()));
    } catch (const std::exception &) {
        throw PlatformError(QStringLiteral("Failed to store settings"));
    }
}
