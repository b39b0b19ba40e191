// Any format text at any moment in any of a few locales, and any text as a user's time.
#include "tests/fuzz/support.h"

#include "platform/datetime/format_datetime.h"



// Needs no setup: FormatDateTime and ParseUserTime are called without the temporary home or the
// application object.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first input byte picks a locale by modulo, so byte 7 picks index 2, German; the set
    // mixes Latin, CJK and right-to-left scripts.
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany),
                                      QLocale(QLocale::Japanese, QLocale::Japan),
                                      QLocale(QLocale::Arabic, QLocale::Egypt)};
    fuzz::Input in(data, size);
    const QLocale &locale = locales[in.byte() % std::size(locales)];
    // Years 1 to 9999.
    constexpr qint64 first = -62135596800000LL, span = 253402300800000LL - first;
    // The modulo keeps ms within [first, first + span) for any 64-bit draw; bytes past the input's
    // end read as 0, which gives exactly first.
    const qint64 ms = first + qint64(in.u64() % quint64(span));
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    // Whatever input remains is the format; the results are thrown away, so only a crash or a
    // sanitizer report counts.
    const QString format = QString::fromUtf8(in.rest());
    (void)FormatDateTime(format, moment, locale);
    (void)FormatDateTime(format, moment.toLocalTime());
    (void)ParseUserTime(format);
    return 0;
}
