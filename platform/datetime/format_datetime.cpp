/*
 * Renders the classic date/time format language in one pass over the format, mapping each run of a
 * letter to a field of the moment and taking names, separators and whole date or time texts from a
 * locale. Unless a locale is passed, it comes from FormatLocale(): an override that tests set and
 * reset under a mutex, else QLocale::system(). Helpers strip time-zone fields from the locale's Qt
 * formats and find their first separator. ParseUserTime reads time text back, first through the
 * locale's own formats, then through a looser pattern.
 */
#include "platform/datetime/format_datetime.h"

#include <QMutex>
#include <QRegularExpression>
#include <optional>

namespace {

// Every read and write of g_locale holds this mutex; an empty g_locale means QLocale::system().
QMutex g_localeMutex;
std::optional<QLocale> g_locale;

// A Qt date/time format without its time-zone fields ("HH:mm:ss t" gives "HH:mm:ss").
QString withoutZone(const QString &qtFormat)
{
    QString out;
    bool quoted = false;
    for (int i = 0; i < qtFormat.size(); ++i) {
        const QChar c = qtFormat[i];
        if (c == u'\'') {
            // Text between quotes is copied as it is, so a 't' inside it is not dropped.
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == u't') {
            // Drop the field and the blank that joined it to the rest.
            if (out.endsWith(u' '))
                out.chop(1);
            else if (i + 1 < qtFormat.size() && qtFormat[i + 1] == u' ')
                ++i;
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

// The first separator character of a Qt format (the one between its first two fields).
QChar separatorOf(const QString &qtFormat, QChar fallback)
{
    // Characters before the first letter are passed over: "dd.MM.yyyy" gives '.', and a format
    // whose only non-letters are blanks and quotes gives fallback.
    bool seenField = false;
    for (QChar c : qtFormat) {
        if (c.isLetter()) {
            seenField = true;
        } else if (seenField && c != u'\'' && !c.isSpace()) {
            return c;
        }
    }
    return fallback;
}

// Pads with zeros to at least digits places: number(7, 2) is "07", while number(2024, 2) stays
// "2024".
QString number(int value, int digits) { return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0')); }

QString shortDate(const QDate &d, const QLocale &l) { return l.toString(d, withoutZone(l.dateFormat(QLocale::ShortFormat))); }
QString longDate(const QDate &d, const QLocale &l) { return l.toString(d, withoutZone(l.dateFormat(QLocale::LongFormat))); }
QString shortTime(const QTime &t, const QLocale &l) { return l.toString(t, withoutZone(l.timeFormat(QLocale::ShortFormat))); }
QString longTime(const QTime &t, const QLocale &l) { return l.toString(t, withoutZone(l.timeFormat(QLocale::LongFormat))); }

bool startsWithNoCase(const QString &s, int at, const char *what)
{
    // mid() stops at the string's end, so a tail shorter than what simply fails the comparison.
    return s.mid(at, int(qstrlen(what))).compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// Whether an hour field at this place shows the 12-hour clock: an am/pm field follows before the
// next hour field (quoted text is passed over).
bool twelveHourFrom(const QString &f, int at)
{
    // Looks forward only: from just after "hh" in "hh:nn am/pm" it passes ':' and the 'n's and
    // reaches the marker, so the hour is 12-hour; "hh:nn" alone reaches the end and gives false.
    bool quoted = false;
    QChar quote;
    for (int i = at; i < f.size(); ++i) {
        const QChar c = f[i];
        if (quoted) {
            if (c == quote)
                quoted = false;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quoted = true;
            quote = c;
        } else if (c == u'a' || c == u'A') {
            // The first unquoted 'a' decides; one that starts none of the three markers ends the
            // search with false.
            return startsWithNoCase(f, i, "am/pm") || startsWithNoCase(f, i, "a/p") || startsWithNoCase(f, i, "ampm");
        } else if (c == u'h' || c == u'H') {
            return false;
        }
    }
    return false;
}

} // namespace

QLocale FormatLocale()
{
    QMutexLocker lock(&g_localeMutex);
    // Returns a copy made under the lock.
    return g_locale ? *g_locale : QLocale::system();
}

void SetFormatLocaleForTests(const QLocale &locale)
{
    QMutexLocker lock(&g_localeMutex);
    g_locale = locale;
}

void ResetFormatLocale()
{
    QMutexLocker lock(&g_localeMutex);
    g_locale.reset();
}

QString FormatDateTime(const QString &format, const QDateTime &moment) { return FormatDateTime(format, moment, FormatLocale()); }

QString FormatDateTime(const QString &format, const QDateTime &moment, const QLocale &locale)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    // An empty format gives the same text as the 'c' field: short date, a blank, long time.
    if (format.isEmpty())
        return shortDate(date, locale) + u' ' + longTime(time, locale);

    // The format's '/' and ':' become these, so "dd/mm/yyyy" gives "05.03.2024" for a locale whose
    // short date format is "dd.MM.yyyy".
    const QChar dateSep = separatorOf(locale.dateFormat(QLocale::ShortFormat), u'/');
    const QChar timeSep = separatorOf(locale.timeFormat(QLocale::ShortFormat), u':');

    QString out;
    QChar lastLetter; // upper case; tells "m" after an hour field apart
    int i = 0;
    const int n = format.size();
    // Length of the run of the same character (same case) starting at i.
    auto run = [&](int from) {
        int j = from;
        while (j < n && format[j] == format[from])
            ++j;
        return j - from;
    };

    while (i < n) {
        const QChar c = format[i];
        QChar token = c.toUpper();
        if (c.unicode() < 128 && c.isLetter()) {
            // Non-letters do not change lastLetter, so in "hh:mm" the 'm' still follows H and is
            // read as minutes.
            if (token == u'M' && lastLetter == u'H')
                token = u'N';
            lastLetter = token;
        } else {
            token = c;
        }

        switch (token.unicode()) {
        case 'Y': {
            const int count = run(i);
            // "yy" gives the last two digits (2024 gives "24"); three or more give four digits.
            out += count <= 2 ? number(date.year() % 100, 2) : number(date.year(), 4);
            i += count;
            break;
        }
        case 'M': {
            const int count = run(i);
            // "m" and "mm" give 3 and "03"; "mmm" the short month name; four or more the long one.
            if (count <= 2)
                out += number(date.month(), count);
            else
                out += locale.monthName(date.month(), count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            i += count;
            break;
        }
        case 'D': {
            const int count = run(i);
            // One or two give the day number, three and four the short and long weekday names,
            // five the short date, six or more the long date.
            switch (count) {
            case 1:
            case 2: out += number(date.day(), count); break;
            case 3: out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat); break;
            case 4: out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat); break;
            case 5: out += shortDate(date, locale); break;
            default: out += longDate(date, locale); break;
            }
            i += count;
            break;
        }
        case 'H': {
            const int count = run(i);
            int hour = time.hour();
            // The 12-hour test starts after the whole run, so "hh am/pm" gives "12" at 00:30 and
            // "01" at 13:05.
            if (twelveHourFrom(format, i + count)) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += number(hour, qMin(count, 2));
            i += count;
            break;
        }
        case 'N': {
            const int count = run(i);
            out += number(time.minute(), qMin(count, 2));
            i += count;
            break;
        }
        case 'S': {
            const int count = run(i);
            out += number(time.second(), qMin(count, 2));
            i += count;
            break;
        }
        case 'Z': {
            const int count = run(i);
            // "z" gives milliseconds unpadded, "zzz" padded to three: 5 ms gives "5" or "005".
            out += number(time.msec(), qMin(count, 3));
            i += count;
            break;
        }
        case 'T': {
            const int count = run(i);
            // "t" gives the short time, "tt" or longer the long time.
            out += count == 1 ? shortTime(time, locale) : longTime(time, locale);
            i += count;
            break;
        }
        case 'C': {
            out += shortDate(date, locale) + u' ' + longTime(time, locale);
            i += run(i);
            break;
        }
        case 'A': {
            const bool pm = time.hour() >= 12;
            if (startsWithNoCase(format, i, "am/pm")) {
                // Copies the format's own letters: "AM/pm" gives "pm" at 15:00 and "AM" at 09:00.
                out += format.mid(pm ? i + 3 : i, 2); // the letters as the format spells them
                i += 5;
            } else if (startsWithNoCase(format, i, "a/p")) {
                out += format.mid(pm ? i + 2 : i, 1);
                i += 3;
            } else if (startsWithNoCase(format, i, "ampm")) {
                // Only "ampm" uses the locale's am and pm texts.
                out += pm ? locale.pmText() : locale.amText();
                i += 4;
            } else {
                // An 'a' that starts no marker is copied as text.
                out += c;
                ++i;
            }
            break;
        }
        case '/':
            out += dateSep;
            ++i;
            break;
        case ':':
            out += timeSep;
            ++i;
            break;
        case '"':
        case '\'': {
            // A quote closes only on the same kind; the text between is copied without the quotes,
            // and an unclosed quote takes the rest of the format.
            const int close = format.indexOf(c, i + 1);
            const int end = close < 0 ? n : close;
            out += format.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            break;
        }
        default:
            // Characters with no field, such as digits or '-', are copied.
            out += c;
            ++i;
            break;
        }
    }
    return out;
}

// The locale's long time format with its time-zone part removed.
QString LongTimeString(const QTime &time) { return longTime(time, FormatLocale()); }

std::optional<QTime> ParseUserTime(const QString &text)
{
    const QLocale locale = FormatLocale();
    const QString t = text.trimmed();
    // Text that is empty or only blanks never parses.
    if (t.isEmpty())
        return std::nullopt;
    // The user's own formats first, then the looser hours, minutes, optional seconds and marker.
    for (const QString &qtFormat : {withoutZone(locale.timeFormat(QLocale::LongFormat)),
                                    withoutZone(locale.timeFormat(QLocale::ShortFormat))}) {
        // The long format is tried before the short one; the first valid result wins.
        const QTime parsed = locale.toTime(t, qtFormat);
        if (parsed.isValid())
            return parsed;
    }
    const QString sep = QRegularExpression::escape(QString(separatorOf(locale.timeFormat(QLocale::ShortFormat), u':')));
    // With ':' as separator this accepts "9:5", "09:05:30" and "9:05 pm": one or two digits per
    // field, seconds optional, then one word with no blanks as a marker.
    const QRegularExpression re(QStringLiteral("^(\\d{1,2})%1(\\d{1,2})(?:%1(\\d{1,2}))?\\s*(\\S*)$").arg(sep));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    // Missing seconds count as zero.
    const int second = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString marker = m.captured(4);
    if (!marker.isEmpty()) {
        auto is = [&](const QString &a, const char *b) {
            return marker.compare(a, Qt::CaseInsensitive) == 0 || marker.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
        };
        const bool am = is(locale.amText(), "am");
        const bool pm = is(locale.pmText(), "pm");
        // A marker must match the locale's am or pm text or plain "am" or "pm", and the hour must
        // then be 1 to 12; any other word fails the whole text.
        if ((!am && !pm) || hour < 1 || hour > 12)
            return std::nullopt;
        // 12 am gives 0, 12 pm gives 12, 3 pm gives 15.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    const QTime parsed(hour, minute, second);
    // Without a marker, values out of range such as 25:00 or 10:75 make an invalid QTime and so
    // nullopt.
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}
