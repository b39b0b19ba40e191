#pragma once
// A recorder started in a temporary HOME (with a documents folder) and a temporary executable
// folder, with a clock that says `now` and an English (United Kingdom) format locale. Message boxes are
// answered by testsupport::ModalWatch.
#include "recorder/window/form1.h"
#include "platform/core/app_paths.h"
#include "platform/core/clock.h"
#include "platform/datetime/format_datetime.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>


namespace recordertest {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

class RecorderFolder {
public:
    RecorderFolder()
    {
        m_savedCwd = QDir::currentPath();
        docs = home.path() + QStringLiteral("/Documents");
        QDir().mkpath(docs);
        exeDir = m_exeDir.path();
        exe = exeDir + QStringLiteral("/Kestrune");
        ini = exeDir + QStringLiteral("/Kestrune.ini");
        SetAppExecutablePathForTests(exe);
        SetClockForTests([this] { return now; });
        SetFormatLocaleForTests(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~RecorderFolder()
    {
        QDir::setCurrent(m_savedCwd);
        SetAppExecutablePathForTests(QString());
        SetClockForTests({});
        ResetFormatLocale();
    }
    std::unique_ptr<kestrune::TForm1> start(kestrune::TForm1::Creation creation = kestrune::TForm1::Creation::Full)
    {
        return std::make_unique<kestrune::TForm1>(nullptr, creation);
    }
    QString dataFolder() const { return docs + QStringLiteral("/Kestrune"); }
    QString player() const { return exeDir + QStringLiteral("/Tovaline/Tovaline"); }

    testsupport::TempHome home;
    QString docs, exeDir, exe, ini;
    QDateTime now = QDateTime(QDate(2016, 12, 14), QTime(13, 5, 9)); // what the clock says

private:
    QTemporaryDir m_exeDir;
    QString m_savedCwd;
};

} // namespace recordertest
