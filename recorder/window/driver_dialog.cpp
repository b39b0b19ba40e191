/*
 * Builds the two modal driver dialogs: Properties, with one row per picture control, and Crossbar,
 * with a list of the device's video inputs. Every edit is sent to the driver as it happens; the
 * only button is Close. Each control gets a row by kind: a check box for a boolean, a list when it
 * has menu entries, otherwise a slider paired with a spin box and a Default button. RunDialog
 * finishes both dialogs the same way, adding Close, sizing, placing and running them until closed.
 */
#include "recorder/window/driver_dialog.h"

#include "platform/capture/driver_controls.h"
#include "platform/core/error.h"
#include "platform/widgets/window_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// A driver that refuses a value keeps its own; the dialog shows what the user chose.
void TrySet(PictureControls &controls, quint32 id, int value)
{
    // Only PlatformError is caught; any other exception passes to the caller.
    try {
        controls.Set(id, value);
    } catch (const PlatformError &) {
    }
}

void RunDialog(QDialog &dialog, QWidget *owner, QPoint topLeft)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.layout()->addWidget(buttons);
    dialog.setModal(true);
    SetBorderIcons(&dialog, BorderIcons::CloseOnly);
    dialog.adjustSize();
    // The offset is taken from the owner's top-left corner, e.g. an owner at (100, 80) with (30,
    // 30) opens the dialog at (130, 110); without an owner it is a screen position.
    dialog.move(owner ? owner->geometry().topLeft() + topLeft : topLeft);
    // exec returns only once the dialog is closed, and the dialog is destroyed before the Show
    // function returns, so the lambdas holding controls or inputs by reference are never called
    // after that.
    dialog.exec();
}

} // namespace

void ShowPictureControlsDialog(QWidget *owner, PictureControls &controls, QPoint topLeft)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("PropertiesDialog"));
    dialog.setWindowTitle(QStringLiteral("Properties"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    for (const PictureControl &c : controls.List()) {
        const quint32 id = c.id;
        if (c.boolean) {
            auto *box = new QCheckBox(&dialog);
            box->setObjectName(c.name);
            box->setChecked(c.value != 0);
            QObject::connect(box, &QCheckBox::toggled, &dialog,
                             [&controls, id](bool on) { TrySet(controls, id, on ? 1 : 0); });
            form->addRow(c.name, box);
        } else if (!c.menu.isEmpty()) {
            auto *list = new QComboBox(&dialog);
            list->setObjectName(c.name);
            // Entry i stands for the value minimum + i, and empty entries are skipped but keep
            // their number: minimum 1 with entries "A", "", "C" gives A as 1 and C as 3.
            for (int i = 0; i < c.menu.size(); ++i)
                if (!c.menu.at(i).isEmpty())
                    list->addItem(c.menu.at(i), c.minimum + i);
            // A current value that matches no entry yields index -1, so the list shows nothing
            // chosen.
            list->setCurrentIndex(list->findData(c.value));
            QObject::connect(list, &QComboBox::activated, &dialog, [&controls, id, list](int index) {
                TrySet(controls, id, list->itemData(index).toInt());
            });
            form->addRow(c.name, list);
        } else {
            auto *row = new QHBoxLayout;
            auto *slider = new QSlider(Qt::Horizontal, &dialog);
            slider->setObjectName(c.name);
            slider->setRange(c.minimum, c.maximum);
            slider->setSingleStep(c.step);
            // The page step is a tenth of the range but never less than one step: 0 to 255 with
            // step 1 gives 25.
            slider->setPageStep(qMax(c.step, (c.maximum - c.minimum) / 10));
            slider->setMinimumWidth(200);
            slider->setValue(c.value);
            auto *number = new QSpinBox(&dialog);
            number->setRange(c.minimum, c.maximum);
            number->setSingleStep(c.step);
            number->setValue(c.value);
            QObject::connect(slider, &QSlider::valueChanged, number, &QSpinBox::setValue);
            // The two widgets follow each other without looping, because setValue emits
            // valueChanged only when the value actually changes.
            QObject::connect(number, &QSpinBox::valueChanged, slider, &QSlider::setValue);
            // Only the slider talks to the driver, so a value typed in the spin box reaches the
            // driver through the slider.
            QObject::connect(slider, &QSlider::valueChanged, &dialog,
                             [&controls, id](int v) { TrySet(controls, id, v); });
            auto *reset = new QPushButton(QStringLiteral("Default"), &dialog);
            reset->setAutoDefault(false);
            const int def = c.defaultValue;
            // Default moves the slider, so the spin box and the driver both follow.
            QObject::connect(reset, &QPushButton::clicked, slider, [slider, def] { slider->setValue(def); });
            row->addWidget(slider, 1);
            row->addWidget(number);
            row->addWidget(reset);
            form->addRow(c.name, row);
        }
    }
    // A device with no controls gets a single explanatory line instead of an empty form.
    if (form->rowCount() == 0)
        form->addRow(new QLabel(QStringLiteral("The device has no picture controls."), &dialog));
    RunDialog(dialog, owner, topLeft);
}

void ShowCrossbarDialog(QWidget *owner, VideoInputs &inputs, QPoint topLeft)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("CrossbarDialog"));
    dialog.setWindowTitle(QStringLiteral("Crossbar"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    auto *list = new QComboBox(&dialog);
    list->setObjectName(QStringLiteral("VideoInput"));
    for (const VideoInput &in : inputs.List())
        list->addItem(in.name, in.index);
    // If the current input is not in the list, nothing is shown as chosen.
    list->setCurrentIndex(list->findData(inputs.Current()));
    auto *status = new QLabel(&dialog);
    QObject::connect(list, &QComboBox::activated, &dialog, [&inputs, list, status](int index) {
        try {
            inputs.Select(list->itemData(index).toInt());
            status->clear();
        } catch (const PlatformError &e) {
            // The list keeps the user's pick even when the driver refuses it; the error text shows
            // underneath, and a later success clears it.
            status->setText(e.text());
        }
    });
    form->addRow(QStringLiteral("Video input"), list);
    form->addRow(status);
    RunDialog(dialog, owner, topLeft);
}

} // namespace kestrune
