#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

typedef struct _GstColorBalance GstColorBalance;

// One picture control of a capture driver (brightness, contrast, ...).
struct PictureControl {
    quint32 id = 0;
    QString name;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    bool boolean = false;
    QStringList menu; // item texts from minimum on, for a menu control
};

// The picture controls a driver offers; a set takes effect at once. Failures throw PlatformError.
class PictureControls {
public:
    virtual ~PictureControls() = default;
    virtual QList<PictureControl> List() = 0;
    virtual void Set(quint32 id, int value) = 0;
};

// A video input of a capture device (composite, S-Video, tuner ...).
struct VideoInput {
    int index = 0;
    QString name;
};

// The inputs a capture device switches between. Failures throw PlatformError.
class VideoInputs {
public:
    virtual ~VideoInputs() = default;
    virtual QList<VideoInput> List() = 0;
    virtual int Current() = 0;
    virtual void Select(int index) = 0;
};

// The user controls of a V4L2 device node (nullptr when it has none).
std::unique_ptr<PictureControls> OpenV4l2Controls(const QString &devicePath);
// The inputs of a V4L2 device node (nullptr when it has fewer than two).
std::unique_ptr<VideoInputs> OpenV4l2Inputs(const QString &devicePath);
// The channels of a GStreamer colour-balance element (nullptr when it has none).
std::unique_ptr<PictureControls> ColorBalanceControls(GstColorBalance *balance);
