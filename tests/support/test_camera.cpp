/*
 * Registers the GStreamer test device provider in this process and sets its camera list through
 * KESTRUNE_TEST_CAMERAS, putting the previous value, or its absence, back on destruction.
 * processEnvironment gives a child process the same list and the plugin folder.
 */
#include "tests/support/test_camera.h"

#include "platform/capture/gst_setup.h"
#include "tests/gst-test-device/test_device.h"

namespace testsupport {

static const char kVar[] = "KESTRUNE_TEST_CAMERAS";

TestCamera::TestCamera(const QString &cameras) : m_wasSet(qEnvironmentVariableIsSet(kVar)), m_saved(qgetenv(kVar))
{
    EnsureGstInitialized();
    kestrune_test_device_register_static();
    setCameras(cameras);
}

TestCamera::~TestCamera()
{
    if (m_wasSet)
        qputenv(kVar, m_saved);
    else
        qunsetenv(kVar);
}

void TestCamera::setCameras(const QString &cameras)
{
    m_cameras = cameras;
    qputenv(kVar, cameras.toUtf8());
}

QString TestCamera::pluginDir() { return QStringLiteral(KESTRUNE_TEST_DEVICE_PLUGIN_DIR); }

QProcessEnvironment TestCamera::processEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString old = env.value(QStringLiteral("GST_PLUGIN_PATH"));
    // The plugin folder goes in front: an old path "/x" becomes "<pluginDir>:/x".
    env.insert(QStringLiteral("GST_PLUGIN_PATH"), old.isEmpty() ? pluginDir() : pluginDir() + QLatin1Char(':') + old);
    env.insert(QString::fromLatin1(kVar), m_cameras);
    return env;
}

} // namespace testsupport
