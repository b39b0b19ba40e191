#pragma once
// The GStreamer test camera for a test: sets the cameras the device provider lists for the object's
// lifetime ("640x480", "1280x720@30:ball", "1280x720@30/jpeg", "640x480+320x240/yuy2", "fail",
// comma-separated; see tests/gst-test-device/test_device.h).
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

class TestCamera {
public:
    // Registers the provider in this process and sets KESTRUNE_TEST_CAMERAS to cameras.
    explicit TestCamera(const QString &cameras);
    ~TestCamera();
    TestCamera(const TestCamera &) = delete;
    TestCamera &operator=(const TestCamera &) = delete;

    // Changes the cameras listed from now on.
    void setCameras(const QString &cameras);

    // The folder holding the provider as a plugin, for GST_PLUGIN_PATH of a child process.
    static QString pluginDir();
    // An environment for a child process that lists these cameras (from QProcessEnvironment::systemEnvironment()).
    QProcessEnvironment processEnvironment() const;

private:
    QString m_cameras;
    bool m_wasSet = false;
    QByteArray m_saved;
};

} // namespace testsupport
