/*
 * Exposes V4L2 user controls and video inputs, and a GStreamer color balance, through the
 * PictureControls and VideoInputs interfaces. Each V4L2 object opens the device node itself and
 * issues ioctls on it for every call. The balance object keeps a reference to the element and
 * addresses channels by their position in its channel list. The factories return null when there
 * is nothing worth offering; failures to open or to set something throw PlatformError.
 */
#include "platform/capture/driver_controls.h"

#include "platform/core/error.h"
#include "platform/core/unique_fd.h"

#include <gst/video/colorbalance.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Retries only while a signal interrupts the call (EINTR); other failures return -1 with errno set
// for the caller's message.
int xioctl(int fd, unsigned long request, void *arg)
{
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// The device node opened for the controls; throws when it cannot be opened.
UniqueFd openNode(const QString &path)
{
    // O_NONBLOCK keeps open from waiting on the device, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    UniqueFd fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        throw PlatformError(QStringLiteral("Cannot open %1: %2").arg(path, SystemErrorText(errno)));
    return fd;
}

QString fromV4l2(const __u8 *text, size_t size)
{
    // V4L2 name fields need not end in a NUL, so the length is bounded by the field size.
    return QString::fromUtf8(reinterpret_cast<const char *>(text), int(strnlen(reinterpret_cast<const char *>(text), size)));
}

class V4l2Controls final : public PictureControls {
public:
    explicit V4l2Controls(const QString &path) : m_node(openNode(path)) {}

    QList<PictureControl> List() override
    {
        QList<PictureControl> result;
        v4l2_queryctrl q{};
        // NEXT_CTRL asks the driver for the first control with an id above the given one, so
        // starting at the class base walks the user class from its start.
        q.id = V4L2_CTRL_CLASS_USER | V4L2_CTRL_FLAG_NEXT_CTRL;
        while (xioctl(m_node.get(), VIDIOC_QUERYCTRL, &q) == 0) {
            const quint32 id = q.id;
            // Controls come back in rising id order, so the first id of another class ends the
            // user class.
            if (V4L2_CTRL_ID2CLASS(id) != V4L2_CTRL_CLASS_USER)
                break;
            // Disabled and read-only controls are skipped, and only integer, boolean, menu and
            // integer-menu controls are kept.
            const bool usable = !(q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) &&
                                (q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN ||
                                 q.type == V4L2_CTRL_TYPE_MENU || q.type == V4L2_CTRL_TYPE_INTEGER_MENU);
            if (usable) {
                PictureControl c;
                c.id = id;
                c.name = fromV4l2(q.name, sizeof q.name);
                c.minimum = q.minimum;
                c.maximum = q.maximum;
                // A reported step of 0 is taken as 1.
                c.step = q.step > 0 ? q.step : 1;
                c.defaultValue = q.default_value;
                c.boolean = q.type == V4L2_CTRL_TYPE_BOOLEAN;
                v4l2_control v{};
                v.id = id;
                // If the current value cannot be read, the default is shown instead.
                c.value = xioctl(m_node.get(), VIDIOC_G_CTRL, &v) == 0 ? v.value : q.default_value;
                if (q.type == V4L2_CTRL_TYPE_MENU || q.type == V4L2_CTRL_TYPE_INTEGER_MENU) {
                    // One entry per index from minimum to maximum, so menu[i - minimum] belongs to
                    // index i; indexes the driver rejects stay as empty strings.
                    for (int i = q.minimum; i <= q.maximum; ++i) {
                        v4l2_querymenu m{};
                        m.id = id;
                        m.index = quint32(i);
                        if (xioctl(m_node.get(), VIDIOC_QUERYMENU, &m) != 0)
                            c.menu.append(QString());
                        else if (q.type == V4L2_CTRL_TYPE_MENU)
                            c.menu.append(fromV4l2(m.name, sizeof m.name));
                        else
                            c.menu.append(QString::number(m.value));
                    }
                }
                result.append(c);
            }
            // The driver filled q in, so it is cleared and the next query starts after this id.
            q = v4l2_queryctrl{};
            q.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
        }
        return result;
    }

    void Set(quint32 id, int value) override
    {
        v4l2_control v{};
        v.id = id;
        v.value = value;
        if (xioctl(m_node.get(), VIDIOC_S_CTRL, &v) != 0)
            throw PlatformError(QStringLiteral("Cannot set the control: %1").arg(SystemErrorText(errno)));
    }

private:
    UniqueFd m_node;
};

class V4l2Inputs final : public VideoInputs {
public:
    explicit V4l2Inputs(const QString &path) : m_node(openNode(path)) {}

    QList<VideoInput> List() override
    {
        QList<VideoInput> result;
        for (quint32 i = 0;; ++i) {
            v4l2_input in{};
            in.index = i;
            if (xioctl(m_node.get(), VIDIOC_ENUMINPUT, &in) != 0)
                break;
            // Inputs are counted from index 0 until the first index the driver rejects.
            result.append({int(i), fromV4l2(in.name, sizeof in.name)});
        }
        return result;
    }

    int Current() override
    {
        int index = 0;
        if (xioctl(m_node.get(), VIDIOC_G_INPUT, &index) != 0)
            throw PlatformError(QStringLiteral("Cannot read the input: %1").arg(SystemErrorText(errno)));
        return index;
    }

    void Select(int index) override
    {
        if (xioctl(m_node.get(), VIDIOC_S_INPUT, &index) != 0)
            throw PlatformError(QStringLiteral("Cannot select the input: %1").arg(SystemErrorText(errno)));
    }

private:
    UniqueFd m_node;
};

class BalanceControls final : public PictureControls {
public:
    explicit BalanceControls(GstColorBalance *balance) : m_balance(GST_COLOR_BALANCE(g_object_ref(balance))) {}
    ~BalanceControls() override { g_object_unref(m_balance); }

    QList<PictureControl> List() override
    {
        QList<PictureControl> result;
        quint32 id = 0;
        // A channel's id is its position in the list; Set walks the same list to find it again.
        for (const GList *l = gst_color_balance_list_channels(m_balance); l; l = l->next, ++id) {
            auto *ch = GST_COLOR_BALANCE_CHANNEL(l->data);
            PictureControl c;
            c.id = id;
            QString label = QString::fromUtf8(ch->label);
            // The last '_'-separated part, lower-cased with a capital first letter:
            // "XV_BRIGHTNESS" becomes "Brightness". A label with no '_' gives lastIndexOf -1 and
            // so keeps the whole label.
            const int dot = label.lastIndexOf(QLatin1Char('_'));
            c.name = label.mid(dot + 1).toLower();
            if (!c.name.isEmpty())
                c.name[0] = c.name[0].toUpper();
            c.minimum = ch->min_value;
            c.maximum = ch->max_value;
            // The channel reports no default, so the middle of its range stands in.
            c.defaultValue = (ch->min_value + ch->max_value) / 2;
            c.value = gst_color_balance_get_value(m_balance, ch);
            result.append(c);
        }
        return result;
    }

    void Set(quint32 id, int value) override
    {
        const GList *l = gst_color_balance_list_channels(m_balance);
        for (quint32 i = 0; l && i < id; ++i)
            l = l->next;
        // An id past the end of the channel list ends in an error.
        if (!l)
            throw PlatformError(QStringLiteral("No such picture control."));
        gst_color_balance_set_value(m_balance, GST_COLOR_BALANCE_CHANNEL(l->data), value);
    }

private:
    GstColorBalance *m_balance;
};

} // namespace

std::unique_ptr<PictureControls> OpenV4l2Controls(const QString &devicePath)
{
    auto controls = std::make_unique<V4l2Controls>(devicePath);
    // Opening throws when the node cannot be opened; a node that opens but has no usable control
    // gives null instead.
    if (controls->List().isEmpty())
        return nullptr;
    return controls;
}

std::unique_ptr<VideoInputs> OpenV4l2Inputs(const QString &devicePath)
{
    auto inputs = std::make_unique<V4l2Inputs>(devicePath);
    // With fewer than two inputs there is nothing to choose, so no selector is offered.
    if (inputs->List().size() < 2)
        return nullptr;
    return inputs;
}

std::unique_ptr<PictureControls> ColorBalanceControls(GstColorBalance *balance)
{
    // A null element, or one with no channels, offers no controls.
    if (!balance || !gst_color_balance_list_channels(balance))
        return nullptr;
    return std::make_unique<BalanceControls>(balance);
}
