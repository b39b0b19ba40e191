#pragma once
// The one way tests answer modal windows: a watch that lives for a scope, and answerNextModal for a
// single window. Both look from the event loop that the modal window runs, so a test can drive a
// handler that opens one without sleeping.
#include <QAbstractButton>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

namespace testsupport {

// Answers modal windows while it lives, each once per showing (a kept dialog shown again is answered
// again). Without an answer function it takes message boxes only and clicks the escape button (else
// the default one, else the first). An answer function that returns false leaves the window alone
// for now: it is offered again at the next look, and another watch may take it meanwhile.
class ModalWatch {
public:
    using Answer = std::function<bool(QWidget *)>;
    using BoxAnswer = std::function<QAbstractButton *(QMessageBox *)>; // nullptr: the usual button

    ModalWatch();
    explicit ModalWatch(BoxAnswer answer);
    explicit ModalWatch(Answer answer);

    // The usual answer, queued: a message box's escape (else default, else first) button, a
    // dialog's reject, any other window's close.
    static void answerUsually(QWidget *modal);

    // The message boxes taken, in order.
    QStringList texts;
    QStringList titles;
    QList<QPoint> positions;
    int answered = 0; // windows taken, message boxes or not

private:
    friend void answerNextModal(std::function<void(QWidget *)>, int);
    ModalWatch(Answer answer, int intervalMs);
    void look();

    Answer m_answer;
    QTimer m_timer;
    QList<QPointer<QWidget>> m_taken;
    bool m_once = false;
};

// Calls answer(widget) with the next modal window (dialog or message box) that opens. The watch stops
// after the first answer, or after timeoutMs with a warning.
void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs = 10000);

} // namespace testsupport
