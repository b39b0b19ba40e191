#pragma once
#include <QObject>

class QSocketNotifier;

// Writes past a file-size limit fail with EFBIG instead of ending the process (SIGXFSZ ignored).
void IgnoreFileSizeSignal();

// Delivers SIGTERM, SIGHUP and SIGINT as the signal `received` on the thread that made the object,
// from its event loop (the handler only writes the signal number into a pipe). A SIGINT that is
// ignored when the object is made stays ignored. One object at a time; the default actions come
// back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPipe();
    QSocketNotifier *m_notifier = nullptr;
};
