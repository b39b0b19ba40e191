/*
 * Builds the help dialog: a read-only monospace view holding the user guide, a clickable
 * underlined link label and a Close button. m_current is given this window together with the
 * global Form2. The button's click goes to Button1Click and the label's click to Label1Click, both
 * declared for window.cpp.
 */
#include "player/window/form2.h"

#include "platform/widgets/click_label.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace tovaline {

// Stays null until a TForm2 is tied to it through m_current.
TForm2 *Form2 = nullptr;

// Returns fixed text; its underline of equals signs and its indented second lines only line up in
// the unwrapped fixed-pitch font that the constructor sets.
QString TForm2::UserGuide()
{
    return QStringLiteral(
        "TOVALINE - PLAYER FOR KESTRUNE MOVIES\n"
        "=====================================\n"
        "\n"
        "1. THE TRANSPORT BUTTONS\n"
        "\n"
        "OPEN   Choose a movie file (.mjpeg or .mjpg) and show its\n"
        "       first frame.\n"
        "HOME   Go back to the first frame and pause.\n"
        "BACK   Step back one frame per click. Hold the button down\n"
        "       to repeat the step every half second; hold Shift as\n"
        "       well to repeat every 100 ms.\n"
        "RUN    Play the movie at the delay set in FRAMES msec.\n"
        "PAUSE  Stop playing.\n"
        "FWD    Step forward one frame per click. Hold the button\n"
        "       down to repeat the step every half second; hold\n"
        "       Shift as well to repeat every 100 ms.\n"
        "END    Pause and go to the last frame.\n"
        "SNAP   Save the frame on screen as a JPEG file. Playing\n"
        "       pauses while the file dialog is open and goes on\n"
        "       when it closes.\n"
        "\n"
        "A movie that is still being recorded can be watched: at\n"
        "its end, playing goes on and shows each new frame.\n"
        "\n"
        "2. THE POSITION BAR\n"
        "\n"
        "Click the bar to jump to that place in the movie. Hold the\n"
        "left button down and drag to move through the movie.\n"
        "\n"
        "3. EXPORTING A STRETCH AS AVI\n"
        "\n"
        "1) Left-click the position bar where the stretch starts\n"
        "   (the start point).\n"
        "2) Right-click the bar where it ends (the end point). A\n"
        "   green and a red marker show the selection.\n"
        "3) Choose Export > Export file as .AVI.\n"
        "4) Type a name for the AVI file in the file dialog.\n"
        "5) Choose a compressor in the compression options dialog.\n"
        "   Not every compressor suits these movies: the\n"
        "   uncompressed format (Full Frames) and Microsoft Video 1\n"
        "   are recommended.\n"
        "6) Set the frames per second with Export > Set AVI frames\n"
        "   per second... It is best set to the rate at which the\n"
        "   movie was recorded.\n"
        "\n"
        "Export > Stop Export ends an export early.\n");
}

// CustomizeWindowHint limits the frame to the listed hints: a title and a close box, with no
// minimize or maximize buttons.
TForm2::TForm2(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_current(this, Form2)
{
    SetUpSecondaryWindow(this, {"Form2", QStringLiteral("Tovaline Help"), QFont(QStringLiteral("Arial"), 8),
                                QSize(563, 562), BorderIcons::CloseOnly});

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setGeometry(4, 4, 557, 482);
    // The scroll bar always shows, so the text width stays the same whether or not the guide
    // overflows.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With no wrapping, each guide line keeps its own line, so the column layout stays intact.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"), 9);
    // The TypeWriter hint and fixed pitch ask for another monospace font when Courier New is not
    // installed.
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    Memo1->setFont(mono);
    Memo1->setPlainText(UserGuide());

    Label1 = new ClickLabel(QStringLiteral("YouTube: Tutorial video"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont link = font();
    link.setUnderline(true);
    Label1->setFont(link);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(pal);
    Label1->setCursor(Qt::PointingHandCursor);
    // Only the position is set; adjustSize then sizes the label to fit its text in the underlined
    // font.
    Label1->move(24, 520);
    Label1->adjustSize();

    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(249, 507, 75, 25);
    // With autoDefault off, the Close button does not become the default button when it gets the
    // focus, so pressing Enter inside the dialog does not trigger it.
    Button1->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Label1, &ClickLabel::clicked, this, [this] { Label1Click(); });
}


} // namespace tovaline
