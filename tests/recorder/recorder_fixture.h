#pragma once
// A recorder started in a temporary HOME (with a documents folder) and a temporary executable
// folder, with a fixed clock and an English (United Kingdom) format locale, and a watcher that
// answers every message box that opens, keeping its text.
#include "recorder/window/form1.h"
#include "platform/core/app_paths.h"
#include "platform/core/clock.h"
#include "platform/datetime/format_datetime.h"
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

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Answers every modal message box while it lives: `answer` picks the button (the escape button,
// else the default one, when it returns nullptr); the texts are kept in order.
class MessageBoxWatch {
public:
    using Answer = std::function<QAbstractButton *(QMessageBox *)>;
    explicit MessageBoxWatch(Answer answer = {}) : m_answer(std::move(answer))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    QStringList texts;
    QList<QPoint> positions;
    QStringList titles;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_last)
            return;
        m_last = box;
        texts << box->text();
        titles << box->windowTitle();
        positions << box->pos();
        QAbstractButton *button = m_answer ? m_answer(box) : nullptr;
        if (!button)
            button = box->escapeButton() ? box->escapeButton() : static_cast<QAbstractButton *>(box->defaultButton());
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        QTimer::singleShot(0, button, &QAbstractButton::click);
    }
    Answer m_answer;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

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
        SetClockForTests([] { return QDateTime(QDate(2016, 12, 14), QTime(13, 5, 9)); });
        SetFormatLocaleForTests(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~RecorderFolder()
    {
        QDir::setCurrent(m_savedCwd);
        SetAppExecutablePathForTests(QString());
        SetClockForTests({});
        ResetFormatLocale();
    }
    std::unique_ptr<kestrune::TForm1> start() { return std::make_unique<kestrune::TForm1>(); }
    QString dataFolder() const { return docs + QStringLiteral("/Kestrune"); }
    QString player() const { return exeDir + QStringLiteral("/Tovaline/Tovaline"); }

    testsupport::TempHome home;
    QString docs, exeDir, exe, ini;

private:
    QTemporaryDir m_exeDir;
    QString m_savedCwd;
};

} // namespace recordertest
