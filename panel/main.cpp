#include "main.h"

#include "ControlerInfo.h"
#include "Layout.h"
#include "MidiIn.h"
#include "MidiOut.h"
#include "Nrpn.h"
#include "PortLists.h"
#include "StartWatcher.h"
#include "ValueSlider.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace {

QComboBox* list(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    return place(new QComboBox(parent), name, left, top, width, height);
}

// The label is the control's name for assistive technology: its accessible name, and the
// label the control is announced with.
void nameAfter(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    control->setAccessibleName(label->text());
}

template <class Component>
void fillPortList(Component& component, QComboBox* list)
{
    forEachPortName(component, [list](const QString& name) { list->addItem(name); });
}

QStringList texts(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

settings::Choice choice(const settings::ListKeys& keys, const QComboBox* list)
{
    return settings::choiceOf(keys, texts(list), list->currentIndex());
}

} // namespace

TVantrelFm::TVantrelFm(MidiService& service, settings::Opener openSettings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      openSettings_(std::move(openSettings)),
      errorBox_(this),
      presentError_([this](const QString& text) { errorBox_.show(text); }),
      MidiOutput(std::make_unique<TMidiOutput>(service)),
      MidiInput(new TMidiInput(service, this))
{
    buildControls();
    wireEvents();
}

TVantrelFm::~TVantrelFm() = default;

void TVantrelFm::buildControls()
{
    setObjectName("VantrelFm");
    setDialogLook(this, "AWE/LIVE Vantrel", 180, 419);

    //                                          name               text          left  top  width height
    Label4          = label (this,              "Label4",          "In",            8,  11,    9,  13);
    comboMidiInput  = list  (this,              "comboMidiInput",                  32,   8,  137,  21);
    Label1          = label (this,              "Label1",          "Out",           8,  43,   17,  13);
    comboMidiOutput = list  (this,              "comboMidiOutput",                 32,  40,  137,  21);
    btnInitNRPN     = button(this,              "btnInitNRPN",     "Init NRPN",     8,  80,   73,  25);
    Button1         = button(this,              "Button1",         "About...",     96,  80,   75,  25);
    GroupBox1       = place (new QGroupBox("1", this), "GroupBox1",                 8, 112,  161, 297);
    Label2          = label (GroupBox1,         "Label2",          "Controller",    8,  16,   44,  13);
    comboControler1 = list  (GroupBox1,         "comboControler1",                  8,  32,  145,  21);
    Label3          = label (GroupBox1,         "Label3",          "Channel",       8,  68,   39,  13);
    spinChannel1    = place (new QSpinBox(GroupBox1), "spinChannel1",            104,  64,   49,  22);
    auto* slider    = place (new ValueSlider(GroupBox1), "trckValue1",             80,  99,   45, 190);
    lblVal1         = label (GroupBox1,         "lblVal1",         "lblVal1",      40, 176,   31,  13);
    trckValue1 = slider;
    slider->setValueLabel(lblVal1);

    // The caption sits on the frame, as on a classic group box, so the strip's controls keep
    // their places below it.
    GroupBox1->setStyleSheet("QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
                             "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }");

    comboMidiInput->addItem(NoInputItem);
    for (const TControlerInfo& row : ControlerInfo)
        comboControler1->addItem(row.Label);
    comboControler1->setMaxVisibleItems(28);

    spinChannel1->setRange(1, 16);
    spinChannel1->setValue(1);

    // Minimum at the top; the arrow and page keys move the thumb the way they point.
    trckValue1->setRange(0, 127);
    trckValue1->setValue(0);
    trckValue1->setInvertedAppearance(true);
    trckValue1->setInvertedControls(true);
    trckValue1->setSingleStep(1);
    trckValue1->setPageStep(2);
    trckValue1->setTickPosition(QSlider::NoTicks);

    lblVal1->resize(31, 13);
    lblVal1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // What a screen reader says: each control is named by the text beside it (the slider by its
    // role), and the tooltips say what the controls do.
    nameAfter(Label4, comboMidiInput);
    nameAfter(Label1, comboMidiOutput);
    nameAfter(Label2, comboControler1);
    nameAfter(Label3, spinChannel1);
    trckValue1->setAccessibleName("Value");
    comboMidiInput->setToolTip("A MIDI Start from this port sends Init NRPN again");
    comboMidiOutput->setToolTip("The port of the synth that receives the parameter values");
    comboControler1->setToolTip("The synth parameter that the slider sets");
    spinChannel1->setToolTip("The MIDI channel the values are sent on");
    trckValue1->setToolTip("Move it to send the parameter's value");

    setTabOrder(comboMidiOutput, comboControler1);
    setTabOrder(comboControler1, trckValue1);
    setTabOrder(trckValue1, spinChannel1);
    setTabOrder(spinChannel1, btnInitNRPN);
    setTabOrder(btnInitNRPN, comboMidiInput);
    setTabOrder(comboMidiInput, Button1);
}

void TVantrelFm::wireEvents()
{
    connect(comboMidiInput, &QComboBox::activated, this, [this] { handle(&TVantrelFm::comboMidiInputChange); });
    connect(comboMidiOutput, &QComboBox::activated, this, [this] { handle(&TVantrelFm::comboMidiOutputChange); });
    connect(btnInitNRPN, &QPushButton::clicked, this, [this] { handle(&TVantrelFm::btnInitNRPNClick); });
    connect(Button1, &QPushButton::clicked, this, [this] { handle(&TVantrelFm::Button1Click); });
    connect(comboControler1, &QComboBox::activated, this, [this] { handle(&TVantrelFm::comboControler1Change); });
    connect(trckValue1, &QSlider::valueChanged, this, [this] {
        if (!handle(&TVantrelFm::trckValue1Change))
            endSliderMovement();
    });
    connect(MidiInput, &TMidiInput::OnMidiInput, this, [this] { handle(&TVantrelFm::MidiInputMidiInput); });
}

bool TVantrelFm::handle(void (TVantrelFm::*handler)())
{
    try {
        (this->*handler)();
        return true;
    } catch (const std::exception& e) {
        if (!closed_)
            presentError_(QString::fromStdString(e.what()));
        return false;
    }
}

// A failing send ends the slider's movement as a mouse release would: a click on the groove
// otherwise pages on, failing at every step, for as long as the button stays down. QSlider arms
// that repeat only after the click's first step has run, so a stop from inside the step would be
// undone: the release is posted to follow the click.
void TVantrelFm::endSliderMovement()
{
    QMetaObject::invokeMethod(
        trckValue1,
        [slider = trckValue1] {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(slider, &release);
        },
        Qt::QueuedConnection);
}

void TVantrelFm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TVantrelFm::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TVantrelFm::FormShow()
{
    const std::unique_ptr<QSettings> store = openSettings_();
    comboControler1->setCurrentIndex(InitialControler);

    // A MIDI error stops only its own step: the rest of the window still gets set up, and
    // the user sees each error once.
    QStringList errors;
    const auto step = [&](auto&& run) {
        try {
            run();
        } catch (const std::exception& e) {
            if (!errors.contains(e.what()))
                errors << e.what();
        }
    };
    step([&] { fillPortList(*MidiOutput, comboMidiOutput); });
    comboMidiOutput->setCurrentIndex(settings::chosenIndex(*store, settings::OutputList, texts(comboMidiOutput)));
    step([&] { comboMidiOutputChange(); });
    step([&] { fillPortList(*MidiInput, comboMidiInput); });
    comboMidiInput->setCurrentIndex(settings::chosenIndex(*store, settings::InputList, texts(comboMidiInput)));
    step([&] { comboMidiInputChange(); });

    if (!errors.isEmpty())
        presentError_(errors.join('\n'));
}

void TVantrelFm::FormClose()
{
    settings::writeChoices(openSettings_, choice(settings::InputList, comboMidiInput),
                           choice(settings::OutputList, comboMidiOutput));
    MidiOutput->Close();

    // Nothing appears once the window has gone: input still queued stays unhandled, a failure
    // still on its way is not shown, and the boxes go with the window.
    disconnect(MidiInput, &TMidiInput::OnMidiInput, this, nullptr);
    closed_ = true;
    errorBox_.close();
    if (aboutBox_)
        aboutBox_->close();
}

void TVantrelFm::comboMidiOutputChange()
{
    MidiOutput->Close();
    MidiOutput->setDeviceID(comboMidiOutput->currentIndex());
    MidiOutput->Open();
    lblVal1->setText("-");
}

void TVantrelFm::comboMidiInputChange()
{
    MidiInput->Close();
    const int index = comboMidiInput->currentIndex();
    if (index <= 0)
        return;
    MidiInput->setDeviceID(index - 1);
    MidiInput->Open();
    MidiInput->Start();
}

void TVantrelFm::comboControler1Change()
{
    const TControlerInfo& row = ControlerInfo.at(comboControler1->currentIndex());
    // A new range is not a movement: nothing is sent until the slider moves.
    const QSignalBlocker quiet(trckValue1);
    trckValue1->setMinimum(row.Min);
    trckValue1->setMaximum(row.Max);
    lblVal1->setText("-");
}

int TVantrelFm::channel() const
{
    bool number = false;
    const int channel = spinChannel1->cleanText().toInt(&number);
    return number && channel >= 1 && channel <= 16 ? channel : 1;
}

void TVantrelFm::trckValue1Change()
{
    const int value = nrpn::sliderValue(trckValue1->value(), trckValue1->minimum(), trckValue1->maximum());
    nrpn::sendValue(*MidiOutput, channel(), comboControler1->currentIndex(), value);
    lblVal1->setText(QString::number(value));
}

void TVantrelFm::btnInitNRPNClick()
{
    InitNRPN();
}

void TVantrelFm::InitNRPN()
{
    nrpn::sendInit(*MidiOutput, channel());
}

void TVantrelFm::MidiInputMidiInput()
{
    nrpn::drainStarts(*MidiInput, [this] { InitNRPN(); });
}

void TVantrelFm::Button1Click()
{
    if (!aboutBox_)
        return;
    if (!aboutBox_->isVisible()) {
        aboutBox_->show();
        return;
    }
    // Open already, perhaps behind the main window.
    aboutBox_->raise();
    aboutBox_->activateWindow();
}
