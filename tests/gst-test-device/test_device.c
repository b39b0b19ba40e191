/*
 * Builds a GStreamer plugin whose device provider lists test cameras described by the
 * KESTRUNE_TEST_CAMERAS environment variable, one 640x480 mode when it is unset. Probing splits
 * the variable on commas; make_device parses each entry into a KestruneTestDevice holding its
 * modes, format, pattern and an optional buffer count after which it errors, and create_element
 * turns that state into a bin built on videotestsrc. An entry of "fail" gives a device whose
 * element is a busy source that refuses to start. A compile-time macro chooses between registering
 * the plugin statically once and building a loadable module.
 */
#include "tests/gst-test-device/test_device.h"

#include <stdlib.h>
#include <string.h>

#define PLUGIN_NAME "kestrunetestdevice"
#define DEFAULT_CAMERAS "640x480"

/* ---- a source that is "in use": it links like a camera but fails to start ---- */

typedef struct {
    GstBin parent;
} KestruneBusySrc;
typedef struct {
    GstBinClass parent_class;
} KestruneBusySrcClass;

GType kestrune_busy_src_get_type(void);
/* Defines the get_type function and the kestrune_busy_src_parent_class pointer that change_state
   chains up to. */
G_DEFINE_TYPE(KestruneBusySrc, kestrune_busy_src, GST_TYPE_BIN)

static GstStateChangeReturn kestrune_busy_src_change_state(GstElement *element, GstStateChange transition)
{
    /* Refusing only the READY to PAUSED step lets the element be created, linked and set to READY
       like a real camera, then posts a resource-busy error when the pipeline starts; every other
       transition goes to the bin as usual. */
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        GST_ELEMENT_ERROR(element, RESOURCE, BUSY, ("Device is in use by another program."), (NULL));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(kestrune_busy_src_parent_class)->change_state(element, transition);
}

