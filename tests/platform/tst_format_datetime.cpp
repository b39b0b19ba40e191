// The date/time format language under fixed locales, and the user's time writing and parsing.
#include "platform/datetime/format_datetime.h"

#include <QtTest>

// Every test function starts under the UK English format locale that init() installs, so the
// separators, names and 24-hour clock in the expected strings come from that locale unless a test
// switches it itself.
class TestFormatDateTime : public QObject {
    Q_OBJECT
private:
    // Wednesday 14 December 2016, 13:05:09.007
    const QDateTime m_moment{QDate(2016, 12, 14), QTime(13, 5, 9, 7)};
    const QLocale m_gb{QLocale::English, QLocale::UnitedKingdom};

private slots:
    // init() runs before each test function, so a locale switched inside one test never reaches
    // the next; cleanupTestCase() puts the process locale back once at the end.
    void init() { SetFormatLocaleForTests(m_gb); }
    void cleanupTestCase() { ResetFormatLocale(); }

    // The rows show that letters match in either case, that m counts as minutes only when the
    // nearest field before it is an hour, and that quoted text or characters outside the letter
    // set are copied as they stand.
    void tokens_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default setting") << "dd/mm/yyyy hh:nn:ss" << "14/12/2016 13:05:09";
        QTest::newRow("design text, upper case") << "dd/mm/YYYY HH:MM:SS" << "14/12/2016 13:05:09";
        QTest::newRow("empty: short date, long time") << "" << "14/12/2016 13:05:09";
        QTest::newRow("c") << "c" << "14/12/2016 13:05:09";
        QTest::newRow("yy yyyy y") << "yy yyyy y" << "16 2016 16";
        QTest::newRow("m mm mmm mmmm") << "m mm mmm mmmm" << "12 12 Dec December";
        QTest::newRow("d dd ddd dddd") << "d dd ddd dddd" << "14 14 Wed Wednesday";
        // Five and six d's give the locale's short and long date; the same short date is what an
        // empty format or c starts with.
        QTest::newRow("ddddd dddddd") << "ddddd|dddddd" << "14/12/2016|Wednesday, 14 December 2016";
        QTest::newRow("h hh n nn s ss") << "h hh n nn s ss" << "13 13 5 05 9 09";
        QTest::newRow("z zzz") << "z zzz" << "7 007";
        QTest::newRow("t tt") << "t|tt" << "13:05|13:05:09";
        QTest::newRow("m after hour is minutes") << "h:m hh:mm" << "13:5 13:05";
        QTest::newRow("nearest letter decides") << "hh nn mm" << "13 05 12";
        QTest::newRow("m before hour is month") << "mm hh" << "12 13";
        // An am/pm marker switches the hour before it to the 12-hour clock, 13 becoming 1, and is
        // written in the letter case the format uses.
        QTest::newRow("am/pm keeps its spelling") << "h:nn am/pm|AM/PM" << "1:05 pm|PM";
        QTest::newRow("a/p") << "hh a/p A/P" << "01 p P";
        QTest::newRow("ampm uses locale text") << "h ampm" << "1 pm";
        // Only the hour nearest before the marker follows it: the first hh stays 24-hour (13) and
        // the second becomes 01.
        QTest::newRow("am/pm after next hour field is not ours") << "hh hh am/pm" << "13 01 pm";
        QTest::newRow("double quotes") << "\"day\" d" << "day 14";
        QTest::newRow("single quotes") << "'hh:nn' hh" << "hh:nn 13";
        QTest::newRow("quote hides am/pm") << "hh\"am/pm\"" << "13am/pm";
        // With no closing quote, everything after the quote is literal, so mm here is not a month.
        QTest::newRow("unclosed quote runs to end") << "d'mm" << "14mm";
        QTest::newRow("other characters copied") << "x-d_k" << "x-14_k";
        QTest::newRow("lone a") << "a d" << "a 14";
        // A run is one letter in one case, so Dd is two single-d fields, each giving 14, rather
        // than one dd.
        QTest::newRow("mixed case runs") << "Dd" << "1414";
    }
    void tokens()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(FormatDateTime(format, m_moment), expected);
    }

    void morningAndMidnight()
    {
        // Hour 0 is written as 12 am and hour 12 as 12 p; d and m are unpadded, while yy keeps the
        // leading zero of 05.
        QCOMPARE(FormatDateTime("h:nn am/pm", QDateTime(QDate(2016, 1, 2), QTime(0, 7))), QStringLiteral("12:07 am"));
        QCOMPARE(FormatDateTime("hh:nn a/p", QDateTime(QDate(2016, 1, 2), QTime(12, 0))), QStringLiteral("12:00 p"));
        QCOMPARE(FormatDateTime("d/m/yy", QDateTime(QDate(2005, 3, 4), QTime(0, 0))), QStringLiteral("4/3/05"));
    }

    void separatorsAndNamesFromLocale()
    {
        const QLocale de(QLocale::German, QLocale::Germany);
        // A locale passed in overrides the installed one: the '/' and ':' of the format become the
        // German separators and the names are German.
        QCOMPARE(FormatDateTime("dd/mm/yyyy hh:nn:ss dddd mmmm", m_moment, de),
                 QStringLiteral("14.12.2016 13:05:09 Mittwoch Dezember"));
        SetFormatLocaleForTests(de);
        // Once installed, the German locale is used by the two-argument form as well.
        QCOMPARE(FormatDateTime("ddd", m_moment), QStringLiteral("Mi."));
    }

    void longTimeWithoutZone()
    {
        // Under the UK locale the long time is zero-padded 24-hour text with no zone.
        QCOMPARE(LongTimeString(QTime(9, 51, 46)), QStringLiteral("09:51:46"));
        SetFormatLocaleForTests(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString us = LongTimeString(QTime(21, 51, 46));
        // Only the start and the end are checked, leaving the text between the seconds and PM
        // open; whatever it holds, ParseUserTime must read it back to 21:51:46.
        QVERIFY2(us.startsWith("9:51:46") && us.endsWith("PM"), qPrintable(us));
        QCOMPARE(ParseUserTime(us), std::optional<QTime>(QTime(21, 51, 46)));
    }

    void parsesUserTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("expected"); // invalid: does not parse
        QTest::newRow("long") << "09:51:46" << QTime(9, 51, 46);
        QTest::newRow("one-digit hour") << "9:51:46" << QTime(9, 51, 46);
        QTest::newRow("no seconds") << "21:05" << QTime(21, 5);
        QTest::newRow("12-hour text") << "9:51:46 PM" << QTime(21, 51, 46);
        // 12 am maps to midnight, 00:00.
        QTest::newRow("12 am") << "12:00 am" << QTime(0, 0);
        QTest::newRow("blanks") << "  10:00:00 " << QTime(10, 0);
        // Rows that must not parse: empty text, words, an hour with no minutes, hour 25, hour 13
        // with PM, and '.' as separator under the UK locale.
        QTest::newRow("empty") << "" << QTime();
        QTest::newRow("words") << "noon" << QTime();
        QTest::newRow("hour only") << "10" << QTime();
        QTest::newRow("out of range") << "25:00:00" << QTime();
        QTest::newRow("13 pm") << "13:00 PM" << QTime();
        QTest::newRow("other separator") << "10.30.00" << QTime();
    }
    void parsesUserTime()
    {
        QFETCH(QString, text);
        QFETCH(QTime, expected);
        const auto t = ParseUserTime(text);
        // has_value must match the validity of the expected QTime; the value itself is compared
        // only when there is one.
        QCOMPARE(t.has_value(), expected.isValid());
        if (t)
            QCOMPARE(*t, expected);
    }

    void roundTripUnderEachLocale()
    {
        // For each locale, the C locale included, the long time of 17:04:33 must parse back
        // exactly, so writer and parser agree whichever locale is installed.
        for (const QLocale &l : {m_gb, QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German),
                                 QLocale(QLocale::Finnish), QLocale::c()}) {
            SetFormatLocaleForTests(l);
            const QTime t(17, 4, 33);
            QCOMPARE(ParseUserTime(LongTimeString(t)), std::optional<QTime>(t));
        }
    }
};

// No application object is made: these tests call the formatting functions directly and never wait
// on an event loop.
QTEST_APPLESS_MAIN(TestFormatDateTime)
#include "tst_format_datetime.moc"
