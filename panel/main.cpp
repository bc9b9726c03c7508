// SPDX-License-Identifier: GPL-3.0-or-later
#include "main.h"

#include "ControlerInfo.h"
#include "ListPortsText.h"
#include "MidiErrors.h"
#include "MidiIn.h"
#include "MidiFile.h"
#include "MidiOut.h"
#include "NameList.h"
#include "Nrpn.h"
#include "PortChangeNotifier.h"
#include "PortListItems.h"
#include "SoundFile.h"
#include "StartWatcher.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A synth on the same cable as In has finished its own reset well within this (software synths
// and the cards' drivers reset as they read the message, before ours arrive).
constexpr auto ResetSettles = 30ms;
// However fast resets and MIDI Starts come, the sound is given back at most this often.
constexpr auto GiveBackSpacing = 200ms;
// A whole sound is some 1,300 messages: this many at a time keep the window free between them.
constexpr std::size_t SendsPerTurn = 256;
using nrpn::FullReceiverGivesUp;
using nrpn::FullReceiverRetry;
// The kept sound is saved this long after it changed, so that a slider's drag writes the file
// at most once a second.
constexpr auto SaveDelay = 1s;

const char* const SoundFilter = "Vantrel sounds (*.sound *.txt);;All files (*)";
const char* const MidiFilter = "Standard MIDI files (*.mid *.midi)";
constexpr int RecentSoundFiles = 6;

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

TVantrelFm::TVantrelFm(MidiService& service, settings::Opener openSettings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      TVantrelLayout(this),
      openSettings_(std::move(openSettings)),
      errorBox_(this),
      presentError_([this](const QString& text) { errorBox_.show(text); }),
      pacing_(ResetSettles, GiveBackSpacing),
      MidiOutput(std::make_unique<TMidiOutput>(service)),
      MidiInput(new TMidiInput(service, this)),
      portChanges_(new PortChangeNotifier(service, this))
{
    // Not an item: the list's indexes keep naming ports.
    if (!service.available())
        comboMidiOutput->setPlaceholderText("No MIDI service");
    for (QTimer* timer : {&giveBackTimer_, &sendTimer_, &saveTimer_})
        timer->setSingleShot(true);
    giveBackTimer_.setTimerType(Qt::PreciseTimer);
    sendTimer_.setTimerType(Qt::PreciseTimer);
    saveTimer_.setInterval(SaveDelay);
    buildSoundMenu();
    wireEvents();
}

TVantrelFm::~TVantrelFm() = default;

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
    connect(spinChannel1, &QSpinBox::valueChanged, this, [this] { handle(&TVantrelFm::spinChannel1Change); });
    connect(MidiInput, &TMidiInput::OnMidiInput, this, [this] { handle(&TVantrelFm::MidiInputMidiInput); });
    connect(portChanges_, &PortChangeNotifier::changed, this, &TVantrelFm::followPorts);
    connect(&giveBackTimer_, &QTimer::timeout, this, [this] { handle(&TVantrelFm::giveSoundBackWhenDue); });
    connect(&sendTimer_, &QTimer::timeout, this, [this] { handle(&TVantrelFm::sendWaiting); });
    connect(&saveTimer_, &QTimer::timeout, this, &TVantrelFm::saveSound);
}

// The strip's button opens it, and so does a right click (or the menu key) anywhere in the strip.
void TVantrelFm::buildSoundMenu()
{
    soundMenu_ = new QMenu(this);
    soundMenu_->setAccessibleName("Kept sound");
    giveBackAction_ = soundMenu_->addAction("Give the sound back after resets and openings");
    giveBackAction_->setCheckable(true);
    giveBackAction_->setChecked(giveBack_);
    soundMenu_->addSeparator();
    connect(soundMenu_->addAction("Open sound..."), &QAction::triggered, this,
            [this] { handle(&TVantrelFm::openSoundFileDialog); });
    recentMenu_ = soundMenu_->addMenu("Open recent sound");
    connect(soundMenu_->addAction("Save sound as..."), &QAction::triggered, this,
            [this] { handle(&TVantrelFm::saveSoundFileDialog); });
    connect(soundMenu_->addAction("Save sound as MIDI file..."), &QAction::triggered, this,
            [this] { handle(&TVantrelFm::saveMidiFileDialog); });
    soundMenu_->addSeparator();
    forgetChannelAction_ = soundMenu_->addAction("Forget this channel's sound");
    forgetEveryChannelAction_ = soundMenu_->addAction("Forget every channel's sound");
    btnSound1->setMenu(soundMenu_);
    GroupBox1->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(soundMenu_, &QMenu::aboutToShow, this, [this] {
        forgetChannelAction_->setText(QString("Forget channel %1's sound").arg(channel()));
        forgetChannelAction_->setEnabled(sound_.channels() & nrpn::channelBit(channel()));
        forgetEveryChannelAction_->setEnabled(!sound_.empty());
        fillRecentMenu();
    });
    connect(giveBackAction_, &QAction::toggled, this, &TVantrelFm::setGiveSoundBack);
    connect(forgetChannelAction_, &QAction::triggered, this, &TVantrelFm::forgetChannel);
    connect(forgetEveryChannelAction_, &QAction::triggered, this, &TVantrelFm::forgetEveryChannel);
    connect(GroupBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { soundMenu_->popup(GroupBox1->mapToGlobal(at)); });
}

