/*
 * Picks one fixed capture mode from the caps a device offers. Each caps structure that is
 * image/jpeg, or raw video with a convertible format, and that has no features, "any" features or
 * system memory, is expanded into candidates, one for each width and height choice, each carrying
 * the structure's highest frame rate and preferred raw format. better() orders the candidates, and
 * the first becomes a single-structure caps holding only the fields the mode fixes.
 */
#include "platform/capture/device_mode.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Raw formats by preference where a mode offers several: the fewer steps to 24-bit BGR, the better.
const char *const kRawPreference[] = {"BGR",  "BGRx", "BGRA", "RGB",  "RGBx", "xRGB", "xBGR", "ARGB", "ABGR", "RGBA",
                                      "YUY2", "UYVY", "YVYU", "I420", "YV12", "NV12", "NV21", "GRAY8"};
// One past the last table index: the rank of every format not in the table, so any listed format
// ranks ahead of it.
constexpr int kUnlisted = int(std::size(kRawPreference));

int formatRank(const char *format)
{
    for (int i = 0; i < kUnlisted; ++i)
        if (std::strcmp(kRawPreference[i], format) == 0)
            return i;
    return kUnlisted;
}

// Names GStreamer does not know, and encoded formats, cannot be converted and are skipped.
bool convertible(const char *format)
{
    const GstVideoFormat f = gst_video_format_from_string(format);
    return f != GST_VIDEO_FORMAT_UNKNOWN && f != GST_VIDEO_FORMAT_ENCODED;
}

struct Candidate {
    bool jpeg = false;
    std::string format; // raw only
    int width = 0, height = 0; // 0: the mode leaves it open
    int fpsN = 0, fpsD = 1;    // 0/1: open or variable
    int rank = kUnlisted;
    // Index of the caps structure the candidate came from; the last tie-break, so earlier
    // structures win.
    int order = 0;

    bool sized() const { return width > 0 && height > 0; }
    bool largeEnough() const { return width >= kModeMinWidth && height >= kModeMinHeight; }
    long long area() const { return (long long)width * height; }
};

// The values worth trying for one dimension: each listed value, or from a range the smallest of at
// least minimum (its largest when none is).
void intChoices(const GValue *v, int minimum, std::vector<int> &out)
{
    // An absent field adds nothing; the caller then substitutes 0, meaning the size is left open.
    if (!v)
        return;
    if (G_VALUE_HOLDS_INT(v)) {
        out.push_back(g_value_get_int(v));
    } else if (GST_VALUE_HOLDS_INT_RANGE(v)) {
        // With lo 160, hi 1280, step 16 and minimum 424: (264 + 15) / 16 = 17 steps, 160 + 272 =
        // 432. std::min keeps the rounded value within hi, and a minimum above hi falls back to
        // hi.
        const int lo = gst_value_get_int_range_min(v), hi = gst_value_get_int_range_max(v);
        const int step = std::max(1, gst_value_get_int_range_step(v));
        int pick = hi;
        if (minimum <= lo)
            pick = lo;
        else if (minimum <= hi)
            pick = std::min(hi, lo + (minimum - lo + step - 1) / step * step);
        out.push_back(pick);
    } else if (GST_VALUE_HOLDS_LIST(v)) {
        // Each list element contributes its own choice, so a list of sizes yields one candidate
        // dimension per element.
        for (guint i = 0; i < gst_value_list_get_size(v); ++i)
            intChoices(gst_value_list_get_value(v, i), minimum, out);
    }
}

bool fasterThan(int n1, int d1, int n2, int d2) { return gst_util_fraction_compare(n1, d1, n2, d2) > 0; }

// The highest frame rate a value allows; false when it names none.
bool bestRate(const GValue *v, int &n, int &d)
{
    if (!v)
        return false;
    if (GST_VALUE_HOLDS_FRACTION(v)) {
        n = gst_value_get_fraction_numerator(v);
        d = gst_value_get_fraction_denominator(v);
        // A fraction with a denominator of 0 or less names no rate.
        return d > 0;
    }
    // A range counts as its upper end.
    if (GST_VALUE_HOLDS_FRACTION_RANGE(v))
        return bestRate(gst_value_get_fraction_range_max(v), n, d);
    if (GST_VALUE_HOLDS_LIST(v)) {
        bool any = false;
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            int cn = 0, cd = 1;
            // The first valid element is taken unconditionally; only later ones are compared
            // against it.
            if (bestRate(gst_value_list_get_value(v, i), cn, cd) && (!any || fasterThan(cn, cd, n, d))) {
                n = cn;
                d = cd;
                any = true;
            }
        }
        return any;
    }
    return false;
}

