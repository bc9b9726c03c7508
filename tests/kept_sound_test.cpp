// SPDX-License-Identifier: GPL-3.0-or-later
// The kept sound in the window, on the in-memory MIDI service: what the slider and the label show
// after a switch, what is given back and when, a receiver that reads slowly, the Sound menu, and
// the sound saved and read again.

#include "MidiErrors.h"
#include "MidiFile.h"
#include "SoundFile.h"
#include "PanelFixture.h"
#include "SoundMessages.h"
#include "SoundModel.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

Q_DECLARE_METATYPE(Bytes)

namespace {

// Sets a value with the strip as a user does: the channel, the parameter, then the slider.
void set(Panel& panel, int channel, int parameter, int value)
{
    panel.channel()->setValue(channel);
    pick(panel.parameters(), parameter);
    const QSlider* slider = panel.slider();
    panel.moveSliderTo(slider->maximum() + slider->minimum() - value);
}

void shapeTheSound(Panel& panel)
{
    set(panel, 3, 26, 0);
    set(panel, 1, 21, 100);
    panel.service.clearSent();
}

QAction* menuAction(const Panel& panel, const QString& startsWith)
{
    QMenu* menu = panel.form->findChild<QToolButton*>("btnSound1")->menu();
    emit menu->aboutToShow();
    for (QAction* action : menu->actions())
        if (action->text().startsWith(startsWith))
            return action;
    return nullptr;
}

// Opens a file dialog through `action` and answers it with `path`, as a user types it and
// presses Enter; returns once the dialog has gone. The dialog does not block: the window runs on
// while it is open.
void answerFileDialog(QAction* action, const char* name, const QString& path)
{
    action->trigger();
    QPointer<QFileDialog> dialog;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* fileDialog = qobject_cast<QFileDialog*>(window);
            fileDialog && fileDialog->objectName() == name && fileDialog->isVisible())
            dialog = fileDialog;
    QVERIFY2(dialog, "no file dialog");
    dialog->selectFile(path);
    QTest::keyClick(dialog, Qt::Key_Return);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class KeptSoundTest : public QObject {
    Q_OBJECT
private slots:
    // Each switch is "channel C" or "parameter P"; then the slider's value and the label.
    void aSwitchShowsTheKeptValue_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<int>("sliderValue");
        QTest::addColumn<QString>("label");
        QTest::newRow("back to the parameter just set") << QStringList{"parameter 16", "parameter 21"} << 100 << "100";
        QTest::newRow("another parameter, never set") << QStringList{"parameter 16"} << 27 << "-";
        QTest::newRow("another channel, never set") << QStringList{"channel 2"} << 100 << "-";
        QTest::newRow("the other kept channel's parameter")
            << QStringList{"channel 3", "parameter 26"} << 0 << "0";
        QTest::newRow("a kept parameter, then its channel")
            << QStringList{"parameter 26", "channel 3"} << 0 << "0";
        QTest::newRow("away and back") << QStringList{"channel 3", "parameter 26", "channel 1", "parameter 21"}
                                       << 100 << "100";
    }
    void aSwitchShowsTheKeptValue()
    {
        QFETCH(QStringList, switches);
        QFETCH(int, sliderValue);
        QFETCH(QString, label);
        Panel panel;
        panel.show();
        shapeTheSound(panel);
        for (const QString& step : switches) {
            const int number = step.section(' ', 1).toInt();
            if (step.startsWith("channel"))
                panel.channel()->setValue(number);
            else
                pick(panel.parameters(), number);
        }
        const QSlider* slider = panel.slider();
        // Where a value is shown, the slider shows it too; otherwise it stays where it was.
        QCOMPARE(nrpn::sliderValue(slider->value(), slider->minimum(), slider->maximum()),
                 label == "-" && switches.last().startsWith("parameter") ? slider->maximum() + slider->minimum() - 27
                                                                          : sliderValue);
        QCOMPARE(panel.valueLabel(), label);
        QVERIFY(panel.service.sent().empty());
        QVERIFY(panel.errors.isEmpty());
    }

