#pragma once
#include <QList>
#include <QString>

typedef struct _GstDevice GstDevice;

// A video source of an enumeration (holds its own reference); a default one is "no device".
class CaptureDevice {
public:
    CaptureDevice() = default;
    explicit CaptureDevice(GstDevice *device); // takes a new reference
    CaptureDevice(const CaptureDevice &other);
    CaptureDevice &operator=(const CaptureDevice &other);
    ~CaptureDevice();

    bool isNull() const { return m_device == nullptr; }
    GstDevice *gstDevice() const { return m_device; }
    QString displayName() const;
    // The V4L2 device node the device stands for, or empty.
    QString v4l2Path() const;

private:
    GstDevice *m_device = nullptr;
};

// The video sources ("Video/Source") as one enumeration, probed without starting a monitor.
class DeviceEnum {
public:
    DeviceEnum(); // enumerates at once
    // Replaces the enumeration by a fresh one.
    void Refresh();
    int Count() const { return int(m_devices.size()); }
    // Display names in the enumeration's order.
    QString FriendlyName(int index) const;
    // The device at a position in a fresh enumeration: none when the position is not below
    // Count() or lies past the end of the fresh one. Throws PlatformError when the fresh
    // enumeration has no device at all.
    CaptureDevice DeviceAt(int position) const;

    static QList<CaptureDevice> Enumerate();

private:
    QList<CaptureDevice> m_devices;
};
