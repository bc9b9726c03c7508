// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven as a user drives it, on the in-memory MIDI service.

#include "FifoWatch.h"
#include "MidiErrors.h"
#include "MidiIn.h"
#include "PanelFixture.h"
#include "PortChangeNotifier.h"
#include "PortListItems.h"
#include "SoundModel.h"
#include "StopSignals.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>

#include <sys/stat.h>

Q_DECLARE_METATYPE(Bytes)
using Messages = std::vector<Bytes>;
Q_DECLARE_METATYPE(Messages)

namespace {

// The kept sound of a slider moved to position 5 on channel 1, "21 Initial filter", given back.
const Messages KeptFilterAt122{{0xB0, 0x63, 0x7F}, {0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x7A}};

// Watches every error box the application shows. A modal box would hold the test inside its own
// event loop: the watcher closes it at once, so that such a fault fails the test instead of
// hanging it.
class BoxWatcher : public QObject {
public:
    BoxWatcher() { qApp->installEventFilter(this); }
    ~BoxWatcher() override { qApp->removeEventFilter(this); }

    int shown() const { return shown_; }
    int modal() const { return modal_; }
    QList<QMessageBox*> open() const
    {
        QList<QMessageBox*> boxes;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                boxes << box;
        return boxes;
    }
    QString openText() const { return open().size() == 1 ? open().front()->text() : QString(); }
    // Presses OK on the open box, as the user does.
    void pressOk() const
    {
        for (QMessageBox* box : open())
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                ++shown_;
                if (box->isModal()) {
                    ++modal_;
                    QTimer::singleShot(0, box, &QMessageBox::close);
                }
            }
        }
        return false;
    }

private:
    int shown_ = 0;
    int modal_ = 0;
};

// The window with the standard error box and its boxes watched, listening on "Keys".
struct PanelWithErrorBox : Panel {
    BoxWatcher boxes;

    PanelWithErrorBox()
    {
        show(Errors::InTheErrorBox);
        pick(inputs(), 1);
    }
};

QStringList items(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

QString absentOutput(const std::string& port)
{
    return QString::fromStdString(midi_errors::outputAbsent(port));
}

// A point of the slider's groove below its handle, in the main window.
QPoint grooveBelowTheHandle(const Panel& panel)
{
    QSlider* slider = panel.slider();
    return slider->mapTo(panel.form.get(), QPoint(slider->width() / 2, slider->height() - 5));
}

} // namespace

class PanelTest : public QObject {
    Q_OBJECT
private slots:
    void startsReadyToSend()
    {
        Panel panel;
        TVantrelFm& form = panel.show();
        QCOMPARE(form.windowTitle(), QString("AWE/LIVE Vantrel"));
        QCOMPARE(form.size(), QSize(180, 419));
        QCOMPARE(panel.valueLabel(), QString("-"));
        QCOMPARE(panel.parameters()->currentText(), QString("21 Initial filter"));
        QCOMPARE(panel.parameters()->count(), 27);
        QCOMPARE(panel.channel()->value(), 1);
        QCOMPARE(panel.slider()->minimum(), 0);
        QCOMPARE(panel.slider()->maximum(), 127);
        QCOMPARE(panel.slider()->value(), 0);
        QCOMPARE(panel.outputs()->currentText(), QString("Synth A"));
        QCOMPARE(panel.inputs()->currentText(), QString("None"));
        QCOMPARE(panel.inputs()->count(), 3);
        QVERIFY(form.midiOutput().isOpen());
        QVERIFY(!form.midiInput().isOpen());
        QVERIFY(panel.service.sent().empty());
        QVERIFY(panel.errors.isEmpty());
        QVERIFY(!QFile::exists(panel.settingsPath())); // reading creates no store
    }

    // The slider's top is its minimum position, and the keys move the thumb the way they point.
    void keysMoveTheThumbTheWayTheyPoint()
    {
        Panel panel;
        panel.show();
        QSlider* slider = panel.slider();
        slider->setValue(64);
        QTest::keyClick(slider, Qt::Key_Up);
        QCOMPARE(slider->value(), 63);
        QCOMPARE(panel.valueLabel(), QString("64"));
        QTest::keyClick(slider, Qt::Key_PageDown);
        QCOMPARE(slider->value(), 65);
        QCOMPARE(panel.valueLabel(), QString("62"));
    }