    // What each event gives back, on the in-memory service: the messages right after it, and what
    // follows once the receivers have had time to finish their reset.
    void whatIsGivenBack_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<Messages>("atOnce");
        QTest::addColumn<Messages>("later");
        const Messages whole = Channel1 + Channel3;
        QTest::newRow("Init NRPN on channel 2") << "init 2" << Messages{Init1} + Messages(Channel1.begin() + 1, Channel1.end())
                                                                 + Messages{Init2} + Channel3
                                                << Messages{};
        QTest::newRow("Init NRPN on a kept channel") << "init 1" << whole << Messages{};
        QTest::newRow("MIDI Start") << "in FA" << Messages{Init1} << whole;
        QTest::newRow("System Reset") << "in FF" << Messages{} << whole;
        QTest::newRow("GM System On") << "in F0 7E 7F 09 01 F7" << Messages{} << whole;
        QTest::newRow("GM2 System On") << "in F0 7E 7F 09 03 F7" << Messages{} << whole;
        QTest::newRow("GS Reset") << "in F0 41 10 42 12 40 00 7F 00 41 F7" << Messages{} << whole;
        QTest::newRow("XG System On") << "in F0 43 10 4C 00 00 7E 00 F7" << Messages{} << whole;
        QTest::newRow("controller 121 on channel 3") << "in B2 79 00" << Messages{} << Channel3;
        QTest::newRow("controller 121 on a channel with nothing kept") << "in B5 79 00" << Messages{} << Messages{};
        QTest::newRow("a song start: GM On, Start, program change")
            << "in F0 7E 7F 09 01 F7|FA|C0 05" << Messages{Init1} << whole;
        QTest::newRow("Out chosen again") << "out Synth A" << whole << Messages{};
        QTest::newRow("another Out") << "out Synth B" << whole << Messages{};
    }
    void whatIsGivenBack()
    {
        QFETCH(QString, event);
        QFETCH(Messages, atOnce);
        QFETCH(Messages, later);
        Panel panel;
        panel.show();
        pick(panel.inputs(), "Sequencer");
        shapeTheSound(panel);

        const QString what = event.section(' ', 1);
        if (event.startsWith("init")) {
            panel.channel()->setValue(what.toInt());
            QTest::mouseClick(panel.form->findChild<QPushButton*>("btnInitNRPN"), Qt::LeftButton);
        } else if (event.startsWith("out")) {
            QVERIFY(pick(panel.outputs(), what.toStdString()));
            QCOMPARE(panel.portsSentTo(), std::vector<std::string>(atOnce.size(), what.toStdString()));
        } else {
            for (const QString& message : what.split('|')) {
                Bytes bytes;
                for (const QString& byte : message.split(' '))
                    bytes.push_back(std::uint8_t(byte.toUInt(nullptr, 16)));
                QVERIFY(panel.service.inject("Sequencer", bytes));
            }
        }
        if (!event.startsWith("in"))
            QCOMPARE(panel.service.sentBytes(), atOnce);
        QTRY_COMPARE(panel.service.sentBytes(), atOnce + later);
        QTest::qWait(300); // nothing more follows
        QCOMPARE(panel.service.sentBytes(), atOnce + later);
        QVERIFY(panel.errors.isEmpty());
    }

    // With the giving back off, the window sends what it always sent: the init alone, and nothing
    // after a reset or an opening. The value is still kept, and shown.
    void givingBackTurnedOff()
    {
        Panel panel;
        panel.show();
        pick(panel.inputs(), "Sequencer");
        shapeTheSound(panel);
        QAction* giveBack = menuAction(panel, "Give the sound back");
        QVERIFY(giveBack && giveBack->isCheckable() && giveBack->isChecked());
        giveBack->trigger();
        QVERIFY(!panel.form->model().givesSoundBack());

        panel.form->btnInitNRPNClick();
        QVERIFY(panel.service.inject("Sequencer", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
        QVERIFY(panel.service.inject("Sequencer", {0xFA}));
        pick(panel.outputs(), "Synth B");
        QTest::qWait(100);
        QCOMPARE(panel.service.sentBytes(), (Messages{Init1, Init1}));
        pick(panel.parameters(), 16);
        pick(panel.parameters(), 21);
        QCOMPARE(panel.valueLabel(), QString("100"));
    }

    // A synth that Vantrel opens again by itself gets the sound as it comes back.
    void aPortThatComesBackIsGivenTheSound()
    {
        Panel panel;
        panel.show();
        shapeTheSound(panel);
        panel.service.setOutputs({"Synth B"});
        QTRY_VERIFY(panel.form->midiOutput().isAbsent(0));
        panel.service.setOutputs({"Synth A", "Synth B"});
        QTRY_COMPARE(panel.service.sentBytes(), Channel1 + Channel3);
        QCOMPARE(panel.portsSentTo().front(), std::string("Synth A"));
    }

    // A receiver that reads slowly gets the whole sound in order, and a step of the slider made
    // meanwhile after it; one that reads nothing for two seconds is given up on, with a count.
    void aSlowReceiverGetsEverythingInOrder()
    {
        Panel panel;
        panel.show();
        shapeTheSound(panel);
        panel.service.limitRoom(3);
        panel.form->btnInitNRPNClick();
        set(panel, 1, 21, 99);
        QCOMPARE(panel.service.sentBytes().size(), std::size_t(3));
        panel.service.limitRoom(std::nullopt);
        const Messages step{{0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x63}};
        QTRY_COMPARE(panel.service.sentBytes(), Channel1 + Channel3 + step);
        QVERIFY(panel.errors.isEmpty());

        panel.service.clearSent();
        panel.service.limitRoom(0);
        panel.form->btnInitNRPNClick();
        QTRY_COMPARE_WITH_TIMEOUT(panel.errors.size(), 1, 5000);
        QCOMPARE(panel.errors.front(), QString::fromStdString(midi_errors::receiverNotReading("Synth A", 8, 2)));
        panel.service.limitRoom(std::nullopt);
        QTest::qWait(50);
        QVERIFY(panel.service.sent().empty()); // given up, not sent late
    }

    void forgetting()
    {
        Panel panel;
        panel.show();
        shapeTheSound(panel);
        QAction* forgetChannel = menuAction(panel, "Forget channel");
        QCOMPARE(forgetChannel->text(), QString("Forget channel 1's sound"));
        QVERIFY(forgetChannel->isEnabled());
        forgetChannel->trigger();
        QCOMPARE(panel.valueLabel(), QString("-"));
        panel.form->btnInitNRPNClick();
        QCOMPARE(panel.service.sentBytes(), Messages{Init1} + Channel3);
        QVERIFY(!menuAction(panel, "Forget channel")->isEnabled());

        panel.service.clearSent();
        menuAction(panel, "Forget every channel")->trigger();
        QVERIFY(panel.form->model().sound().empty());
        QVERIFY(!menuAction(panel, "Forget every channel")->isEnabled());
        panel.form->btnInitNRPNClick();
        QCOMPARE(panel.service.sentBytes(), Messages{Init1});
        QVERIFY(panel.service.sent().size() == 1);
    }

    // Ctrl+Z anywhere in the window takes the last step back and sends what it brings back, and
    // the menu names the step; Ctrl+Shift+Z goes forward again.
    void undoAndRedoFromTheWindow()
    {
        Panel panel;
        panel.show();
        shapeTheSound(panel);
        set(panel, 1, 21, 99);
        panel.service.clearSent();
        QCOMPARE(menuAction(panel, "Undo")->text(), QString("Undo set 21 Initial filter on channel 1"));
        panel.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.form.get()));
        QTest::keyClick(panel.slider(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(panel.valueLabel(), QString("100"));
        QCOMPARE(panel.service.sentBytes(), Messages(Channel1.begin() + 1, Channel1.end()));
        QTest::keyClick(panel.parameters(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(panel.valueLabel(), QString("99"));
        QCOMPARE(panel.form->model().sound().value(1, 21), std::optional<int>(99));
    }

    // The strip's button and a right click in the strip open the same menu, by mouse or key.
    void theMenuIsWithinReach()
    {
        Panel panel;
        panel.show();
        auto* button = panel.form->findChild<QToolButton*>("btnSound1");
        QVERIFY(button->isVisible() && button->focusPolicy() & Qt::TabFocus);
        QMenu* menu = button->menu();
        QVERIFY(menu);
        bool shown = false;
        QTimer::singleShot(0, menu, [&] {
            shown = menu->isVisible();
            menu->close();
        });
        QContextMenuEvent onTheSlider(QContextMenuEvent::Keyboard, QPoint(5, 5), panel.slider()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(panel.slider(), &onTheSlider);
        QTRY_VERIFY(shown);
        shown = false;
        QTimer::singleShot(0, menu, [&] {
            shown = menu->isVisible();
            menu->close();
        });
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_VERIFY(shown);
    }

    // The sound is saved within a second or two of a change, and a drag rewrites the file at most
    // once a second; the next start shows it and gives it back to the remembered port.
    void theSoundIsSavedAndReadAgain()
    {
        Panel panel;
        int writes = 0;
        const settings::Opener store = panel.store();
        panel.form = std::make_unique<TVantrelFm>(panel.service, [&] {
            ++writes;
            return store();
        });
        panel.form->setErrorPresenter([&](const QString& text) { panel.errors << text; });
        panel.show();
        pick(panel.outputs(), "Synth B");
        const int opened = writes;
        shapeTheSound(panel);
        QTRY_COMPARE(panel.saved("Kept-Sound/1-21").toString(), QString("100"));
        QCOMPARE(panel.saved("Kept-Sound/3-26").toString(), QString("0"));
        QCOMPARE(writes, opened + 1);
        QElapsedTimer drag;
        drag.start();
        for (int step = 0; step < 20; ++step) {
            panel.moveSliderTo(step);
            QTest::qWait(50);
        }
        const int writtenInTheDrag = writes - opened - 1;
        QVERIFY(writtenInTheDrag <= 1 + drag.elapsed() / 1000);
        panel.form->close(); // saves the last change, if it still waits
        QCOMPARE(panel.saved("Kept-Sound/1-21").toString(), QString("108"));
        panel.form.reset();
        panel.service.clearSent();

        panel.show();
        QCOMPARE(panel.valueLabel(), QString("108"));
        QCOMPARE(panel.slider()->value(), 19);
        QCOMPARE(panel.service.sentBytes(),
                 (Messages{Init1, {0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x6C}} + Channel3));
        QCOMPARE(panel.portsSentTo().front(), std::string("Synth B"));
    }

    // Through the file dialogs as a user goes: save the sound, forget it, open the file again:
    // the sound is back, shown and given back at once, and the file is among the recent ones.
    void soundFilesThroughTheDialogs()
    {
        Panel panel;
        panel.show();
        shapeTheSound(panel);
        const QString sound = panel.dir.filePath("evening.sound");
        const QString midi = panel.dir.filePath("evening.mid");
        const sound::KeptSound shaped = panel.form->model().sound();

        answerFileDialog(menuAction(panel, "Save sound as..."), "saveSoundDialog", sound);
        answerFileDialog(menuAction(panel, "Save sound as MIDI file..."), "saveSoundDialog", midi);
        QCOMPARE(readAll(sound), QByteArray::fromStdString(sound::soundFileText(shaped)));
        QCOMPARE(readAll(midi), QByteArray::fromStdString(sound::midiFileBytes(shaped)));

        menuAction(panel, "Forget every channel")->trigger();
        panel.service.clearSent();
        answerFileDialog(menuAction(panel, "Open sound..."), "openSoundDialog", sound);
        QVERIFY(panel.form->model().sound() == shaped);
        QCOMPARE(panel.valueLabel(), QString("100"));
        QCOMPARE(panel.service.sentBytes(), Channel1 + Channel3);
        QCOMPARE(panel.form->model().recentFiles(), QStringList{sound});
        QVERIFY(panel.errors.isEmpty());

        // The recent file is offered again, here and at the next start.
        menuAction(panel, "Forget every channel")->trigger();
        QMenu* recent = menuAction(panel, "Open recent sound")->menu();
        QCOMPARE(recent->actions().size(), 1);
        recent->actions().front()->trigger();
        QVERIFY(panel.form->model().sound() == shaped);
        panel.form->close();
        panel.form.reset();
        panel.show();
        QCOMPARE(panel.form->model().recentFiles(), QStringList{sound});
    }

    // A file with a fault changes nothing, sends nothing, and says where the fault is.
    void aBadSoundFileChangesNothing()
    {
        Panel panel;
        panel.show();
        shapeTheSound(panel);
        const QString bad = panel.dir.filePath("bad.sound");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1:21 = 5\n1:21 = 300\n");
        file.close();
        answerFileDialog(menuAction(panel, "Open sound..."), "openSoundDialog", bad);
        QCOMPARE(panel.errors.size(), 1);
        QVERIFY2(panel.errors.front().startsWith(bad + ":2: "), qPrintable(panel.errors.front()));
        QCOMPARE(panel.form->model().sound().value(1, 21), std::optional<int>(100));
        QVERIFY(panel.service.sent().empty());
        QVERIFY(panel.form->model().recentFiles().isEmpty());
    }

    // A reset heard as the window closes sends nothing to the closed port, and nothing comes of
    // the give-back that waited for it.
    void nothingIsSentOnceClosed()
    {
        Panel panel;
        panel.show();
        pick(panel.inputs(), "Sequencer");
        shapeTheSound(panel);
        QVERIFY(panel.service.inject("Sequencer", {0xFF}));
        QTRY_COMPARE(panel.form->midiInput().MessageCount(), 0);
        panel.form->close();
        QVERIFY(panel.service.inject("Sequencer", {0xFF}));
        QTest::qWait(100);
        QVERIFY(panel.service.sent().empty());
        QVERIFY(panel.errors.isEmpty());
    }
};

QTEST_MAIN(KeptSoundTest)
#include "kept_sound_test.moc"
