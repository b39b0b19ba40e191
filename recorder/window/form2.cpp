/*
 * Builds a stay-on-top secondary window that shows a fixed, read-only list of date/time format
 * tokens, with a Close button. The constructor sets up the window, fills Memo1 from MemoLines
 * joined by newlines, and connects the button to btnCloseClick. The global Form2 pointer is handed
 * to m_current together with the window.
 */
#include "recorder/window/form2.h"


#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kestrune {

// Null until set elsewhere; while it is null, TForm1::btnHelpClick does nothing.
TForm2 *Form2 = nullptr;

QStringList TForm2::MemoLines()
{
    // Blank QString entries become empty lines after the join. The three-space indent and padded
    // token column line up only in the fixed-pitch font that the constructor sets.
    return {
        QStringLiteral("   Date/Time Formatting"),
        QStringLiteral("   ===================="),
        QString(),
        QStringLiteral("   yy           Two digit year"),
        QStringLiteral("   yyyy         Four digit year"),
        QString(),
        QStringLiteral("   mm           Two digit month  (03)"),
        QStringLiteral("   mmm          Short month name (Mar)"),
        QStringLiteral("   mmmm         Long month name  (March)"),
        QString(),
        QStringLiteral("   dd           Two digit day    (01)"),
        QStringLiteral("   ddd          Short day name   (Sun)"),
        QStringLiteral("   dddd         Long day name    (Sunday)"),
        QString(),
        QStringLiteral("   hh           Two digit hours"),
        QString(),
        QStringLiteral("   nn (or MM)   Two digit minutes"),
        QString(),
        QStringLiteral("   ss           Two digit seconds."),
        QString(),
        QStringLiteral("   All other text will be displayed"),
        QStringLiteral("   literally. To use any of the above"),
        QStringLiteral("   in text, enclose it in quotes."),
        QStringLiteral("   (for example \"dd\") "),
    };
}

TForm2::TForm2(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint),
      m_current(this, Form2)
{
    // The window itself uses Arial at 11 pixels, sized 343 by 495, with only a close box.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    SetUpSecondaryWindow(this, {"Form2", QStringLiteral("Date/Time Formatting"), f, QSize(343, 495),
                                BorderIcons::CloseOnly});

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Scroll bars are off and wrapping is off, so this box must be large enough for all 24 lines;
    // anything beyond its edges is simply clipped.
    Memo1->setGeometry(4, 4, 329, 421);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    // The TypeWriter hint and fixed pitch keep a fallback font monospaced if Courier New is
    // missing, so the columns still align.
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPixelSize(12);
    Memo1->setFont(mono);
    Memo1->setPlainText(MemoLines().join(QLatin1Char('\n')));

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // The memo ends at y 425, so the button sits below it, roughly centred: 136 plus half of 75 is
    // about 173, and half of 343 is about 171.
    btnClose->setGeometry(136, 444, 75, 25);
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TForm2::btnCloseClick()
{
    close();
}


} // namespace kestrune
