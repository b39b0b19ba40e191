#include "test_device.h"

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
G_DEFINE_TYPE(KestruneBusySrc, kestrune_busy_src, GST_TYPE_BIN)

static GstStateChangeReturn kestrune_busy_src_change_state(GstElement *element, GstStateChange transition)
{
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        GST_ELEMENT_ERROR(element, RESOURCE, BUSY, ("Device is in use by another program."), (NULL));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(kestrune_busy_src_parent_class)->change_state(element, transition);
}

static void kestrune_busy_src_init(KestruneBusySrc *self)
{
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

typedef struct {
    GstDevice parent;
    gboolean fail;
    gint width, height, fps, die_after;
    gchar *pattern;
} KestruneTestDevice;
typedef struct {
    GstDeviceClass parent_class;
} KestruneTestDeviceClass;

GType kestrune_test_device_get_type(void);
G_DEFINE_TYPE(KestruneTestDevice, kestrune_test_device, GST_TYPE_DEVICE)

static GstElement *kestrune_test_device_create_element(GstDevice *device, const gchar *name)
{
    KestruneTestDevice *self = (KestruneTestDevice *)device;
    GstElement *element;
    if (self->fail) {
        element = GST_ELEMENT(g_object_new(kestrune_busy_src_get_type(), NULL));
    } else {
        gchar *die = self->die_after > 0 ? g_strdup_printf(" ! identity error-after=%d", self->die_after) : g_strdup("");
        gchar *desc = g_strdup_printf(
            "videotestsrc is-live=true pattern=%s ! video/x-raw,width=%d,height=%d,framerate=%d/1%s "
            "! videobalance name=balance",
            self->pattern, self->width, self->height, self->fps, die);
        g_free(die);
        GError *err = NULL;
        element = gst_parse_bin_from_description(desc, TRUE, &err);
        g_free(desc);
        if (!element) {
            g_clear_error(&err);
            return NULL;
        }
    }
    if (name)
        gst_object_set_name(GST_OBJECT(element), name);
    return element;
}

static void kestrune_test_device_finalize(GObject *object)
{
    g_free(((KestruneTestDevice *)object)->pattern);
    G_OBJECT_CLASS(kestrune_test_device_parent_class)->finalize(object);
}

static void kestrune_test_device_init(KestruneTestDevice *self) { (void)self; }

static void kestrune_test_device_class_init(KestruneTestDeviceClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = kestrune_test_device_create_element;
    G_OBJECT_CLASS(klass)->finalize = kestrune_test_device_finalize;
}

/* Parses "WxH[@FPS][:PATTERN][!N]" (the entry is changed); FALSE when it is not of that form. */
static gboolean parse_entry(gchar *entry, gint *w, gint *h, gint *fps, gint *die_after, gchar **pattern)
{
    gchar *end = NULL;
    gchar *bang = strchr(entry, '!');
    *die_after = 0;
    if (bang) {
        *bang = '\0';
        long n = strtol(bang + 1, &end, 10);
        if (end == bang + 1 || *end != '\0' || n < 1)
            return FALSE;
        *die_after = (gint)n;
    }
    long lw = strtol(entry, &end, 10);
    if (end == entry || *end != 'x')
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
    const gchar *pat = "smpte";
    if (*end == ':')
        pat = end + 1;
    else if (*end != '\0')
        return FALSE;
    if (lw < 1 || lh < 1 || lw > 8192 || lh > 8192 || lfps < 1 || lfps > 240 || *pat == '\0')
        return FALSE;
    *w = (gint)lw;
    *h = (gint)lh;
    *fps = (gint)lfps;
    *pattern = g_strdup(pat);
    return TRUE;
}

static GstDevice *make_device(gint index, gboolean fail, gint w, gint h, gint fps, gint die_after, gchar *pattern)
{
    gchar *name = fail ? g_strdup_printf("Test Camera %d (in use)", index) : g_strdup_printf("Test Camera %d", index);
    GstCaps *caps = fail ? gst_caps_new_empty_simple("video/x-raw")
                         : gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, w, "height", G_TYPE_INT, h,
                                               "framerate", GST_TYPE_FRACTION, fps, 1, NULL);
    GstStructure *props = gst_structure_new("kestrune-test-device-properties", "device.api", G_TYPE_STRING,
                                            "kestrune-test", NULL);
    KestruneTestDevice *dev = (KestruneTestDevice *)g_object_new(kestrune_test_device_get_type(), "display-name", name,
                                                                 "device-class", "Video/Source", "caps", caps,
                                                                 "properties", props, NULL);
    dev->fail = fail;
    dev->width = w;
    dev->height = h;
    dev->fps = fps;
    dev->die_after = die_after;
    dev->pattern = pattern;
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
    for (gchar **e = entries; *e; ++e) {
        gchar *entry = g_strstrip(*e);
        if (*entry == '\0')
            continue;
        gint w = 0, h = 0, fps = 0, die_after = 0;
        gchar *pattern = NULL;
        if (g_ascii_strcasecmp(entry, "fail") == 0)
            devices = g_list_append(devices, gst_object_ref_sink(make_device(++index, TRUE, 0, 0, 0, 0, NULL)));
        else if (parse_entry(entry, &w, &h, &fps, &die_after, &pattern))
            devices = g_list_append(devices,
                                    gst_object_ref_sink(make_device(++index, FALSE, w, h, fps, die_after, pattern)));
        else
            g_warning("KESTRUNE_TEST_CAMERAS: entry \"%s\" is neither WxH[@FPS][:PATTERN][!N] nor fail", *e);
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
    return gst_device_provider_register(plugin, "kestrunetestdeviceprovider", GST_RANK_PRIMARY,
                                        kestrune_test_device_provider_get_type()) &&
           gst_element_register(plugin, "kestrunebusysrc", GST_RANK_NONE, kestrune_busy_src_get_type());
}

#ifdef KESTRUNE_TEST_DEVICE_STATIC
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
