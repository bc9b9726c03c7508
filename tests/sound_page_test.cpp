// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page on the in-memory MIDI service, driven as a user drives it: opened from the main
// window, following the kept sound both ways, values typed in the receiver's units, forgetting,
// undo from the page, the receiver told by the port's name and remembered, and what assistive
// technology reads.

#include "ControlerInfo.h"
#include "PageActions.h"
#include "SoundMessages.h"
#include "SoundModel.h"
#include "UnitSlider.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QToolTip>

namespace {

QString message(const SoundPage& page)
{
    return page.findChild<QLabel*>("pageMessage")->text();
}

} // namespace

class SoundPageTest : public QObject {
    Q_OBJECT
private slots:
    // Built at its first opening, on the strip's channel, every parameter once, titled as it is
    // found in a task bar; Escape closes it.
    void opensFromTheMainWindow()
    {
        Panel panel;
        panel.show();
        QVERIFY(!panel.form->soundPage());
        panel.channel()->setValue(5);
        SoundPage& page = openPage(panel);
        QVERIFY(page.isVisible());
        QVERIFY(page.windowTitle().startsWith("Sound page"));
        QCOMPARE(page.channel(), 5);
        std::vector<int> parameters;
        for (const ParameterRow* row : page.rows())
            parameters.push_back(row->parameter());
        std::sort(parameters.begin(), parameters.end());
        QCOMPARE(parameters.size(), std::size_t(ControlerCount));
        QCOMPARE(std::adjacent_find(parameters.begin(), parameters.end()), parameters.end());
        QTest::keyClick(&page, Qt::Key_Escape);
        QVERIFY(!page.isVisible());
        QCOMPARE(&openPage(panel), &page); // the same page again
    }

    // A value set on the strip shows on the page, and one set on the page on the strip; the page
    // sends the same bytes the strip does.
    void followsTheKeptSoundBothWays()
    {
        Panel panel;
        panel.show();
        pick(panel.parameters(), 21);
        panel.moveSliderTo(27); // 100
        SoundPage& page = openPage(panel);
        chooseReceiver(page, nrpn::Receiver::Raw);
        QCOMPARE(row(page, 21).field()->text(), QString("100"));
        QCOMPARE(row(page, 22).field()->text(), QString("\u2014"));

        panel.service.clearSent();
        row(page, 21).slider()->setFocus();
        QTest::keyClick(row(page, 21).slider(), Qt::Key_Right);
        QCOMPARE(panel.service.sentBytes(), group(1, 21, 101));
        QCOMPARE(panel.valueLabel(), QString("101"));
        QCOMPARE(row(page, 21).field()->text(), QString("101"));

        // Another channel on the page shows that channel, and the strip's stays as it is.
        page.setChannel(2);
        QCOMPARE(row(page, 21).field()->text(), QString("\u2014"));
        QCOMPARE(panel.valueLabel(), QString("101"));
    }

    // Typed values in the receiver's units: each is set as the nearest value the parameter
    // takes, and the field shows what was set; what cannot be read sends nothing.
    void typedValues_data()
    {
        QTest::addColumn<int>("receiver");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sent"); // -1 for nothing
        QTest::addColumn<bool>("said");
        const int fluid = int(nrpn::Receiver::FluidSynth);
        const int raw = int(nrpn::Receiver::Raw);
        QTest::newRow("an attack in ms") << fluid << 11 << "350 ms" << 350 << false;
        QTest::newRow("an attack in s") << fluid << 11 << "1.5 s" << 1500 << false;
        QTest::newRow("an attack too long: the end, said") << fluid << 11 << "9 s" << 5940 << true;
        QTest::newRow("a cutoff in Hz") << fluid << 21 << "110 Hz" << 0 << false;
        QTest::newRow("a frequency for a time") << fluid << 11 << "2 kHz" << -1 << true;
        QTest::newRow("no number") << fluid << 21 << "bright" << -1 << true;
        QTest::newRow("a raw value") << raw << 21 << "64" << 64 << false;
        QTest::newRow("a unit where values are raw") << raw << 21 << "2 kHz" << -1 << true;
    }
    void typedValues()
    {
        QFETCH(int, receiver);
        QFETCH(int, parameter);
        QFETCH(QString, typed);
        QFETCH(int, sent);
        QFETCH(bool, said);
        Panel panel;
        panel.show();
        SoundPage& page = openPage(panel);
        chooseReceiver(page, nrpn::Receiver(receiver));
        panel.service.clearSent();
        type(row(page, parameter), typed);
        QCOMPARE(!message(page).isEmpty(), said);
        if (sent < 0) {
            QVERIFY(panel.service.sent().empty());
            QVERIFY(!panel.form->model().sound().value(1, parameter));
            QCOMPARE(row(page, parameter).field()->text(), typed); // left to mend
            return;
        }
        QCOMPARE(panel.service.sentBytes(), group(1, parameter, sent));
        QCOMPARE(row(page, parameter).field()->text(),
                 QString::fromStdString(nrpn::unitText(nrpn::Receiver(receiver), parameter, sent)));
    }

