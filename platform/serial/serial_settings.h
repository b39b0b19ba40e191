#pragma once
#include <QString>
#include <QStringList>

class IniFile;

// The settings of a serial port: the record that the port applies and that is kept in its own
// section of the settings file.
enum class BaudRate { Custom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200,
                      br38400, br56000, br57600, br115200, br128000, br256000 };
enum class StopBits { One, OnePointFive, Two };
enum class DataBits { Five, Six, Seven, Eight };
enum class Parity { None, Odd, Even, Mark, Space };
// Hardware: RTS handshaking and CTS output flow; Software: XON/XOFF both ways; None: all off;
// Custom: whatever the individual flags say.
enum class FlowControl { Hardware, Software, None, Custom };
enum class DtrControl { Disable, Enable, Handshake };
enum class RtsControl { Disable, Enable, Handshake, Toggle };

struct FlowFlags {
    bool outCtsFlow = false;
    bool outDsrFlow = false;
    DtrControl controlDtr = DtrControl::Disable;
    RtsControl controlRts = RtsControl::Disable;
    bool xonXoffOut = false;
    bool xonXoffIn = false;
    bool operator==(const FlowFlags &) const = default;
};

// This platform's first serial port.
inline constexpr const char *kDefaultSerialPort = "/dev/ttyS0";

struct SerialSettings {
    QString port = QString::fromLatin1(kDefaultSerialPort);
    BaudRate baudRate = BaudRate::br9600;
    int customBaudRate = 9600; // bits per second while baudRate is Custom
    StopBits stopBits = StopBits::One;
    DataBits dataBits = DataBits::Eight;
    Parity parity = Parity::None;
    FlowFlags flow;

    // The flow-control setting that the flags amount to (Custom when they match no preset).
    FlowControl flowControl() const;
    // Hardware, Software and None set the flags; Custom leaves them as they are.
    void setFlowControl(FlowControl fc);
    // Bits per second: the listed rate, or customBaudRate while Custom.
    int bitsPerSecond() const;
    bool operator==(const SerialSettings &) const = default;
};

// The texts of the settings file and of the settings dialog's lists, in list order.
QStringList BaudRateNames();
QStringList StopBitsNames();
QStringList DataBitsNames();
QStringList ParityNames();
QStringList FlowControlNames();
QString BaudRateName(BaudRate v);
QString StopBitsName(StopBits v);
QString DataBitsName(DataBits v);
QString ParityName(Parity v);
QString FlowControlName(FlowControl v);
int BaudRateValue(BaudRate v); // 0 for Custom

// The device path that a port name means: a name without a slash is taken under /dev.
QString SerialDevicePath(const QString &portName);

// Reads the port's keys from `section` of the INI file, each with the current setting as its default
// and matched without regard to case; text that is not recognised takes the key's fallback value.
// Throws PlatformError("Failed to load settings").
void LoadSerialSettings(const IniFile &ini, const QString &section, SerialSettings &settings);
// Writes Port, BaudRate, CustomBaudRate (only while Custom), StopBits, DataBits, Parity and
// FlowControl in that order. Throws PlatformError("Failed to store settings").
void StoreSerialSettings(IniFile &ini, const QString &section, const SerialSettings &settings);
