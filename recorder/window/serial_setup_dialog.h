#pragma once
#include "platform/serial/serial_settings.h"

#include <QDialog>

class QComboBox;
class QPushButton;

namespace kestrune {

// The port settings dialog "Setup": six drop-down lists in the group " Settings ", each showing the
// setting it was opened with, and "OK" (the default button) and "Cancel".
class SerialSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit SerialSetupDialog(const SerialSettings &current, QWidget *parent = nullptr);

    // The settings it was opened with, changed by the six choices.
    SerialSettings chosen() const;

    QComboBox *cbPort = nullptr;
    QComboBox *cbBaudRate = nullptr;
    QComboBox *cbDataBits = nullptr;
    QComboBox *cbStopBits = nullptr;
    QComboBox *cbParity = nullptr;
    QComboBox *cbFlowControl = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    SerialSettings m_current;
};

} // namespace kestrune
