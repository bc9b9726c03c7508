// SPDX-License-Identifier: GPL-3.0-or-later
#include "main.h"

#include "ControlerInfo.h"
#include "MidiErrors.h"
#include "MidiIn.h"
#include "MidiOut.h"
#include "NameList.h"
#include "Nrpn.h"
#include "PortChangeNotifier.h"
#include "PortListItems.h"
#include "RunCatching.h"
#include "SoundMenu.h"
#include "SoundPage.h"
#include "ValueSlider.h"
#include "SoundModel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

namespace {

// A list that could not be filled is logged as well as shown: the user might otherwise take it
// for all there is.
template <class Component>
void fillPortList(const Component& component, QComboBox* list, const char* title)
{
    try {
        forEachPortName(component, title, [list](const QString& name) { list->addItem(name); });
    } catch (const MidiError& e) {
        qWarning("Vantrel: %s", qPrintable(visibleOnTerminal(e.what())));
        throw;
    }
}

// Puts the component's ports in the place of the list's ports, which start at `firstPort`, and
// selects `index`. Only the items that changed are removed or inserted: an open list keeps the
// others where they are under the pointer. Linear in the ports, however many changed; items
// that come or go side by side do so at once, as the list then updates itself once for them.
template <class Component>
void showPorts(QComboBox* list, int firstPort, const Component& component, int index)
{
    QStringList ports;
    QHash<QString, int> yetToPlace; // how many times each text is still to come
    for (int port = 0; port < component.NumDevs(); ++port)
        ++yetToPlace[ports.emplace_back(portItemText(component, port))];
    int at = firstPort; // the next item as the list stands
    QStringList coming; // to be inserted before it
    const auto insertComing = [&] {
        list->insertItems(at, coming);
        at += coming.size();
        coming.clear();
    };
    const auto removeFromHere = [&](int items) {
        insertComing();
        list->model()->removeRows(at, items, list->rootModelIndex());
    };
    for (const QString& text : std::as_const(ports)) {
        // Items that no port still to come has are gone.
        int gone = 0;
        while (at + gone < list->count() && list->itemText(at + gone) != text
               && !yetToPlace.contains(list->itemText(at + gone)))
            ++gone;
        if (gone > 0)
            removeFromHere(gone);
        if (at < list->count() && list->itemText(at) == text) {
            insertComing();
            ++at;
        } else {
            coming << text;
        }
        if (--yetToPlace[text] == 0)
            yetToPlace.remove(text);
    }
    insertComing();
    if (list->count() > at)
        removeFromHere(list->count() - at);
    list->setCurrentIndex(index);
}

// A choice other than the absent item ends the wait for it: the item leaves the list.
template <class Component>
void endWaitUnlessChosen(QComboBox* list, int firstPort, Component& component)
{
    const int chosen = component.EndWait(list->currentIndex() - firstPort);
    if (list->count() - firstPort != component.NumDevs())
        showPorts(list, firstPort, component, chosen < 0 ? list->currentIndex() : chosen + firstPort);
}

QStringList texts(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The index to select in `list` for the stored choice. A remembered port that is not there now
// is counted as absent where it was, and chosen: the choice waits for it.
template <class Component>
int savedIndex(const QSettings& store, const settings::ListKeys& keys, QComboBox* list, Component& component,
               settings::Choice& remembered)
{
    remembered = settings::remembered(store, keys);
    const int index = settings::chosenIndex(store, keys, texts(list));
    if (index >= keys.firstPort || remembered.name.isEmpty())
        return index;
    const int absent = component.Await(remembered.name.toStdString(), remembered.identity.toStdString(),
                                       remembered.index - keys.firstPort);
    showPorts(list, keys.firstPort, component, absent + keys.firstPort);
    return absent + keys.firstPort;
}

// The choice to store for `list`. An absent port is stored by its name and the identity it is
// waited for by; when it is the remembered port, which never came, the remembered choice stays as
// it was.
template <class Component>
settings::Choice choice(const settings::ListKeys& keys, const QComboBox* list, const Component& component,
                        const settings::Choice& remembered)
{
    const int index = list->currentIndex();
    if (!component.isAbsent(index - keys.firstPort))
        return settings::choiceOf(keys, texts(list), index);
    const settings::Choice absent{index, QString::fromStdString(component.portNames()[index - keys.firstPort]),
                                  QString::fromStdString(component.awaitedIdentity())};
    return absent.name == remembered.name && absent.identity == remembered.identity ? remembered : absent;
}

// What the About box holds back from the main window while it is open.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

TVantrelFm::TVantrelFm(SoundModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      TVantrelLayout(this),
      model_(model),
      errorBox_(this),
      presentError_([this](const QString& text) { errorBox_.show(text); }),
      soundMenu_(new SoundMenu(model, this)),
      MidiInput(new TMidiInput(model.service(), this)),
      portChanges_(new PortChangeNotifier(model.service(), this))
{
    // Not an item: the list's indexes keep naming ports.
    if (!model.service().available())
        comboMidiOutput->setPlaceholderText("No MIDI service");
    btnSound1->setMenu(soundMenu_);
    // Their shortcuts, while the menu is closed too.
    addAction(soundMenu_->pageAction());
    addActions(soundMenu_->historyActions());
    GroupBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    trckValue1->setReading([this](int value) {
        const nrpn::Receiver receiver = model_.receiver();
        if (receiver == nrpn::Receiver::Raw)
            return QString();
        return QString("%1 on %2")
            .arg(QString::fromStdString(nrpn::unitText(receiver, comboControler1->currentIndex(), value)),
                 nrpn::receiverTitle(receiver));
    });
    wireEvents();
}

TVantrelFm::TVantrelFm(MidiService& service, settings::Opener openSettings, QWidget* parent)
    : TVantrelFm(std::make_unique<SoundModel>(service, std::move(openSettings)), parent)
{
}

TVantrelFm::TVantrelFm(std::unique_ptr<SoundModel> ownModel, QWidget* parent) : TVantrelFm(*ownModel, parent)
{
    ownModel_ = std::move(ownModel);
}

TVantrelFm::~TVantrelFm() = default;

TMidiOutput& TVantrelFm::midiOutput()
{
    return model_.output();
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
    connect(trckValue1, &QSlider::sliderReleased, &model_, &SoundModel::settle);
    connect(spinChannel1, &QSpinBox::valueChanged, this, [this] { handle(&TVantrelFm::spinChannel1Change); });
    connect(MidiInput, &TMidiInput::OnMidiInput, this, [this] { handle(&TVantrelFm::MidiInputMidiInput); });
    connect(portChanges_, &PortChangeNotifier::changed, this, &TVantrelFm::followPorts);
    connect(&model_, &SoundModel::soundChanged, this, [this] {
        if (!settingValue_)
            showKeptValue();
    });
    connect(&model_, &SoundModel::failed, this, &TVantrelFm::showFailure);
    // The strip's button opens the Sound menu, and so does a right click (or the menu key)
    // anywhere in the strip.
    connect(soundMenu_, &SoundMenu::failed, this, &TVantrelFm::showFailure);
    connect(soundMenu_->pageAction(), &QAction::triggered, this, &TVantrelFm::openSoundPage);
    connect(GroupBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { soundMenu_->popup(GroupBox1->mapToGlobal(at)); });
}

bool TVantrelFm::handle(void (TVantrelFm::*handler)())
{
    return runCatching([&] { (this->*handler)(); }, [this](const QString& text) { showFailure(text); });
}

void TVantrelFm::showFailure(const QString& text)
{
    if (!closed_)
        presentError_(text);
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
    // The focus is on Out from the start, where the first key acts: the styles frame the focused
    // control only once the focus has moved by keyboard, so the window starts as if it had.
    setAttribute(Qt::WA_KeyboardFocusChange);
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
    const std::unique_ptr<QSettings> store = model_.settingsStore()();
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
    if (store)
        model_.restore(*store); // shown as the model tells it
    else
        showKeptValue();
    TMidiOutput& output = model_.output();
    if (portsChangedBeforeShow_) {
        output.Recount(-1);
        MidiInput->Recount(-1);
    }
    step([&] { fillPortList(output, comboMidiOutput, "Out"); });
    // Without a store, the first port and "None".
    comboMidiOutput->setCurrentIndex(
        store ? savedIndex(*store, settings::OutputList, comboMidiOutput, output, rememberedOutput_) : 0);
    step([&] { comboMidiOutputChange(); });
    step([&] { fillPortList(*MidiInput, comboMidiInput, "In"); });
    comboMidiInput->setCurrentIndex(
        store ? savedIndex(*store, settings::InputList, comboMidiInput, *MidiInput, rememberedInput_) : 0);
    step([&] { comboMidiInputChange(); });

    if (!errors.isEmpty())
        presentError_(errors.join('\n'));
}

void TVantrelFm::FormClose()
{
    settings::writeChoices(model_.settingsStore(),
                           choice(settings::InputList, comboMidiInput, *MidiInput, rememberedInput_),
                           choice(settings::OutputList, comboMidiOutput, model_.output(), rememberedOutput_));
    model_.finish();

    // Nothing appears once the window has gone: input still queued stays unhandled, a failure
    // still on its way is not shown, and the boxes go with the window.
    disconnect(MidiInput, &TMidiInput::OnMidiInput, this, nullptr);
    closed_ = true;
    errorBox_.close();
    if (aboutBox_)
        aboutBox_->close();
    if (soundPage_)
        soundPage_->close();
}

void TVantrelFm::openSoundPage()
{
    if (!soundPage_) {
        soundPage_ = new SoundPage(model_, channel(), this);
        soundPage_->addActions(soundMenu_->historyActions());
        connect(soundPage_, &SoundPage::failed, this, &TVantrelFm::showFailure);
    }
    soundPage_->show();
    soundPage_->raise();
    soundPage_->activateWindow();
}

void TVantrelFm::comboMidiOutputChange()
{
    model_.closeOutput();
    endWaitUnlessChosen(comboMidiOutput, 0, model_.output());
    model_.openOutput(comboMidiOutput->currentIndex());
    lblVal1->setText("-");
    if (model_.giveBackOnOpening()) // the synth now has the kept values
        showKeptValue();
}

void TVantrelFm::comboMidiInputChange()
{
    MidiInput->Close();
    endWaitUnlessChosen(comboMidiInput, 1, *MidiInput);
    const int index = comboMidiInput->currentIndex();
    if (index <= 0) {
        MidiInput->setDeviceID(TMidiInput::NoPort);
        return;
    }
    MidiInput->setDeviceID(index - 1);
    MidiInput->Open();
    MidiInput->Start();
}

// Nothing is sent, and an open port that did not change stays open as it is; a chosen port that
// went away waits, absent, and opens again once it is back.
void TVantrelFm::followPorts()
{
    if (closed_)
        return; // a closed window keeps what it saved
    if (!shown_) {
        portsChangedBeforeShow_ = true; // the show sequence counts them again
        return;
    }
    TMidiOutput& output = model_.output();
    if (output.serviceAvailable()) // a service that came after the window
        comboMidiOutput->setPlaceholderText(QString());
    showPorts(comboMidiOutput, 0, output, output.Recount(comboMidiOutput->currentIndex()));
    handle(&TVantrelFm::giveSoundBackToReturnedSynth);

    const int inputIndex = comboMidiInput->currentIndex();
    const int input = MidiInput->Recount(inputIndex - 1);
    showPorts(comboMidiInput, 1, *MidiInput, inputIndex <= 0 ? inputIndex : input + 1);
}

void TVantrelFm::comboControler1Change()
{
    const TControlerInfo& row = ControlerInfo.at(comboControler1->currentIndex());
    // A new range is not a movement: nothing is sent until the slider moves.
    const QSignalBlocker quiet(trckValue1);
    trckValue1->setMinimum(row.Min);
    trckValue1->setMaximum(row.Max);
    showKeptValue(); // "-" where nothing is kept
}

void TVantrelFm::spinChannel1Change()
{
    soundMenu_->setChannel(channel());
    showKeptValue();
}

void TVantrelFm::showKeptValue()
{
    const std::optional<int> kept = model_.sound().value(channel(), comboControler1->currentIndex());
    if (!kept) {
        lblVal1->setText("-");
        return;
    }
    const QSignalBlocker quiet(trckValue1);
    trckValue1->setValue(trckValue1->maximum() + trckValue1->minimum() - *kept);
    lblVal1->setText(QString::number(*kept));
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
    {
        const QScopedValueRollback showingItself(settingValue_, true);
        model_.set(channel(), comboControler1->currentIndex(), value, trckValue1->isSliderDown());
    }
    lblVal1->setText(QString::number(value));
}

void TVantrelFm::btnInitNRPNClick()
{
    model_.initNrpn(channel());
}

void TVantrelFm::InitNRPN()
{
    model_.sendInit(channel());
}

void TVantrelFm::MidiInputMidiInput()
{
    model_.hear(*MidiInput, channel());
}

// A synth that came back, opened again by itself at the recount, is given the sound.
void TVantrelFm::giveSoundBackToReturnedSynth()
{
    if (model_.giveBackOnOpening())
        showKeptValue();
}

// While the About box is open the main window takes no input, as under a modal box; yet a window
// manager's close request still reaches it, which Qt drops for a window that a modal box blocks.
// Whatever brings the main window forward asks for the box back over it, and keys go to the box.
// A click on the main window closes the box, as a click beside a menu closes the menu: some
// compositors (sway) raise a clicked window over its dialogs and give no dialog the focus back,
// so a box kept open there would leave the window dead to the user. The click itself acts on
// nothing; the next one does.
bool TVantrelFm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::WindowActivate && !isUserInput(type))
        return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this || !aboutBoxOpen())
        return false;
    if (type == QEvent::WindowActivate) {
        if (widget == this)
            bringAboutBoxBack();
        return false;
    }
    if (type == QEvent::MouseButtonPress)
        aboutBox_->reject();
    else if (type == QEvent::KeyPress) // Enter and Escape close the box wherever the focus is
        QCoreApplication::sendEvent(aboutBox_, event);
    return true;
}

bool TVantrelFm::aboutBoxOpen() const
{
    return aboutBox_ && aboutBox_->isVisible();
}

void TVantrelFm::bringAboutBoxBack()
{
    aboutBox_->raise();
    aboutBox_->activateWindow();
}

void TVantrelFm::Button1Click()
{
    if (!aboutBox_ && makeAboutBox_) {
        aboutBox_ = makeAboutBox_(this);
        qApp->installEventFilter(this);
    }
    if (aboutBox_)
        aboutBox_->show();
}
