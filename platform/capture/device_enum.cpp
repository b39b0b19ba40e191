/*
 * Wraps GStreamer devices of class "Video/Source" in CaptureDevice values and keeps one
 * enumeration of them for listing names. Each CaptureDevice holds its own reference, taken when it
 * is constructed or copied and dropped when it is destroyed or reassigned. DeviceAt checks the
 * position against the stored enumeration but takes the device from a new one.
 */
#include "platform/capture/device_enum.h"

#include "platform/capture/gst_setup.h"
#include "platform/core/error.h"

#include <gst/gst.h>

CaptureDevice::CaptureDevice(GstDevice *device) : m_device(device ? GST_DEVICE(gst_object_ref(device)) : nullptr) {}

CaptureDevice::CaptureDevice(const CaptureDevice &other) : CaptureDevice(other.m_device) {}

CaptureDevice &CaptureDevice::operator=(const CaptureDevice &other)
{
    if (this != &other) {
        GstDevice *old = m_device;
        // The new reference is taken before the old one is dropped, so assigning a wrapper of the
        // same GstDevice never frees it in between.
        m_device = other.m_device ? GST_DEVICE(gst_object_ref(other.m_device)) : nullptr;
        if (old)
            gst_object_unref(old);
    }
    return *this;
}

CaptureDevice::~CaptureDevice()
{
    if (m_device)
        gst_object_unref(m_device);
}

QString CaptureDevice::displayName() const
{
    if (!m_device)
        return QString();
    gchar *name = gst_device_get_display_name(m_device);
    QString result = QString::fromUtf8(name);
    g_free(name);
    return result;
}

QString CaptureDevice::v4l2Path() const
{
    if (!m_device)
        return QString();
    QString path;
    if (GstStructure *props = gst_device_get_properties(m_device)) {
        const gchar *api = gst_structure_get_string(props, "device.api");
        // "api.v4l2.path" is preferred; "device.path" is used only when "device.api" says "v4l2".
        // Both strings belong to props, so they are copied before it is freed.
        const gchar *p = gst_structure_get_string(props, "api.v4l2.path");
        if (!p && api && g_str_equal(api, "v4l2"))
            p = gst_structure_get_string(props, "device.path");
        if (p)
            path = QString::fromUtf8(p);
        gst_structure_free(props);
    }
    return path;
}

QList<CaptureDevice> DeviceEnum::Enumerate()
{
    EnsureGstInitialized();
    QList<CaptureDevice> result;
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    // The CaptureDevice constructor takes its own reference, so releasing the list's references at
    // the next step leaves the stored devices alive.
    for (GList *l = devices; l; l = l->next)
        result.append(CaptureDevice(GST_DEVICE(l->data)));
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return result;
}

DeviceEnum::DeviceEnum() : m_devices(Enumerate()) {}

void DeviceEnum::Refresh() { m_devices = Enumerate(); }

QString DeviceEnum::FriendlyName(int index) const
{
    return index >= 0 && index < Count() ? m_devices.at(index).displayName() : QString();
}

CaptureDevice DeviceEnum::DeviceAt(int position) const
{
    if (position < 0 || position >= Count())
        return CaptureDevice();
    // If devices were added or removed since the last Refresh, this position may name a different
    // device or none.
    const QList<CaptureDevice> fresh = Enumerate();
    if (fresh.isEmpty())
        throw PlatformError(QStringLiteral("No video source is present."));
    return position < fresh.size() ? fresh.at(position) : CaptureDevice();
}