template <class Run>
bool TVantrelFm::handle(const Run& run)
{
    try {
        run();
        return true;
    } catch (const std::exception& e) {
        if (!closed_)
            presentError_(QString::fromStdString(e.what()));
        return false;
    }
}

bool TVantrelFm::handle(void (TVantrelFm::*handler)())
{
    return handle([this, handler] { (this->*handler)(); });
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
    if (store) {
        sound_ = settings::readSound(*store);
        recent_ = settings::readRecentSoundFiles(*store);
        setGiveSoundBack(settings::readGiveSoundBack(*store));
        saveTimer_.stop(); // nothing changed
    }
    showKeptValue();
    if (portsChangedBeforeShow_) {
        MidiOutput->Recount(-1);
        MidiInput->Recount(-1);
    }
    step([&] { fillPortList(*MidiOutput, comboMidiOutput, "Out"); });
    // Without a store, the first port and "None".
    comboMidiOutput->setCurrentIndex(
        store ? savedIndex(*store, settings::OutputList, comboMidiOutput, *MidiOutput, rememberedOutput_) : 0);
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
    settings::writeChoices(openSettings_, choice(settings::InputList, comboMidiInput, *MidiInput, rememberedInput_),
                           choice(settings::OutputList, comboMidiOutput, *MidiOutput, rememberedOutput_));
    if (saveTimer_.isActive()) {
        saveTimer_.stop();
        saveSound();
    }
    for (QTimer* timer : {&giveBackTimer_, &sendTimer_})
        timer->stop();
    waiting_.clear();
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
    waiting_.clear(); // meant for the port before; the new one is given the whole sound
    MidiOutput->Close();
    endWaitUnlessChosen(comboMidiOutput, 0, *MidiOutput);
    MidiOutput->setDeviceID(comboMidiOutput->currentIndex());
    MidiOutput->Open();
    lblVal1->setText("-");
    giveSoundBackOnOpening();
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
    if (MidiOutput->serviceAvailable()) // a service that came after the window
        comboMidiOutput->setPlaceholderText(QString());
    const std::uint64_t outputOpenings = MidiOutput->openings();
    const int output = MidiOutput->Recount(comboMidiOutput->currentIndex());
    showPorts(comboMidiOutput, 0, *MidiOutput, output);
    if (MidiOutput->openings() != outputOpenings) // opened again by itself: a synth that came back
        handle(&TVantrelFm::giveSoundBackOnOpening);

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
    showKeptValue();
}