    // A row's button forgets its value, which is then given back no more; undo from the page
    // brings it back and sends it.
    void forgetThenUndo()
    {
        Panel panel;
        panel.show();
        SoundPage& page = openPage(panel);
        chooseReceiver(page, nrpn::Receiver::Raw);
        type(row(page, 26), "40");
        QVERIFY(row(page, 26).forgetButton()->isEnabled());
        QTest::mouseClick(row(page, 26).forgetButton(), Qt::LeftButton);
        QCOMPARE(row(page, 26).field()->text(), QString("\u2014"));
        QVERIFY(!row(page, 26).forgetButton()->isEnabled());
        panel.service.clearSent();
        panel.form->btnInitNRPNClick();
        QCOMPARE(panel.service.sentBytes(), (Messages{{0xB0, 0x63, 0x7F}}));

        panel.service.clearSent();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTest::keyClick(row(page, 26).field(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(row(page, 26).field()->text(), QString("40"));
        QCOMPARE(panel.service.sentBytes(), group(1, 26, 40));
    }

    // Compare shows B on the page while it is heard, and A again; a change on the page goes on
    // from what is shown.
    void compareFromThePage()
    {
        Panel panel;
        panel.show();
        SoundPage& page = openPage(panel);
        chooseReceiver(page, nrpn::Receiver::Raw);
        type(row(page, 21), "64");
        panel.form->model().saveSoundFile(panel.dir.filePath("saved.sound"));
        type(row(page, 21), "90");
        auto* compare = page.findChild<QPushButton*>("pageCompare");
        QTest::mouseClick(compare, Qt::LeftButton);
        QVERIFY(compare->isChecked());
        QTRY_COMPARE(row(page, 21).field()->text(), QString("64"));
        QTest::mouseClick(compare, Qt::LeftButton);
        QTRY_COMPARE(row(page, 21).field()->text(), QString("90"));
        QTest::mouseClick(compare, Qt::LeftButton);
        type(row(page, 22), "7");
        QVERIFY(!compare->isChecked());
        QTRY_COMPARE(row(page, 21).field()->text(), QString("64"));
    }

    // The page's test note, on its channel: Play and Ctrl+Space (typing in a field is not taken
    // for it), Hold, its Note Off when the page's channel changes or the page closes, and
    // Silence channel on that channel alone.
    void testNoteFromThePage()
    {
        Panel panel;
        panel.show();
        SoundPage& page = openPage(panel);
        page.setChannel(3);
        page.findChild<QSpinBox*>("noteKey")->setValue(64);
        page.findChild<QSpinBox*>("noteLength")->setValue(100);
        const Bytes on{0x92, 64, 100}, off{0x82, 64, 64};
        panel.service.clearSent();
        QTest::mouseClick(page.findChild<QPushButton*>("notePlay"), Qt::LeftButton);
        QCOMPARE(panel.service.sentBytes(), Messages{on});
        QTRY_COMPARE(panel.service.sentBytes(), (Messages{on, off}));

        panel.service.clearSent();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTest::keyClick(row(page, 21).field(), Qt::Key_Space);
        QVERIFY(panel.service.sent().empty());
        QTest::keyClick(row(page, 21).field(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(panel.service.sentBytes(), Messages{on});
        QTRY_COMPARE(panel.service.sentBytes(), (Messages{on, off}));

        panel.service.clearSent();
        QTest::mouseClick(page.findChild<QPushButton*>("noteHold"), Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(panel.service.sentBytes(), Messages{on}); // held
        page.setChannel(4);
        QCOMPARE(panel.service.sentBytes(), (Messages{on, off}));
        QVERIFY(!page.findChild<QPushButton*>("noteHold")->isChecked());

        panel.service.clearSent();
        QTest::mouseClick(page.findChild<QPushButton*>("noteHold"), Qt::LeftButton);
        page.close();
        QCOMPARE(panel.service.sentBytes(), (Messages{{0x93, 64, 100}, {0x83, 64, 64}}));

        panel.service.clearSent();
        openPage(panel);
        QTest::mouseClick(page.findChild<QPushButton*>("noteSilence"), Qt::LeftButton);
        QCOMPARE(panel.service.sentBytes(), (Messages{{0xB3, 120, 0}, {0xB3, 123, 0}}));
    }

    // The receiver is told by the port's name, and a choice is remembered for its port, by what
    // the port is: a synth started again under another number is known again.
    void theReceiverOfThePort()
    {
        Panel panel({"FLUID Synth (4242):Synth input port (4242:0)", "Emu10k1 WaveTable:Emu10k1 Port 0"});
        panel.show();
        QCOMPARE(panel.form->model().receiver(), nrpn::Receiver::FluidSynth);
        // The strip keeps raw values; its slider's tooltip reads them as the receiver does.
        pick(panel.parameters(), 21);
        panel.moveSliderTo(0); // 127
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), panel.slider()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(panel.slider(), &hover);
        QTRY_COMPARE(QToolTip::text(), QString("8.34 kHz on FluidSynth (2.4.5 and later)"));
        pick(panel.outputs(), 1);
        QCOMPARE(panel.form->model().receiver(), nrpn::Receiver::Emux);
        pick(panel.outputs(), 0);
        SoundPage& page = openPage(panel);
        QCOMPARE(page.findChild<QComboBox*>("pageReceiver")->currentData().toInt(),
                 int(nrpn::Receiver::FluidSynth));
        chooseReceiver(page, nrpn::Receiver::SpessaSynth);
        panel.form->close();
        panel.form.reset();

        panel.service.setOutputs({"FLUID Synth (777):Synth input port (777:0)"});
        panel.show();
        QCOMPARE(panel.form->model().receiver(), nrpn::Receiver::SpessaSynth);
    }

    // What assistive technology reads: the parameter's name, the reading as the slider's value,
    // the field and the button named after it, the groups named.
    void accessibleNames()
    {
        Panel panel;
        panel.show();
        SoundPage& page = openPage(panel);
        chooseReceiver(page, nrpn::Receiver::FluidSynth);
        type(row(page, 11), "350 ms");
        QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(row(page, 11).slider());
        QCOMPARE(slider->text(QAccessible::Name), QString("11 Envelope2 attack"));
        QCOMPARE(slider->text(QAccessible::Value), row(page, 11).field()->text());
        QCOMPARE(QAccessible::queryAccessibleInterface(row(page, 11).field())->text(QAccessible::Name),
                 QString("11 Envelope2 attack value"));
        QCOMPARE(row(page, 21).forgetButton()->accessibleName(), QString("Forget 21 Initial filter"));
        QStringList groups;
        for (const QGroupBox* box : page.findChildren<QGroupBox*>())
            groups << box->accessibleName();
        QCOMPARE(groups, (QStringList{"Volume envelope", "Modulation envelope", "Modulation LFO", "Vibrato LFO",
                                      "Filter", "Pitch", "Effects"}));
    }
};

QTEST_MAIN(SoundPageTest)
#include "sound_page_test.moc"