// The preferred convertible raw format a structure allows; false when it allows none.
bool bestFormat(const GstStructure *s, std::string &format, int &rank)
{
    const GValue *v = gst_structure_get_value(s, "format");
    // A structure with no format field lets the grabber choose, so the first preference, BGR, is
    // taken with rank 0.
    if (!v) {
        format = kRawPreference[0];
        rank = 0;
        return true;
    }
    std::vector<const char *> offered;
    if (G_VALUE_HOLDS_STRING(v)) {
        offered.push_back(g_value_get_string(v));
    } else if (GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue *e = gst_value_list_get_value(v, i);
            if (G_VALUE_HOLDS_STRING(e))
                offered.push_back(g_value_get_string(e));
        }
    }
    bool found = false;
    for (const char *f : offered) {
        if (!f || !convertible(f))
            continue;
        const int r = formatRank(f);
        // The lowest rank wins; among formats of equal rank, including unlisted ones, the first
        // offered is kept.
        if (!found || r < rank) {
            format = f;
            rank = r;
            found = true;
        }
    }
    return found;
}

// A strict "a before b" order for min_element. Sized beats open, and large enough beats too small.
// Among sizes that are large enough, the smaller area wins; among sizes that are too small, the
// larger wins. For example, 424x318 beats 640x480, but 352x288 beats 320x240. Then the faster rate
// wins, raw beats JPEG, the lower format rank wins, and the earlier structure wins.
bool better(const Candidate &a, const Candidate &b)
{
    if (a.sized() != b.sized())
        return a.sized();
    if (a.largeEnough() != b.largeEnough())
        return a.largeEnough();
    if (a.area() != b.area())
        return a.largeEnough() ? a.area() < b.area() : a.area() > b.area();
    // An open rate of 0/1 loses to any positive rate.
    if (const int c = gst_util_fraction_compare(a.fpsN, a.fpsD, b.fpsN, b.fpsD))
        return c > 0;
    if (a.jpeg != b.jpeg)
        return !a.jpeg;
    if (a.rank != b.rank)
        return a.rank < b.rank;
    return a.order < b.order;
}

} // namespace

GstCaps *ChooseDeviceMode(const GstCaps *caps)
{
    if (!caps || gst_caps_is_any(caps))
        return nullptr;
    std::vector<Candidate> candidates;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstCapsFeatures *features = gst_caps_get_features(caps, i);
        // Structures with any other memory feature are skipped; a missing features object counts
        // as system memory.
        if (features && !gst_caps_features_is_any(features) &&
            !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
            continue;
        const GstStructure *s = gst_caps_get_structure(caps, i);
        Candidate base;
        base.order = int(i);
        if (gst_structure_has_name(s, "image/jpeg")) {
            base.jpeg = true;
            // For JPEG the rank is never compared against raw, since the raw-versus-JPEG check
            // comes first.
            base.rank = 0;
        } else if (!gst_structure_has_name(s, "video/x-raw") || !bestFormat(s, base.format, base.rank)) {
            continue;
        }
        // The result is ignored: with no usable rate, fps stays 0/1 and is left out of the
        // returned caps.
        bestRate(gst_structure_get_value(s, "framerate"), base.fpsN, base.fpsD);
        std::vector<int> widths, heights;
        intChoices(gst_structure_get_value(s, "width"), kModeMinWidth, widths);
        intChoices(gst_structure_get_value(s, "height"), kModeMinHeight, heights);
        // A placeholder of 0 still lets the structure yield a candidate, but it is not sized(), so
        // any sized candidate beats it.
        if (widths.empty())
            widths.push_back(0);
        if (heights.empty())
            heights.push_back(0);
        for (int w : widths)
            for (int h : heights) {
                // Negative sizes from a malformed field are dropped.
                if (w < 0 || h < 0)
                    continue;
                Candidate c = base;
                c.width = w;
                c.height = h;
                candidates.push_back(c);
            }
    }
    if (candidates.empty())
        return nullptr;
    // With better() as the less-than relation, the minimum element is the most preferred
    // candidate.
    const Candidate &best = *std::min_element(candidates.begin(), candidates.end(), better);
    GstStructure *s = gst_structure_new_empty(best.jpeg ? "image/jpeg" : "video/x-raw");
    if (!best.jpeg)
        gst_structure_set(s, "format", G_TYPE_STRING, best.format.c_str(), nullptr);
    // Open dimensions are left unset, so negotiation can still fix them.
    if (best.width > 0)
        gst_structure_set(s, "width", G_TYPE_INT, best.width, nullptr);
    if (best.height > 0)
        gst_structure_set(s, "height", G_TYPE_INT, best.height, nullptr);
    if (best.fpsN > 0)
        gst_structure_set(s, "framerate", GST_TYPE_FRACTION, best.fpsN, best.fpsD, nullptr);
    GstCaps *result = gst_caps_new_empty();
    gst_caps_append_structure(result, s);
    return result;
}