void TVantrelFm::showKeptValue()
{
    const std::optional<int> kept = sound_.value(channel(), comboControler1->currentIndex());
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

// The value is kept before it is sent: a port that is absent for now is given it once it is
// back.
void TVantrelFm::trckValue1Change()
{
    const int value = nrpn::sliderValue(trckValue1->value(), trckValue1->minimum(), trckValue1->maximum());
    const int parameter = comboControler1->currentIndex();
    if (sound_.value(channel(), parameter) != value && sound_.keep(channel(), parameter, value))
        soundChanged();
    const auto group = nrpn::valueGroup(channel(), parameter, value);
    send({group.begin(), group.end()});
    lblVal1->setText(QString::number(value));
}

void TVantrelFm::btnInitNRPNClick()
{
    if (giveBack_)
        send(nrpn::givingBack(sound_, nrpn::AllChannels, channel()));
    else
        InitNRPN();
}

void TVantrelFm::InitNRPN()
{
    send({nrpn::initMessage(channel())});
}

// A MIDI Start sends the init at once, as it always has; the sound follows, paced, once for a burst.
void TVantrelFm::MidiInputMidiInput()
{
    const auto scheduled = qScopeGuard([this] { scheduleGiveBack(); });
    nrpn::drainHeard(*MidiInput, [this](const nrpn::Heard& heard) {
        if (giveBack_)
            pacing_.lost(heard.channels, heard.kind == nrpn::Heard::Reset, Clock::now());
        if (heard.kind == nrpn::Heard::Start)
            InitNRPN();
    });
}

void TVantrelFm::scheduleGiveBack()
{
    const std::optional<Clock::time_point> due = pacing_.due();
    if (!due || closed_) {
        giveBackTimer_.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
    giveBackTimer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

// A port that is not open has nothing to give back to: its opening gives the whole sound.
void TVantrelFm::giveSoundBackWhenDue()
{
    const nrpn::Channels channels = pacing_.take(Clock::now());
    scheduleGiveBack();
    if (channels != 0 && MidiOutput->isOpen())
        send(nrpn::givingBack(sound_, channels));
}

void TVantrelFm::giveSoundBackOnOpening()
{
    if (!giveBack_ || !MidiOutput->isOpen() || sound_.empty())
        return;
    send(nrpn::givingBack(sound_, nrpn::AllChannels));
    showKeptValue();
}

void TVantrelFm::send(const std::vector<ShortMessage>& messages)
{
    waiting_.add(messages);
    sendWaiting();
}

// Hands the waiting messages to Out a turn at a time, and offers a full receiver the rest a
// moment later. A receiver that takes nothing for too long, or a failing send, ends it: what
// still waits is dropped and counted in the error.
void TVantrelFm::sendWaiting()
{
    const std::size_t before = waiting_.size();
    bool sentAll = false;
    try {
        sentAll = waiting_.pump(*MidiOutput, SendsPerTurn);
    } catch (const MidiError&) {
        waiting_.clear();
        throw;
    }
    if (sentAll)
        return;
    if (before - waiting_.size() == SendsPerTurn) {
        sendTimer_.start(0);
        return;
    }
    if (waiting_.receiverGaveUp()) {
        const std::size_t dropped = waiting_.size();
        waiting_.clear();
        throw MidiError(midi_errors::receiverNotReading(MidiOutput->ProductName(), dropped,
                                                        std::chrono::seconds(FullReceiverGivesUp).count()));
    }
    sendTimer_.start(FullReceiverRetry);
}

void TVantrelFm::fillRecentMenu()
{
    recentMenu_->clear();
    recentMenu_->setEnabled(!recent_.isEmpty());
    for (const QString& path : recent_) {
        // The path as it is: never read as markup or as a shortcut's mark.
        QAction* open = recentMenu_->addAction(QString(path).replace('&', "&&"));
        connect(open, &QAction::triggered, this, [this, path] { handle([this, path] { openSoundFile(path); }); });
    }
}

QString TVantrelFm::askForFile(bool save, const QString& title, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(this, title, recent_.isEmpty() ? QDir::homePath() : QFileInfo(recent_.front()).absolutePath(),
                       filter);
    dialog.setObjectName(save ? "saveSoundDialog" : "openSoundDialog");
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                    : QString();
}

void TVantrelFm::openSoundFileDialog()
{
    if (const QString path = askForFile(false, "Open sound", SoundFilter, "sound"); !path.isEmpty())
        openSoundFile(path);
}

void TVantrelFm::saveSoundFileDialog()
{
    if (const QString path = askForFile(true, "Save sound", SoundFilter, "sound"); !path.isEmpty())
        saveSoundFile(path);
}

void TVantrelFm::saveMidiFileDialog()
{
    if (const QString path = askForFile(true, "Save sound as MIDI file", MidiFilter, "mid"); !path.isEmpty())
        saveMidiFile(path);
}

void TVantrelFm::openSoundFile(const QString& path)
{
    nrpn::KeptSound opened;
    std::string error;
    if (!nrpn::loadSoundFile(QFile::encodeName(path).toStdString(), opened, error))
        throw std::runtime_error(error);
    rememberRecent(path);
    sound_ = opened;
    showKeptValue();
    soundChanged();
    if (MidiOutput->isOpen() && !sound_.empty())
        send(nrpn::givingBack(sound_, nrpn::AllChannels));
}

void TVantrelFm::saveSoundFile(const QString& path)
{
    std::string error;
    if (!nrpn::saveSoundFile(QFile::encodeName(path).toStdString(), sound_, error))
        throw std::runtime_error(error);
    rememberRecent(path);
}

void TVantrelFm::saveMidiFile(const QString& path)
{
    std::string error;
    if (!nrpn::saveMidiFile(QFile::encodeName(path).toStdString(), sound_, error))
        throw std::runtime_error(error);
}

void TVantrelFm::rememberRecent(const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    recent_.removeAll(file);
    recent_.prepend(file);
    while (recent_.size() > RecentSoundFiles)
        recent_.removeLast();
    settings::writeRecentSoundFiles(openSettings_, recent_);
}

void TVantrelFm::forgetChannel()
{
    sound_.forget(channel());
    showKeptValue();
    soundChanged();
}

void TVantrelFm::forgetEveryChannel()
{
    sound_.forgetAll();
    showKeptValue();
    soundChanged();
}

void TVantrelFm::setGiveSoundBack(bool giveBack)
{
    if (giveBack == giveBack_)
        return;
    giveBack_ = giveBack;
    giveBackAction_->setChecked(giveBack);
    if (!giveBack) {
        pacing_.cancel();
        giveBackTimer_.stop();
    }
    soundChanged();
}

void TVantrelFm::soundChanged()
{
    if (!saveTimer_.isActive())
        saveTimer_.start();
}

void TVantrelFm::saveSound()
{
    settings::writeSound(openSettings_, sound_, giveBack_);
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
