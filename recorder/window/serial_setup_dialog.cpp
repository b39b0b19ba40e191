/*
 * Builds the modal serial setup dialog and reads the user's picks back as a SerialSettings. The
 * constructor fills six drop-down lists, selects in each the value it was opened with, and lays
 * them out in a two-column grid above the OK and Cancel buttons. The port list comes from the
 * ports the system reports at that moment and the others from the settings' name lists. chosen()
 * rebuilds the settings from a copy of the opening ones, so fields the dialog does not show pass
 * through unchanged.
 */
#include "recorder/window/serial_setup_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// Selects the entry equal to current, ignoring case; when none matches, current is put first and
// selected, so the list always shows the opening value. Example: ports "/dev/ttyS0", "/dev/ttyS1"
// and current "/dev/ttyUSB0" give "/dev/ttyUSB0" at index 0.
QComboBox *list(QWidget *parent, const char *name, const QStringList &items, const QString &current)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    int i = box->findText(current, Qt::MatchFixedString);
    if (i < 0) {
        box->insertItem(0, current);
        i = 0;
    }
    box->setCurrentIndex(i);
    return box;
}

// Empty when the system reports no port; the port list then holds only the opening port.
QStringList presentPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    ports.sort();
    return ports;
}

} // namespace

SerialSetupDialog::SerialSetupDialog(const SerialSettings &current, QWidget *parent)
    : QDialog(parent), m_current(current)
{
    setObjectName(QStringLiteral("SetupDialog"));
    setWindowTitle(QStringLiteral("Setup"));
    setModal(true);

    auto *group = new QGroupBox(QStringLiteral(" Settings "), this);
    auto *grid = new QGridLayout(group);
    cbPort = list(group, "cbPort", presentPorts(), current.port);
    cbBaudRate = list(group, "cbBaudRate", BaudRateNames(), BaudRateName(current.baudRate));
    cbDataBits = list(group, "cbDataBits", DataBitsNames(), DataBitsName(current.dataBits));
    cbStopBits = list(group, "cbStopBits", StopBitsNames(), StopBitsName(current.stopBits));
    cbParity = list(group, "cbParity", ParityNames(), ParityName(current.parity));
    cbFlowControl = list(group, "cbFlowControl", FlowControlNames(), FlowControlName(current.flowControl()));
    const std::pair<const char *, QComboBox *> rows[] = {
        {"Port", cbPort},         {"Baud rate", cbBaudRate}, {"Data bits", cbDataBits},
        {"Stop bits", cbStopBits}, {"Parity", cbParity},     {"Flow control", cbFlowControl}};
    int r = 0;
    for (const auto &[label, box] : rows) {
        auto *l = new QLabel(QLatin1String(label), group);
        l->setBuddy(box);
        grid->addWidget(l, r, 0);
        grid->addWidget(box, r++, 1);
    }

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is pressed by Enter anywhere in the dialog.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *top = new QVBoxLayout(this);
    top->addWidget(group);
    top->addLayout(buttons);
}

SerialSettings SerialSetupDialog::chosen() const
{
    SerialSettings s = m_current;
    s.port = cbPort->currentText();
    // Each setting is the position of the shown text in its names list, cast to the setting's
    // type.
    s.baudRate = BaudRate(BaudRateNames().indexOf(cbBaudRate->currentText()));
    s.dataBits = DataBits(DataBitsNames().indexOf(cbDataBits->currentText()));
    s.stopBits = StopBits(StopBitsNames().indexOf(cbStopBits->currentText()));
    s.parity = Parity(ParityNames().indexOf(cbParity->currentText()));
    s.setFlowControl(FlowControl(FlowControlNames().indexOf(cbFlowControl->currentText())));
    return s;
}

} // namespace kestrune