    void sliderSendsTheValueGroup_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<bool>("top");
        QTest::addColumn<Messages>("expected");
        QTest::addColumn<QString>("label");
        QTest::newRow("filter at the top, channel 1")
            << 1 << 21 << true << Messages{{0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x7F}} << "127";
        QTest::newRow("filter at the bottom")
            << 1 << 21 << false << Messages{{0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x00}} << "0";
        QTest::newRow("pitch at the bottom, channel 10")
            << 10 << 16 << false << Messages{{0xB9, 0x62, 0x10}, {0xB9, 0x06, 0x00}, {0xB9, 0x26, 0x00}} << "-8192";
        QTest::newRow("pitch at the top, channel 10")
            << 10 << 16 << true << Messages{{0xB9, 0x62, 0x10}, {0xB9, 0x06, 0x7F}, {0xB9, 0x26, 0x7F}} << "8191";
        QTest::newRow("reverb at the top, channel 16")
            << 16 << 26 << true << Messages{{0xBF, 0x62, 0x1A}, {0xBF, 0x06, 0x41}, {0xBF, 0x26, 0x7F}} << "255";
    }
    void sliderSendsTheValueGroup()
    {
        QFETCH(int, channel);
        QFETCH(int, parameter);
        QFETCH(bool, top);
        QFETCH(Messages, expected);
        QFETCH(QString, label);
        Panel panel;
        panel.show();
        panel.channel()->setValue(channel);
        if (parameter != 21)
            pick(panel.parameters(), parameter);
        QVERIFY(panel.service.sent().empty());
        panel.moveSliderTo(top ? panel.slider()->minimum() : panel.slider()->maximum());
        QCOMPARE(panel.service.sentBytes(), expected);
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>(3, "Synth A"));
        QCOMPARE(panel.valueLabel(), label);
    }

    void everyMovementSendsAWholeGroup()
    {
        Panel panel;
        panel.show();
        for (int position = 1; position <= 5; ++position)
            panel.slider()->setValue(position);
        QCOMPARE(panel.service.sent().size(), std::size_t(15));
    }

    void emptyChannelFieldCountsAsChannelOne()
    {
        Panel panel;
        panel.show();
        panel.channel()->setValue(9);
        panel.channel()->findChild<QLineEdit*>()->clear();
        panel.form->btnInitNRPNClick();
        QCOMPARE(panel.service.sentBytes(), (Messages{{0xB0, 0x63, 0x7F}}));
    }

    // With the giving back turned off, "Init NRPN" is the init alone, whatever is kept.
    void initNrpnSendsOneMessageAndLeavesTheLabel()
    {
        Panel panel;
        panel.show();
        panel.form->model().setGiveSoundBack(false);
        panel.moveSliderTo(10);
        panel.service.clearSent();
        panel.channel()->setValue(3);
        pick(panel.parameters(), 5);
        panel.moveSliderTo(0);
        panel.service.clearSent();
        QTest::mouseClick(panel.form->findChild<QPushButton*>("btnInitNRPN"), Qt::LeftButton);
        QCOMPARE(panel.service.sentBytes(), (Messages{{0xB2, 0x63, 0x7F}}));
        QCOMPARE(panel.valueLabel(), QString("5940"));
    }

    void aFailingSendStopsTheGroup_data()
    {
        QTest::addColumn<int>("sendsThrough");
        QTest::newRow("parameter number fails") << 0;
        QTest::newRow("data MSB fails") << 1;
        QTest::newRow("data LSB fails") << 2;
    }
    void aFailingSendStopsTheGroup()
    {
        QFETCH(int, sendsThrough);
        Panel panel;
        panel.show();
        panel.moveSliderTo(100);
        panel.service.clearSent();
        panel.service.failSending("Invalid device handle", sendsThrough);
        panel.slider()->setValue(90);
        QCOMPARE(int(panel.service.sent().size()), sendsThrough);
        QCOMPARE(panel.valueLabel(), QString("27"));
        QCOMPARE(panel.errors, QStringList{"Invalid device handle"});

        // Nothing is retried; the next movement tries again, and the window still works.
        panel.service.stopFailing();
        panel.slider()->setValue(91);
        QCOMPARE(int(panel.service.sent().size()), sendsThrough + 3);
        QCOMPARE(panel.valueLabel(), QString("36"));
    }

    void pickingAParameterSetsItsRange_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("positionAfter");
        QTest::addColumn<QString>("label");
        QTest::newRow("pitch after filter at the top") << 21 << 0 << 16 << -8192 << 8191 << 0 << "-";
        QTest::newRow("chorus after pitch at its top") << 16 << -8192 << 25 << 0 << 255 << 0 << "-";
        QTest::newRow("filter after pitch at its bottom") << 16 << 8191 << 21 << 0 << 127 << 127 << "-";
        QTest::newRow("LFO1 to filter after hold") << 6 << 8000 << 23 << -64 << 63 << 63 << "-";
        // The row's value just set is kept, and shown again.
        QTest::newRow("same row again") << 24 << -3 << 24 << -127 << 127 << -3 << "3";
    }
    void pickingAParameterSetsItsRange()
    {
        QFETCH(int, from);
        QFETCH(int, position);
        QFETCH(int, to);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, positionAfter);
        QFETCH(QString, label);
        Panel panel;
        panel.show();
        pick(panel.parameters(), from);
        panel.moveSliderTo(position);
        panel.service.clearSent();

        pick(panel.parameters(), to);
        QCOMPARE(panel.slider()->minimum(), min);
        QCOMPARE(panel.slider()->maximum(), max);
        QCOMPARE(panel.slider()->value(), positionAfter);
        QCOMPARE(panel.valueLabel(), label);
        QVERIFY(panel.service.sent().empty());

        // The next step sends the new parameter's number and value.
        QTest::keyClick(panel.slider(), positionAfter == min ? Qt::Key_Down : Qt::Key_Up);
        const int value = max + min - panel.slider()->value();
        QCOMPARE(panel.service.sentBytes().at(0), (Bytes{0xB0, 0x62, std::uint8_t(to)}));
        QCOMPARE(panel.valueLabel(), QString::number(value));
    }

    void startReSendsTheInitMessage_data()
    {
        QTest::addColumn<Messages>("batch");
        QTest::addColumn<int>("starts");
        QTest::newRow("one start") << Messages{{0xFA}} << 1;
        QTest::newRow("starts among other messages")
            << Messages{{0x90, 60, 100}, {0xFA}, {0xB0, 7, 100}, {0xF0, 0x43, 0x10, 0xF7}, {0xF8}, {0xFA}, {0xFE}, {0x80, 60, 0}}
            << 2;
        QTest::newRow("no start") << Messages{{0x90, 60, 100}, {0xF8}, {0xF0, 0x7E, 0xF7}, {0xFC}} << 0;
    }
    void startReSendsTheInitMessage()
    {
        QFETCH(Messages, batch);
        QFETCH(int, starts);
        Panel panel;
        panel.show();
        pick(panel.inputs(), 2);
        panel.channel()->setValue(4);
        for (const Bytes& message : batch)
            QVERIFY(panel.service.inject("Sequencer", message));
        QTRY_COMPARE(panel.form->midiInput().MessageCount(), 0);
        QCOMPARE(panel.service.sentBytes(), Messages(starts, Bytes{0xB3, 0x63, 0x7F}));
        QVERIFY(panel.errors.isEmpty());
    }

    void startIsIgnoredWithNoInputChosen()
    {
        Panel panel;
        panel.show();
        pick(panel.inputs(), 1);
        QVERIFY(panel.service.inject("Keys", {0xFA})); // still waiting when "None" is chosen
        pick(panel.inputs(), 0);
        QVERIFY(!panel.service.inputOpen("Keys"));
        QVERIFY(!panel.service.inject("Keys", {0xFA}));

        // The waiting Start was dropped with the port: choosing the port again, one more Start
        // brings one init message, not two.
        pick(panel.inputs(), 1);
        QVERIFY(panel.service.inject("Keys", {0xFA}));
        QTRY_COMPARE(panel.form->midiInput().MessageCount(), 0);
        QCOMPARE(panel.service.sentBytes(), (Messages{{0xB0, 0x63, 0x7F}}));
    }

    void theChannelIsReadWhenTheStartIsHandled()
    {
        Panel panel;
        panel.show();
        pick(panel.inputs(), 1);
        panel.service.inject("Keys", {0xFA});
        panel.channel()->setValue(7);
        QTRY_COMPARE(panel.service.sentBytes(), (Messages{{0xB6, 0x63, 0x7F}}));
    }

    void aFailingInitEndsTheBatchAndKeepsTheRest()
    {
        Panel panel;
        panel.show();
        pick(panel.inputs(), 1);
        panel.service.failSending("Invalid device handle", 1);
        for (int i = 0; i < 3; ++i)
            panel.service.inject("Keys", {0xFA});
        QTRY_COMPARE(panel.errors, QStringList{"Invalid device handle"});
        QCOMPARE(panel.service.sent().size(), std::size_t(1));
        QCOMPARE(panel.form->midiInput().MessageCount(), 1);

        // The start left waiting goes out at the next notification.
        panel.service.stopFailing();
        panel.service.inject("Keys", {0x90, 60, 1});
        QTRY_COMPARE(panel.service.sent().size(), std::size_t(2));
        QCOMPARE(panel.form->midiInput().MessageCount(), 0);
    }

    void showSequenceAppliesTheSavedPorts_data()
    {
        QTest::addColumn<QVariant>("savedInput");
        QTest::addColumn<QVariant>("savedOutput");
        QTest::addColumn<int>("inputIndex");
        QTest::addColumn<int>("outputIndex");
        QTest::addColumn<QString>("outputPort");
        QTest::addColumn<QString>("openInput");
        QTest::newRow("first run") << QVariant() << QVariant() << 0 << 0 << "Synth A" << "";
        QTest::newRow("saved ports") << QVariant(2) << QVariant(1) << 2 << 1 << "Synth B" << "Sequencer";
        QTest::newRow("nothing selected") << QVariant(-1) << QVariant(-1) << -1 << -1 << "Vantrel" << "";
        QTest::newRow("beyond the lists") << QVariant(3) << QVariant(2) << -1 << -1 << "Vantrel" << "";
        QTest::newRow("text") << QVariant("Keys") << QVariant("Synth B") << 0 << 0 << "Synth A" << "";
    }
    void showSequenceAppliesTheSavedPorts()
    {
        QFETCH(QVariant, savedInput);
        QFETCH(QVariant, savedOutput);
        QFETCH(int, inputIndex);
        QFETCH(int, outputIndex);
        QFETCH(QString, outputPort);
        QFETCH(QString, openInput);
        Panel panel;
        if (savedInput.isValid()) {
            panel.save(settings::InputDevice, savedInput);
            panel.save(settings::OutputDevice, savedOutput);
        }
        panel.show();
        QCOMPARE(panel.inputs()->currentIndex(), inputIndex);
        QCOMPARE(panel.outputs()->currentIndex(), outputIndex);
        QCOMPARE(panel.form->midiInput().isOpen(), !openInput.isEmpty());
        if (!openInput.isEmpty())
            QVERIFY(panel.service.inputOpen(openInput.toStdString()));
        panel.form->InitNRPN();
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>{outputPort.toStdString()});
        QVERIFY(panel.errors.isEmpty());
    }

    // A port change between creating the window and showing it is not missed: the show lists the
    // ports as they are then.
    void aPortChangeBeforeTheShowIsShown()
    {
        Panel panel;
        panel.create();
        QSignalSpy changed(panel.form->findChild<PortChangeNotifier*>(), &PortChangeNotifier::changed);
        panel.service.setOutputs({"Synth A", "Synth C"});
        panel.service.setInputs({"Sequencer"});
        QTRY_COMPARE(changed.count(), 1);
        panel.show();
        QCOMPARE(items(panel.outputs()), (QStringList{"Synth A", "Synth C"}));
        QCOMPARE(items(panel.inputs()), (QStringList{"None", "Sequencer"}));
        QVERIFY(panel.errors.isEmpty());
    }

    void choosingPorts()
    {
        Panel panel;
        panel.show();
        panel.moveSliderTo(5);
        panel.service.clearSent();

        // Re-choosing the open output closes and reopens it and gives it the kept sound: the
        // filter at 122, which the label shows.
        pick(panel.outputs(), 0);
        QCOMPARE(panel.service.openOutputCount(), 1);
        QCOMPARE(panel.service.sentBytes(), KeptFilterAt122);
        QCOMPARE(panel.valueLabel(), QString("122"));
        panel.service.clearSent();

        pick(panel.outputs(), 1);
        panel.form->InitNRPN();
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>(KeptFilterAt122.size() + 1, "Synth B"));

        pick(panel.inputs(), 2);
        QVERIFY(panel.service.inputOpen("Sequencer"));
        pick(panel.inputs(), 1);
        QVERIFY(!panel.service.inputOpen("Sequencer"));
        QVERIFY(panel.service.inputOpen("Keys"));
        pick(panel.inputs(), 0);
        QVERIFY(!panel.service.inputOpen("Keys"));
        QVERIFY(!panel.form->midiInput().isOpen());
        QVERIFY(panel.errors.isEmpty());
    }

    // A port that went away before the lists followed can still be chosen: the choice waits for
    // it, and the window shows no error until a send, whose error says so. Choosing it again
    // keeps waiting.
    void aPortThatWentBeforeTheListsFollowedIsWaitedFor()
    {
        Panel panel;
        panel.show();
        panel.service.setOutputs({"Synth A"});
        panel.service.setInputs({"Keys"});
        QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent("Sequencer").c_str());
        pick(panel.outputs(), 1);
        pick(panel.inputs(), 2);
        QVERIFY(panel.errors.isEmpty());
        QTest::mouseClick(panel.form->findChild<QPushButton*>("btnInitNRPN"), Qt::LeftButton);
        QCOMPARE(panel.errors, QStringList{absentOutput("Synth B")});
        QTRY_COMPARE(items(panel.outputs()), (QStringList{"Synth A", "Synth B (absent)"}));
        QCOMPARE(items(panel.inputs()), (QStringList{"None", "Keys", "Sequencer (absent)"}));
        QCOMPARE(panel.outputs()->currentIndex(), 1);
        QCOMPARE(panel.inputs()->currentIndex(), 2);

        pick(panel.outputs(), 1);
        QCOMPARE(panel.errors.size(), 1);
        QVERIFY(panel.service.sent().empty());
    }

    // The chosen ports go away and come back, under the same name (JACK) or under another
    // client number and process id (ALSA): the lists keep them as absent items meanwhile, a
    // send says once why it fails, and once they are back the next slider step reaches the
    // synth and Starts are watched again, with no choice made.
    void chosenPortsThatComeBackAreUsedAgain_data()
    {
        QTest::addColumn<QString>("synth");
        QTest::addColumn<QString>("synthBack");
        QTest::addColumn<QString>("sequencer");
        QTest::addColumn<QString>("sequencerBack");
        QTest::addColumn<QStringList>("absentItems"); // Out's and In's, while they are away
        QTest::newRow("same names") << "fluidsynth:midi_00" << "fluidsynth:midi_00" << "seq:out" << "seq:out"
                                    << QStringList{"fluidsynth:midi_00 (absent)", "seq:out (absent)"};
        QTest::newRow("new client numbers and process ids")
            << "FLUID Synth (119):Synth input port (119:0) 128:0" << "FLUID Synth (120):Synth input port (120:0) 129:0"
            << "Seq (300):out 130:0" << "Seq (301):out 131:0"
            << QStringList{"FLUID Synth:Synth input port (absent)", "Seq:out (absent)"};
    }
    void chosenPortsThatComeBackAreUsedAgain()
    {
        QFETCH(QString, synth);
        QFETCH(QString, synthBack);
        QFETCH(QString, sequencer);
        QFETCH(QString, sequencerBack);
        QFETCH(QStringList, absentItems);
        Panel panel({"Synth A", synth.toStdString()}, {"Keys", sequencer.toStdString()});
        panel.show();
        pick(panel.outputs(), 1);
        pick(panel.inputs(), 2);

        QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent(sequencer.toStdString()).c_str());
        panel.service.setOutputs({"Synth A"});
        panel.service.setInputs({"Keys"});
        QTRY_COMPARE(items(panel.outputs()), (QStringList{"Synth A", absentItems[0]}));
        QCOMPARE(items(panel.inputs()), (QStringList{"None", "Keys", absentItems[1]}));
        QCOMPARE(panel.outputs()->currentIndex(), 1);
        QCOMPARE(panel.inputs()->currentIndex(), 2);
        panel.moveSliderTo(5);
        QCOMPARE(panel.errors, QStringList{absentOutput(synth.toStdString())});
        QVERIFY(panel.service.sent().empty());

        panel.service.setOutputs({synthBack.toStdString(), "Synth A"});
        panel.service.setInputs({"Keys", sequencerBack.toStdString()});
        QTRY_COMPARE(items(panel.outputs()), (QStringList{synthBack, "Synth A"}));
        QCOMPARE(items(panel.inputs()), (QStringList{"None", "Keys", sequencerBack}));
        QCOMPARE(panel.outputs()->currentIndex(), 0);
        QCOMPARE(panel.inputs()->currentIndex(), 2);
        // The step made while it was away is kept, and given back as it returns.
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>(4, synthBack.toStdString()));
        QCOMPARE(panel.service.sentBytes(), KeptFilterAt122);
        panel.service.clearSent();

        panel.moveSliderTo(6);
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>(3, synthBack.toStdString()));
        panel.service.clearSent();
        // Its Start sends the init, and gives the kept sound back.
        QVERIFY(panel.service.inject(sequencerBack.toStdString(), {0xFA}));
        QTRY_COMPARE(panel.service.sentBytes(),
                     (Messages{{0xB0, 0x63, 0x7F}, {0xB0, 0x63, 0x7F}, {0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x79}}));
        QCOMPARE(panel.errors.size(), 1);
    }

    // Choosing another item ends the wait: the absent item leaves the list, and the port's return
    // changes nothing.
    void choosingAnotherItemEndsTheWait()
    {
        Panel panel;
        panel.show();
        pick(panel.outputs(), 1);
        pick(panel.inputs(), 2);
        QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent("Sequencer").c_str());
        panel.service.setOutputs({"Synth A"});
        panel.service.setInputs({"Keys"});
        QTRY_COMPARE(items(panel.outputs()), (QStringList{"Synth A", "Synth B (absent)"}));

        pick(panel.outputs(), 0);
        pick(panel.inputs(), 0);
        QCOMPARE(items(panel.outputs()), QStringList{"Synth A"});
        QCOMPARE(items(panel.inputs()), (QStringList{"None", "Keys"}));
        QCOMPARE(panel.outputs()->currentText(), QString("Synth A"));
        QCOMPARE(panel.inputs()->currentText(), QString("None"));

        const int openings = panel.service.openings();
        panel.service.setOutputs({"Synth A", "Synth B"});
        panel.service.setInputs({"Keys", "Sequencer"});
        QTRY_COMPARE(items(panel.outputs()), (QStringList{"Synth A", "Synth B"}));
        QCOMPARE(panel.outputs()->currentText(), QString("Synth A"));
        QCOMPARE(panel.inputs()->currentText(), QString("None"));
        QCOMPARE(panel.service.openings(), openings);
        panel.form->InitNRPN();
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>{"Synth A"});
        QVERIFY(panel.errors.isEmpty());
    }

    // The lists follow the service without a choice of the user's, and keep showing the chosen
    // ports by what they are; nothing is sent, opened or closed meanwhile.
    void listsFollowTheServiceAndKeepTheChoice()
    {
        Panel panel;
        panel.show();
        QVERIFY(pick(panel.outputs(), "Synth B"));
        QVERIFY(pick(panel.inputs(), "Sequencer"));
        panel.service.clearSent();
        const int openings = panel.service.openings();

        panel.service.setOutputs({"New synth", "Synth A", "Synth B"});
        panel.service.setInputs({"Sequencer", "New keys"});
        QTRY_COMPARE(items(panel.outputs()), (QStringList{"New synth", "Synth A", "Synth B"}));
        QTRY_COMPARE(items(panel.inputs()), (QStringList{"None", "Sequencer", "New keys"}));
        QCOMPARE(panel.outputs()->currentText(), QString("Synth B"));
        QCOMPARE(panel.inputs()->currentText(), QString("Sequencer"));
        QVERIFY(panel.service.sent().empty());
        QCOMPARE(panel.service.openings(), openings);

        panel.form->InitNRPN();
        QVERIFY(panel.service.inject("Sequencer", {0xFA}));
        QTRY_COMPARE(panel.portsSentTo(), (std::vector<std::string>{"Synth B", "Synth B"}));

        // "None" stays chosen; a port that was not chosen simply goes.
        pick(panel.inputs(), 0);
        panel.service.setInputs({"New keys"});
        QTRY_COMPARE(items(panel.inputs()), (QStringList{"None", "New keys"}));
        QCOMPARE(panel.inputs()->currentIndex(), 0);
        QVERIFY(panel.errors.isEmpty());
    }

    // A recount changes only the items that changed: with a list open, the others stay where
    // they are. Counted as rows the list's model removes and inserts.
    void listsChangeOnlyWhatChanged_data()
    {
        QTest::addColumn<QStringList>("now");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("inserted");
        QTest::newRow("nothing changed") << QStringList{"Synth A", "Synth B"} << 0 << 0;
        QTest::newRow("one comes between") << QStringList{"Synth A", "New", "Synth B"} << 0 << 1;
        QTest::newRow("one goes") << QStringList{"Synth B"} << 1 << 0;
        QTest::newRow("one comes, another goes") << QStringList{"New", "Synth B"} << 1 << 1;
        QTest::newRow("the two change places") << QStringList{"Synth B", "Synth A"} << 1 << 1;
    }
    void listsChangeOnlyWhatChanged()
    {
        QFETCH(QStringList, now);
        QFETCH(int, removed);
        QFETCH(int, inserted);
        Panel panel;
        panel.show();
        QVERIFY(pick(panel.outputs(), "Synth B"));
        QSignalSpy rowsRemoved(panel.outputs()->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy rowsInserted(panel.outputs()->model(), &QAbstractItemModel::rowsInserted);
        std::vector<std::string> ports;
        for (const QString& port : now)
            ports.push_back(port.toStdString());
        panel.service.setOutputs(ports);
        panel.form->followPorts();
        QCOMPARE(items(panel.outputs()), now);
        QCOMPARE(panel.outputs()->currentText(), QString("Synth B"));
        QCOMPARE(rowsRemoved.count(), removed);
        QCOMPARE(rowsInserted.count(), inserted);
    }

    // "None" in In leaves the input component with no port, whatever was chosen before and
    // however the list is filled.
    void noneLeavesTheInputWithoutAPort()
    {
        Panel panel;
        panel.show();
        QCOMPARE(panel.form->midiInput().DeviceID(), TMidiInput::NoPort);
        QVERIFY(pick(panel.inputs(), "Sequencer"));
        QCOMPARE(panel.form->midiInput().DeviceID(), 1);
        pick(panel.inputs(), 0);
        QCOMPARE(panel.form->midiInput().DeviceID(), TMidiInput::NoPort);
        panel.service.setInputs({"Keys", "Sequencer", "New keys"});
        panel.form->followPorts();
        QCOMPARE(panel.form->midiInput().DeviceID(), TMidiInput::NoPort);
        QVERIFY(!panel.form->midiInput().isOpen());
    }

    void anOutputThatFailsToOpenIsSilentUntilTheNextSend()
    {
        Panel panel;
        panel.show();
        panel.service.failOpening("Device or resource busy");
        pick(panel.outputs(), 1);
        QVERIFY(panel.errors.isEmpty());
        QCOMPARE(panel.outputs()->currentText(), QString("Synth B"));
        panel.moveSliderTo(3);
        QCOMPARE(panel.errors.size(), 1);
        QVERIFY2(panel.errors[0].contains("Device or resource busy"), qPrintable(panel.errors[0]));
        QCOMPARE(panel.valueLabel(), QString("-"));
    }

    void closingSavesTheChoicesThenClosesTheOutput()
    {
        Panel panel;
        panel.show();
        pick(panel.outputs(), 1);
        pick(panel.inputs(), 2);
        panel.form->close();
        QCOMPARE(panel.saved(settings::InputDevice).toInt(), 2);
        QCOMPARE(panel.saved(settings::InputDeviceName).toString(), QString("Sequencer"));
        QCOMPARE(panel.saved(settings::OutputDevice).toInt(), 1);
        QCOMPARE(panel.saved(settings::OutputDeviceName).toString(), QString("Synth B"));
        QCOMPARE(panel.service.openOutputCount(), 0);
        QVERIFY(panel.service.inputOpen("Sequencer")); // until the window is destroyed
        panel.form.reset();
        QVERIFY(!panel.service.inputOpen("Sequencer"));
        panel.errors.clear();

        // The next run opens the same ports.
        panel.show();
        QCOMPARE(panel.outputs()->currentText(), QString("Synth B"));
        QVERIFY(panel.service.inputOpen("Sequencer"));
    }

    // SIGTERM, SIGINT or SIGHUP closes the windows as a close request does: the choices and the
    // kept sound are saved, and a test note sounding is ended.
    void aStopSignalClosesAsACloseDoes_data()
    {
        QTest::addColumn<int>("stop");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void aStopSignalClosesAsACloseDoes()
    {
        QFETCH(int, stop);
        Panel panel;
        panel.show();
        pick(panel.outputs(), 1);
        panel.moveSliderTo(27); // 100, saved a second later
        panel.form->model().playNote(1, true);
        panel.service.clearSent();
        const StopSignals stops([] { QApplication::closeAllWindows(); });
        ::raise(stop);
        QTRY_VERIFY(!panel.form->isVisible());
        QCOMPARE(panel.service.sentBytes(), (std::vector<Bytes>{{0x80, 60, 64}}));
        QCOMPARE(panel.saved(settings::OutputDeviceName).toString(), QString("Synth B"));
        QCOMPARE(panel.saved("Kept-Sound/1-21").toString(), QString("100"));
    }

    // The next run finds the chosen ports by name after other ports came before them. A run
    // without them opens no stranger: it waits for them, and leaves the stored choices as they
    // were, for the run in which they are back.
    void theChosenPortsAreFoundAgainByName()
    {
        Panel panel({"Synth A", "uxsink:in"}, {"Keys", "uxsink:out"});
        panel.show();
        QVERIFY(pick(panel.outputs(), "uxsink:in"));
        QVERIFY(pick(panel.inputs(), "uxsink:out"));
        panel.form->close();
        panel.form.reset();

        panel.service.setOutputs({"Aeolus", "Synth A", "uxsink:in"});
        panel.service.setInputs({"Aeolus", "Keys", "uxsink:out"});
        panel.show();
        QCOMPARE(panel.outputs()->currentIndex(), 2);
        QCOMPARE(panel.inputs()->currentIndex(), 3);
        QVERIFY(panel.service.inputOpen("uxsink:out"));
        panel.form->InitNRPN();
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>{"uxsink:in"});
        panel.form->close();
        panel.form.reset();
        QFile file(panel.settingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        file.close();

        panel.service.clearSent();
        panel.service.setOutputs({"Synth A"});
        panel.service.setInputs({"Keys"});
        QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent("uxsink:out").c_str());
        panel.show();
        QCOMPARE(items(panel.outputs()), (QStringList{"Synth A", "uxsink:in (absent)"}));
        QCOMPARE(items(panel.inputs()), (QStringList{"None", "Keys", "uxsink:out (absent)"}));
        QCOMPARE(panel.outputs()->currentIndex(), 1);
        QCOMPARE(panel.inputs()->currentIndex(), 2);
        QVERIFY(!panel.form->midiInput().isOpen());
        QVERIFY(panel.errors.isEmpty());
        QTest::mouseClick(panel.form->findChild<QPushButton*>("btnInitNRPN"), Qt::LeftButton);
        QCOMPARE(panel.errors, QStringList{absentOutput("uxsink:in")});
        QVERIFY(panel.service.sent().empty());
        panel.form->close();
        panel.form.reset();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), stored);
        file.close();

        // Back before the next run shows: chosen and open.
        panel.errors.clear();
        panel.service.setOutputs({"uxsink:in"});
        panel.service.setInputs({"uxsink:out"});
        panel.show();
        QCOMPARE(panel.outputs()->currentText(), QString("uxsink:in"));
        QVERIFY(panel.service.inputOpen("uxsink:out"));
        QVERIFY(panel.errors.isEmpty());
    }

    // A run that starts without the remembered ports waits for them, and uses them as soon as
    // they appear.
    void rememberedPortsThatAppearLaterAreUsed()
    {
        Panel panel;
        panel.show();
        pick(panel.outputs(), 1);
        pick(panel.inputs(), 2);
        panel.form->close();
        panel.form.reset();

        panel.service.setOutputs({"Synth A"});
        panel.service.setInputs({"Keys"});
        QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent("Sequencer").c_str());
        panel.show();
        QCOMPARE(panel.outputs()->currentText(), QString("Synth B (absent)"));
        QCOMPARE(panel.inputs()->currentText(), QString("Sequencer (absent)"));

        panel.service.setOutputs({"Synth A", "Synth B"});
        panel.service.setInputs({"Keys", "Sequencer"});
        QTRY_COMPARE(panel.outputs()->currentText(), QString("Synth B"));
        QCOMPARE(panel.inputs()->currentText(), QString("Sequencer"));
        QVERIFY(panel.service.sent().empty());
        QVERIFY(panel.service.inject("Sequencer", {0xFA}));
        QTRY_COMPARE(panel.portsSentTo(), std::vector<std::string>{"Synth B"});
        QVERIFY(panel.errors.isEmpty());
    }

    // At the start nothing tells which of two running twins was chosen before: the remembered one
    // is shown absent, neither twin gets anything, and the user picks one.
    void aRememberedTwinAmongTwinsWaitsForTheUser()
    {
        const std::string chosen = "FLUID Synth (120):Synth input port (120:0) 129:0";
        Panel panel({"FLUID Synth (119):Synth input port (119:0) 128:0", chosen}, {"Keys"});
        panel.show();
        pick(panel.outputs(), 1);
        panel.form->close();
        panel.form.reset();

        const QString first = "FLUID Synth (121):Synth input port (121:0) 128:0";
        const QString second = "FLUID Synth (122):Synth input port (122:0) 129:0";
        panel.service.setOutputs({first.toStdString(), second.toStdString()});
        panel.service.clearSent();
        panel.show();
        QCOMPARE(items(panel.outputs()), (QStringList{first, "FLUID Synth:Synth input port (absent)", second}));
        QCOMPARE(panel.outputs()->currentIndex(), 1);
        panel.moveSliderTo(5);
        QCOMPARE(panel.errors, QStringList{absentOutput(chosen)});
        QVERIFY(panel.service.sent().empty());

        pick(panel.outputs(), 2);
        QCOMPARE(items(panel.outputs()), (QStringList{first, second}));
        panel.form->InitNRPN();
        QVERIFY(!panel.portsSentTo().empty());
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>(panel.portsSentTo().size(), second.toStdString()));
    }

    void closingWithAnUnwritableStoreStillClosesTheOutput()
    {
        Panel panel;
        QFile blocker(panel.dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString unwritable = panel.dir.filePath("blocker/Vantrel.conf");
        TVantrelFm form(panel.service, [unwritable] {
            return std::make_unique<QSettings>(unwritable, QSettings::IniFormat);
        });
        form.setErrorPresenter([&](const QString& text) { panel.errors << text; });
        form.show();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Vantrel: the chosen ports could not be saved to "
                                                              ".*/blocker/Vantrel.conf: the folder .* cannot be made$"));
        form.close();
        QCOMPARE(panel.service.openOutputCount(), 0);
        QVERIFY(panel.errors.isEmpty());
    }

    // Lists left empty because the service could not list the ports are not taken for a machine
    // without ports: the user is told, and the log says so too.
    void portsThatCannotBeListedAreReported()
    {
        UnlistableService service;
        Panel panel;
        TVantrelFm form(service, panel.store());
        form.setErrorPresenter([&](const QString& text) { panel.errors << text; });
        const std::string why = UnlistableService::Why;
        QTest::ignoreMessage(QtWarningMsg, ("Vantrel: " + portsNotListed("Out", why)).c_str());
        QTest::ignoreMessage(QtWarningMsg, ("Vantrel: " + portsNotListed("In", why)).c_str());
        form.show();
        QCOMPARE(panel.errors, QStringList{QString::fromStdString(portsNotListed("Out", why) + '\n' + portsNotListed("In", why))});
        QCOMPARE(form.findChild<QComboBox*>("comboMidiOutput")->count(), 0);
        QCOMPARE(form.findChild<QComboBox*>("comboMidiInput")->count(), 1);
    }

    // A settings path that names a FIFO: the window neither waits for a writer as it opens nor
    // for a reader as it closes, starts with the first port and "None", and says so once.
    void aSettingsFifoIsLeftAlone()
    {
        Panel panel;
        const QString fifo = panel.dir.filePath("Vantrel.conf");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const FifoWatch watch(fifo);
        TVantrelFm form(panel.service, settings::storeAt(fifo));
        form.setErrorPresenter([&](const QString& text) { panel.errors << text; });
        QTest::failOnWarning(QRegularExpression("Vantrel"));
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Vantrel: " + fifo + " is a FIFO, not a file: the chosen ports "
                                                      "are neither read from it nor saved to it"));
        form.show();
        QCOMPARE(form.findChild<QComboBox*>("comboMidiOutput")->currentIndex(), 0);
        QCOMPARE(form.findChild<QComboBox*>("comboMidiInput")->currentIndex(), 0);
        pick(form.findChild<QComboBox*>("comboMidiInput"), 1);
        QVERIFY(form.close());
        QVERIFY(!watch.opened());
        QVERIFY(panel.errors.isEmpty());
    }

    // The standard error box. A press on the groove pages the slider on for as long as the
    // button is held; with a failing send that must end at the first box, whether or not the
    // release ever reaches the slider.
    void aGrooveClickWithAFailingSendShowsOneBoxAndStops()
    {
        PanelWithErrorBox panel;
        BoxWatcher& boxes = panel.boxes;
        panel.service.failSending("Invalid device handle");
        QWindow* window = panel.form->windowHandle();

        QTest::mousePress(window, Qt::LeftButton, {}, grooveBelowTheHandle(panel));
        QTRY_COMPARE(boxes.shown(), 1);
        QCOMPARE(panel.slider()->value(), 2); // one page step
        const QMessageBox* box = boxes.open().value(0);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Vantrel"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->text(), QString("Invalid device handle"));
        QCOMPARE(box->buttons().size(), 1);
        QVERIFY(!QApplication::activeModalWidget()); // nothing keeps the main window from closing

        // The button is still held: the repeat would start 500 ms after the press and step every
        // 50 ms. A second covers the start and ten steps.
        QTest::qWait(1000);
        QCOMPARE(panel.slider()->value(), 2);
        QCOMPARE(boxes.shown(), 1);

        boxes.pressOk();
        QVERIFY(boxes.open().isEmpty());
        QTest::qWait(1000);
        QCOMPARE(panel.slider()->value(), 2);
        QCOMPARE(boxes.shown(), 1);
        QTest::mouseRelease(window, Qt::LeftButton, {}, grooveBelowTheHandle(panel));
        QCOMPARE(boxes.shown(), 1);
        QCOMPARE(boxes.modal(), 0);

        // The next click tries again.
        panel.service.stopFailing();
        QTest::mouseClick(window, Qt::LeftButton, {}, grooveBelowTheHandle(panel));
        QCOMPARE(panel.slider()->value(), 4);
        QCOMPARE(panel.service.sentBytes(), (Messages{{0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x7B}}));
    }

    // A drag of the handle ends at the first failing step: later moves of the held mouse send
    // nothing.
    void aDragWithAFailingSendEndsAtTheFirstStep()
    {
        PanelWithErrorBox panel;
        BoxWatcher& boxes = panel.boxes;
        QSlider* slider = panel.slider();
        const QPoint handle = slider->mapTo(panel.form.get(), QPoint(slider->width() / 2, 5));
        QWindow* window = panel.form->windowHandle();
        panel.service.failSending("Invalid device handle");

        QTest::mousePress(window, Qt::LeftButton, {}, handle);
        QVERIFY(slider->isSliderDown());
        QTest::mouseMove(window, handle + QPoint(0, 40));
        QTRY_COMPARE(boxes.shown(), 1);
        QTRY_VERIFY(!slider->isSliderDown());
        const int reached = slider->value();
        QVERIFY(reached > 0);

        panel.service.stopFailing();
        QTest::mouseMove(window, handle + QPoint(0, 80));
        QTest::mouseRelease(window, Qt::LeftButton, {}, handle + QPoint(0, 80));
        QCOMPARE(slider->value(), reached);
        QVERIFY(panel.service.sent().empty());
        QCOMPARE(boxes.shown(), 1);
    }

    // Errors that come while the box is open join it, each text once; the next box comes only
    // after it has closed.
    void startsOnAFailingOutputShowOneBox()
    {
        PanelWithErrorBox panel;
        BoxWatcher& boxes = panel.boxes;
        panel.service.failSending("Invalid device handle");
        const auto start = [&] {
            QVERIFY(panel.service.inject("Keys", {0xFA}));
            QTRY_COMPARE(panel.form->midiInput().MessageCount(), 0); // handled, and failed
        };
        for (int i = 0; i < 5; ++i)
            start();
        QCOMPARE(boxes.shown(), 1);
        QCOMPARE(boxes.openText(), QString("Invalid device handle"));

        panel.service.failSending("The MIDI port \"Synth A\" has gone away.");
        start();
        start();
        QCOMPARE(boxes.shown(), 1);
        QCOMPARE(boxes.openText(), QString("Invalid device handle\n\nThe MIDI port \"Synth A\" has gone away."));

        boxes.pressOk();
        QVERIFY(boxes.open().isEmpty());
        start();
        QCOMPARE(boxes.shown(), 2);
        QCOMPARE(boxes.openText(), QString("The MIDI port \"Synth A\" has gone away."));
        QCOMPARE(boxes.modal(), 0);
    }

    // The window closes whatever box is open, and nothing shows after it: not a Start that was
    // already on its way, not a slider step.
    void closingWhileABoxIsOpenShowsNothingAfterwards()
    {
        PanelWithErrorBox panel;
        BoxWatcher& boxes = panel.boxes;
        panel.service.failSending("Invalid device handle");
        QTest::mouseClick(panel.form->findChild<QPushButton*>("btnInitNRPN"), Qt::LeftButton);
        QCOMPARE(boxes.open().size(), 1);
        QVERIFY(!QApplication::activeModalWidget());

        panel.service.stopFailing();
        QVERIFY(panel.service.inject("Keys", {0xFA}));
        QVERIFY(panel.form->close());
        QVERIFY(!panel.form->isVisible());
        QVERIFY(boxes.open().isEmpty());
        QCOMPARE(panel.service.openOutputCount(), 0);

        QCoreApplication::sendPostedEvents(); // the Start's notification
        panel.slider()->setValue(9);
        QCoreApplication::processEvents();
        QCOMPARE(boxes.shown(), 1);
        QVERIFY(panel.service.sent().empty());
        QCOMPARE(panel.form->midiInput().MessageCount(), 1); // left unhandled
        QCOMPARE(panel.saved(settings::InputDevice).toInt(), 1);
    }
};

QTEST_MAIN(PanelTest)
#include "panel_test.moc"