static void kestrune_busy_src_init(KestruneBusySrc *self)
{
    /* The inner videotestsrc only provides a real pad to ghost, so callers can link this element
       as they would a camera source. */
    GstElement *src = gst_element_factory_make("videotestsrc", NULL);
    gst_bin_add(GST_BIN(self), src);
    GstPad *pad = gst_element_get_static_pad(src, "src");
    gst_element_add_pad(GST_ELEMENT(self), gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
}

static void kestrune_busy_src_class_init(KestruneBusySrcClass *klass)
{
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    element_class->change_state = kestrune_busy_src_change_state;
    gst_element_class_set_static_metadata(element_class, "Busy test camera", "Source/Video",
                                          "A test camera that is always in use", "Kestrune");
}

/* ---- the device ---- */

#define MAX_MODES 8

/* What a camera delivers: raw video of any format (videotestsrc's choice after negotiation), or
 * only YUY2, or only image/jpeg. */
typedef enum { FORMAT_ANY_RAW, FORMAT_YUY2, FORMAT_JPEG } CameraFormat;

/* One mode; parse_mode keeps width and height within 1..8192 and fps within 1..240, and the rate
   becomes the fraction fps/1. */
typedef struct {
    gint width, height, fps;
} CameraMode;

typedef struct {
    GstDevice parent;
    /* TRUE for a "fail" entry; create_element then makes a busy source and ignores the fields
       below. */
    gboolean fail;
    CameraFormat format;
    CameraMode modes[MAX_MODES];
    /* die_after is 0 for no limit, otherwise the identity element's error-after count. Only the
       first n_modes entries of modes are meaningful. */
    gint n_modes, die_after;
    /* Owned by the device and freed in finalize; smpte when the entry names no pattern. */
    gchar *pattern;
} KestruneTestDevice;
typedef struct {
    GstDeviceClass parent_class;
} KestruneTestDeviceClass;

GType kestrune_test_device_get_type(void);
G_DEFINE_TYPE(KestruneTestDevice, kestrune_test_device, GST_TYPE_DEVICE)

/* The modes as caps: raw ones (what videotestsrc makes) or the ones the device lists. */
static GstCaps *modes_caps(const KestruneTestDevice *self, gboolean listed)
{
    GstCaps *caps = gst_caps_new_empty();
    for (gint i = 0; i < self->n_modes; ++i) {
        const CameraMode *m = &self->modes[i];
        /* listed TRUE gives the caps the device advertises, FALSE the caps for the capsfilter
           after videotestsrc; they differ only for JPEG, so 640x480@30/jpeg advertises
           image/jpeg,width=640,height=480,framerate=30/1 but filters video/x-raw,format=BGRx at
           that size. */
        const gboolean jpeg = listed && self->format == FORMAT_JPEG;
        GstStructure *s = gst_structure_new(jpeg ? "image/jpeg" : "video/x-raw", "width", G_TYPE_INT, m->width,
                                            "height", G_TYPE_INT, m->height, "framerate", GST_TYPE_FRACTION,
                                            m->fps, 1, NULL);
        /* FORMAT_ANY_RAW leaves the format field open for negotiation; YUY2 pins it in both caps. */
        if (self->format == FORMAT_YUY2)
            gst_structure_set(s, "format", G_TYPE_STRING, "YUY2", NULL);
        /* RGB in: jpegenc keeps it RGB (4:4:4, full range), more to decode than a camera's 4:2:2
         * YCbCr. */
        else if (self->format == FORMAT_JPEG && !jpeg)
            gst_structure_set(s, "format", G_TYPE_STRING, "BGRx", NULL);
        gst_caps_append_structure(caps, s);
    }
    return caps;
}

/* videotestsrc ! modes [! identity error-after=N] ! videobalance [! jpegenc] */
static GstElement *make_camera_bin(const KestruneTestDevice *self)
{
    GstElement *bin = gst_bin_new(NULL);
    GstElement *src = gst_element_factory_make("videotestsrc", NULL);
    GstElement *filter = gst_element_factory_make("capsfilter", "modes");
    GstElement *die = self->die_after > 0 ? gst_element_factory_make("identity", NULL) : NULL;
    GstElement *balance = gst_element_factory_make("videobalance", "balance");
    GstElement *enc = self->format == FORMAT_JPEG ? gst_element_factory_make("jpegenc", NULL) : NULL;
    /* Every element is made before anything is added, so a missing factory is caught first;
       identity and jpegenc are needed only when die_after or the JPEG format ask for them. */
    if (!src || !filter || !balance || (self->die_after > 0 && !die) || (self->format == FORMAT_JPEG && !enc)) {
        GstElement *made[] = {src, filter, die, balance, enc};
        for (size_t i = 0; i < G_N_ELEMENTS(made); ++i)
            if (made[i])
                gst_object_unref(gst_object_ref_sink(made[i]));
        gst_object_unref(gst_object_ref_sink(bin));
        return NULL;
    }
    /* is-live makes videotestsrc act as a live source, as a camera does. */
    g_object_set(src, "is-live", TRUE, NULL);
    /* The pattern is given as text, so gst_util_set_object_arg parses it into the property's enum
       value. */
    gst_util_set_object_arg(G_OBJECT(src), "pattern", self->pattern);
    GstCaps *caps = modes_caps(self, FALSE);
    g_object_set(filter, "caps", caps, NULL);
    gst_caps_unref(caps);
    if (die)
        g_object_set(die, "error-after", self->die_after, NULL);
    gst_bin_add_many(GST_BIN(bin), src, filter, balance, NULL);
    /* last tracks the tail of the chain so the optional identity and jpegenc slot in for any
       combination, and the bin's ghost src pad comes from whatever ends up last. */
    GstElement *last = filter;
    gst_element_link(src, filter);
    if (die) {
        gst_bin_add(GST_BIN(bin), die);
        gst_element_link(last, die);
        last = die;
    }
    gst_element_link(last, balance);
    last = balance;
    if (enc) {
        gst_bin_add(GST_BIN(bin), enc);
        gst_element_link(last, enc);
        last = enc;
    }
    GstPad *pad = gst_element_get_static_pad(last, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
}

static GstElement *kestrune_test_device_create_element(GstDevice *device, const gchar *name)
{
    KestruneTestDevice *self = (KestruneTestDevice *)device;
    /* A camera device gives NULL when a needed factory is missing; a fail device always gives a
       busy source. */
    GstElement *element = self->fail ? GST_ELEMENT(g_object_new(kestrune_busy_src_get_type(), NULL))
                                     : make_camera_bin(self);
    /* With a NULL name the element keeps the name GStreamer gave it. */
    if (element && name)
        gst_object_set_name(GST_OBJECT(element), name);
    return element;
}

static void kestrune_test_device_finalize(GObject *object)
{
    g_free(((KestruneTestDevice *)object)->pattern);
    G_OBJECT_CLASS(kestrune_test_device_parent_class)->finalize(object);
}

/* GObject zeroes the instance, and make_device fills the fields after construction. */
static void kestrune_test_device_init(KestruneTestDevice *self) { (void)self; }

static void kestrune_test_device_class_init(KestruneTestDeviceClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = kestrune_test_device_create_element;
    G_OBJECT_CLASS(klass)->finalize = kestrune_test_device_finalize;
}

/* Parses one "WxH[@FPS]"; FALSE when it is not of that form. */
static gboolean parse_mode(const gchar *text, CameraMode *mode)
{
    /* For "1280x720@60" the first strtol stops at x giving 1280, the second stops at @ giving 720
       and the third gives 60, which must end the text; "1280x720" takes the default 30. */
    gchar *end = NULL;
    long lw = strtol(text, &end, 10);
    if (end == text || *end != 'x')
        return FALSE;
    const gchar *p = end + 1;
    long lh = strtol(p, &end, 10);
    if (end == p)
        return FALSE;
    long lfps = 30;
    if (*end == '@') {
        p = end + 1;
        lfps = strtol(p, &end, 10);
        if (end == p)
            return FALSE;
    }
    /* Trailing text such as "640x480p" is refused; the ranges are checked on long before narrowing
       to gint. */
    if (*end != '\0' || lw < 1 || lh < 1 || lw > 8192 || lh > 8192 || lfps < 1 || lfps > 240)
        return FALSE;
    mode->width = (gint)lw;
    mode->height = (gint)lh;
    mode->fps = (gint)lfps;
    return TRUE;
}

/* Parses "WxH[@FPS][+WxH[@FPS]...][/FORMAT][:PATTERN][!N]" into dev (the entry is changed);
 * FALSE when it is not of that form. */
static gboolean parse_entry(gchar *entry, KestruneTestDevice *dev)
{
    /* Suffixes are cut off in place in the order !, :, /, so each later search sees only the text
       before the earlier cut; "320x240+640x480/yuy2:ball!50" gives die_after 50, pattern ball,
       format YUY2 and two modes. */
    gchar *end = NULL;
    gchar *bang = strchr(entry, '!');
    dev->die_after = 0;
    if (bang) {
        *bang = '\0';
        long n = strtol(bang + 1, &end, 10);
        /* The count must be a whole number of at least 1 with nothing after it, so "!0" and a bare
           "!" are refused. */
        if (end == bang + 1 || *end != '\0' || n < 1)
            return FALSE;
        dev->die_after = (gint)n;
    }
    const gchar *pat = "smpte";
    gchar *colon = strchr(entry, ':');
    if (colon) {
        *colon = '\0';
        /* pat points into entry, so it is copied only once the whole entry has parsed. */
        pat = colon + 1;
        if (*pat == '\0')
            return FALSE;
    }
    dev->format = FORMAT_ANY_RAW;
    gchar *slash = strchr(entry, '/');
    if (slash) {
        *slash = '\0';
        if (g_ascii_strcasecmp(slash + 1, "jpeg") == 0)
            dev->format = FORMAT_JPEG;
        else if (g_ascii_strcasecmp(slash + 1, "yuy2") == 0)
            dev->format = FORMAT_YUY2;
        else
            return FALSE;
    }
    /* An empty mode part such as in "/jpeg" splits into an empty vector, so modes[0] is NULL and
       the entry is refused. */
    gchar **modes = g_strsplit(entry, "+", -1);
    gboolean ok = modes[0] != NULL;
    dev->n_modes = 0;
    for (gchar **m = modes; ok && *m; ++m) {
        /* The bound is checked before parse_mode writes, so a ninth mode fails without writing
           past modes; the whole entry is then refused. */
        ok = dev->n_modes < MAX_MODES && parse_mode(*m, &dev->modes[dev->n_modes]);
        ++dev->n_modes;
    }
    g_strfreev(modes);
    if (!ok)
        return FALSE;
    dev->pattern = g_strdup(pat);
    return TRUE;
}

/* A device from an entry, or NULL (with a warning) when the entry is not understood. */
static GstDevice *make_device(gint index, gchar *entry)
{
    const gboolean fail = g_ascii_strcasecmp(entry, "fail") == 0;
    /* Zeroed so a fail device gets no modes and no pattern, and a refused entry holds nothing
       allocated. */
    KestruneTestDevice parsed = {0};
    if (!fail && !parse_entry(entry, &parsed))
        return NULL;
    gchar *name = fail ? g_strdup_printf("Test Camera %d (in use)", index) : g_strdup_printf("Test Camera %d", index);
    GstCaps *caps = fail ? gst_caps_new_empty_simple("video/x-raw") : modes_caps(&parsed, TRUE);
    GstStructure *props = gst_structure_new("kestrune-test-device-properties", "device.api", G_TYPE_STRING,
                                            "kestrune-test", NULL);
    KestruneTestDevice *dev = (KestruneTestDevice *)g_object_new(kestrune_test_device_get_type(), "display-name", name,
                                                                 "device-class", "Video/Source", "caps", caps,
                                                                 "properties", props, NULL);
    /* These are plain struct fields, not properties, so they are set after construction; the
       pattern's ownership moves to dev. */
    dev->fail = fail;
    dev->format = parsed.format;
    memcpy(dev->modes, parsed.modes, sizeof dev->modes);
    dev->n_modes = parsed.n_modes;
    dev->die_after = parsed.die_after;
    dev->pattern = parsed.pattern;
    g_free(name);
    gst_caps_unref(caps);
    gst_structure_free(props);
    return GST_DEVICE(dev);
}

/* ---- the provider ---- */

typedef struct {
    GstDeviceProvider parent;
} KestruneTestDeviceProvider;
typedef struct {
    GstDeviceProviderClass parent_class;
} KestruneTestDeviceProviderClass;

GType kestrune_test_device_provider_get_type(void);
G_DEFINE_TYPE(KestruneTestDeviceProvider, kestrune_test_device_provider, GST_TYPE_DEVICE_PROVIDER)

static GList *kestrune_test_device_provider_probe(GstDeviceProvider *provider)
{
    (void)provider;
    const gchar *env = g_getenv("KESTRUNE_TEST_CAMERAS");
    gchar **entries = g_strsplit(env ? env : DEFAULT_CAMERAS, ",", -1);
    GList *devices = NULL;
    gint index = 0;
    /* Entries are trimmed and empty ones skipped, so "640x480, ,fail" gives two cameras. */
    for (gchar **e = entries; *e; ++e) {
        gchar *entry = g_strstrip(*e);
        if (*entry == '\0')
            continue;
        /* make_device cuts its argument in place, so it gets a copy and entry stays whole for the
           warning. */
        gchar *copy = g_strdup(entry);
        GstDevice *dev = make_device(index + 1, copy);
        g_free(copy);
        if (dev) {
            /* index counts only accepted devices, so the display names run Test Camera 1, 2 and on
               without gaps after a refused entry. */
            ++index;
            devices = g_list_append(devices, gst_object_ref_sink(dev));
        } else {
            g_warning("KESTRUNE_TEST_CAMERAS: entry \"%s\" is neither "
                      "WxH[@FPS][+WxH[@FPS]...][/jpeg|/yuy2][:PATTERN][!N] nor fail",
                      entry);
        }
    }
    g_strfreev(entries);
    return devices;
}

static void kestrune_test_device_provider_init(KestruneTestDeviceProvider *self) { (void)self; }

static void kestrune_test_device_provider_class_init(KestruneTestDeviceProviderClass *klass)
{
    GstDeviceProviderClass *dp_class = GST_DEVICE_PROVIDER_CLASS(klass);
    dp_class->probe = kestrune_test_device_provider_probe;
    gst_device_provider_class_set_static_metadata(dp_class, "Kestrune test camera provider", "Video/Source",
                                                  "Lists test cameras made of videotestsrc", "Kestrune");
}

static gboolean plugin_init(GstPlugin *plugin)
{
    /* Both registrations must succeed; the busy source gets rank none, so auto-plugging does not
       pick it. */
    return gst_device_provider_register(plugin, "kestrunetestdeviceprovider", GST_RANK_PRIMARY,
                                        kestrune_test_device_provider_get_type()) &&
           gst_element_register(plugin, "kestrunebusysrc", GST_RANK_NONE, kestrune_busy_src_get_type());
}

#ifdef KESTRUNE_TEST_DEVICE_STATIC
/* g_once_init_enter makes the registration happen at most once, even across threads; later calls
   return its first result. */
gboolean kestrune_test_device_register_static(void)
{
    static gsize done = 0;
    static gboolean ok = FALSE;
    if (g_once_init_enter(&done)) {
        ok = gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, PLUGIN_NAME,
                                        "Kestrune test cameras", plugin_init, "1.0", "LGPL", "kestrune", "Kestrune",
                                        "https://localhost/");
        g_once_init_leave(&done, 1);
    }
    return ok;
}
#else
#define PACKAGE "kestrune"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kestrunetestdevice, "Kestrune test cameras", plugin_init,
                  "1.0", "LGPL", "kestrune", "https://localhost/")
#endif
