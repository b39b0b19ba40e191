#pragma once
// A main window of the player in a temporary HOME, with its executable path in a temporary folder,
// and helpers to build movies and to tell which frame is on screen.
#include "player/window/form1.h"
#include "tests/support/player_test_access.h"
#include "player/window/form2.h"
#include "player/window/form3.h"
#include "platform/core/app_paths.h"
#include "platform/widgets/image_box.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>


struct PlayerFixture {
    testsupport::TempHome home;
    QTemporaryDir dir;
    QList<QByteArray> frames = testsupport::FramesABCD();
    std::unique_ptr<tovaline::TForm1> form;
    std::unique_ptr<tovaline::TForm2> form2;
    std::unique_ptr<tovaline::TForm3> form3;
    bool firstRunPrompt = false;

    explicit PlayerFixture(const QStringList &args = {QStringLiteral("Tovaline")}, bool create = true)
    {
        SetAppExecutablePathForTests(dir.filePath(QStringLiteral("Tovaline")));
        tovaline::TForm1TestAccess::UseArguments(args);
        if (create)
            createWindows();
    }
    ~PlayerFixture()
    {
        form3.reset();
        form2.reset();
        form.reset();
        SetAppExecutablePathForTests(QString());
        tovaline::TForm1TestAccess::UseRealArguments();
    }
    void createWindows()
    {
        form = std::make_unique<tovaline::TForm1>();
        // No first-run prompt when a test shows the window; the association tests ask for it.
        tovaline::TForm1TestAccess::SetFirstActivationDone(*form, !firstRunPrompt);
        form2 = std::make_unique<tovaline::TForm2>(form.get());
        form3 = std::make_unique<tovaline::TForm3>(form.get());
    }
    QString iniPath() const { return dir.filePath(QStringLiteral("Tovaline.ini")); }

    // A movie of the given frames ("ABCD") in the temporary folder.
    QString movie(const QString &tags, const QString &name = QStringLiteral("movie.mjpeg")) const
    {
        const QString path = dir.filePath(name);
        testsupport::WriteBytes(path, bytes(tags));
        return path;
    }
    QByteArray bytes(const QString &tags) const
    {
        QByteArray b;
        for (QChar t : tags)
            b += frames.at(t.toLatin1() - 'A');
        return b;
    }
    qint64 end(const QString &tags) const { return bytes(tags).size(); }

    // The frame on screen: 'A'..'D', or 0 for none.
    char shown() const
    {
        const QColor c = testsupport::CentreColour(form->Image1->picture());
        const QList<QColor> colours = testsupport::FrameColours();
        for (int i = 0; i < colours.size(); ++i)
            if (testsupport::SameColour(c, colours.at(i)))
                return char('A' + i);
        return 0;
    }
};

// Runs fn; any modal window that opens meanwhile is closed and reported.
template <class Fn>
bool ModalAppeared(Fn fn)
{
    testsupport::ModalWatch watch(testsupport::ModalWatch::Answer([](QWidget *w) {
        w->hide();
        return true;
    }));
    fn();
    return watch.answered > 0;
}
