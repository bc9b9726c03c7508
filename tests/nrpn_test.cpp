// SPDX-License-Identifier: GPL-3.0-or-later
// The NRPN messages as a receiver that follows MIDI 1.0 decodes them, and the parameter table
// as the window lists it.

#include "ControlerInfo.h"
#include "GiveBackPacing.h"
#include "KeptSound.h"
#include "Nrpn.h"
#include "SendQueue.h"
#include "StartWatcher.h"
#include "TestSupport.h"

#include <QTest>

Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(nrpn::Channels)
using Values = std::vector<sound::KeptValue>;
Q_DECLARE_METATYPE(Values)

namespace {

// A synth's NRPN state, decoded from the bytes alone. A data MSB clears the data LSB, as MIDI 1.0
// and the AWE driver do.
struct SynthModel {
    int parameterMsb = -1;
    int parameterLsb = -1;
    int dataMsb = 0;
    int dataLsb = 0;

    void receive(const ShortMessage& m)
    {
        QCOMPARE(m.status & 0xF0, 0xB0);
        QVERIFY(m.data1 <= 127 && m.data2 <= 127);
        switch (m.data1) {
        case 99: parameterMsb = m.data2; break;
        case 98: parameterLsb = m.data2; break;
        case 6: dataMsb = m.data2; dataLsb = 0; break;
        case 38: dataLsb = m.data2; break;
        default: QFAIL("unexpected controller");
        }
    }
    // The 14-bit data word; 8192 stands for a parameter value of 0.
    int value() const { return dataMsb * 128 + dataLsb - 8192; }
};

Bytes bytesOf(const std::vector<ShortMessage>& messages)
{
    Bytes bytes;
    for (const ShortMessage& m : messages)
        bytes.insert(bytes.end(), {m.status, m.data1, m.data2});
    return bytes;
}

// A receiver whose input buffer holds `room` messages until it reads them.
struct SlowReceiver {
    int room;
    Bytes taken;
    bool OfferShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        if (room == 0)
            return false;
        --room;
        taken.insert(taken.end(), {status, data1, data2});
        return true;
    }
    std::string ProductName() const { return "Slow"; }
};

using namespace std::chrono_literals;

} // namespace

class NrpnTest : public QObject {
    Q_OBJECT
private slots:
    void everyValueArrivesWhole_data()
    {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<int>("value");
        for (int row = 0; row < ControlerCount; ++row) {
            const TControlerInfo& info = ControlerInfo[row];
            for (int value : {info.Min, info.Min + 1, 0, info.Max - 1, info.Max})
                QTest::addRow("%d: %d", row, value) << row << value;
        }
    }
    void everyValueArrivesWhole()
    {
        QFETCH(int, parameter);
        QFETCH(int, value);
        SynthModel synth;
        synth.receive(nrpn::initMessage(5));
        for (const ShortMessage& m : nrpn::valueGroup(5, parameter, value)) {
            QCOMPARE(m.status, std::uint8_t(0xB4));
            synth.receive(m);
        }
        QCOMPARE(synth.parameterMsb, 127);
        QCOMPARE(synth.parameterLsb, parameter);
        QCOMPARE(synth.value(), value);
    }

    void groupsAndInitAreTheseBytes_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<int>("value");
        QTest::addColumn<Bytes>("group");
        QTest::addColumn<Bytes>("init");
        QTest::newRow("filter 127, channel 1")
            << 1 << 21 << 127 << Bytes{0xB0, 0x62, 0x15, 0xB0, 0x06, 0x40, 0xB0, 0x26, 0x7F} << Bytes{0xB0, 0x63, 0x7F};
        QTest::newRow("pitch -8192, channel 10")
            << 10 << 16 << -8192 << Bytes{0xB9, 0x62, 0x10, 0xB9, 0x06, 0x00, 0xB9, 0x26, 0x00} << Bytes{0xB9, 0x63, 0x7F};
        QTest::newRow("pitch 8191, channel 10")
            << 10 << 16 << 8191 << Bytes{0xB9, 0x62, 0x10, 0xB9, 0x06, 0x7F, 0xB9, 0x26, 0x7F} << Bytes{0xB9, 0x63, 0x7F};
        QTest::newRow("reverb 0, channel 16")
            << 16 << 26 << 0 << Bytes{0xBF, 0x62, 0x1A, 0xBF, 0x06, 0x40, 0xBF, 0x26, 0x00} << Bytes{0xBF, 0x63, 0x7F};
    }
    void groupsAndInitAreTheseBytes()
    {
        QFETCH(int, channel);
        QFETCH(int, parameter);
        QFETCH(int, value);
        QFETCH(Bytes, group);
        QFETCH(Bytes, init);
        Bytes sent;
        for (const ShortMessage& m : nrpn::valueGroup(channel, parameter, value))
            sent.insert(sent.end(), {m.status, m.data1, m.data2});
        QCOMPARE(sent, group);
        const ShortMessage m = nrpn::initMessage(channel);
        QCOMPARE((Bytes{m.status, m.data1, m.data2}), init);
    }

    // What a user does to the kept sound, step by step: "keep C P V", "forget C", "forget all".
    void keptSoundFollowsWhatIsSet_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Values>("kept");
        QTest::newRow("nothing") << QStringList{} << Values{};
        QTest::newRow("the last value of a parameter")
            << QStringList{"keep 1 21 0", "keep 1 21 64", "keep 1 22 10"} << Values{{1, 21, 64}, {1, 22, 10}};
        QTest::newRow("channel, then parameter order")
            << QStringList{"keep 10 16 -200", "keep 1 22 10", "keep 1 0 5900", "keep 16 26 0"}
            << Values{{1, 0, 5900}, {1, 22, 10}, {10, 16, -200}, {16, 26, 0}};
        QTest::newRow("range ends") << QStringList{"keep 2 16 -8192", "keep 2 16 8191", "keep 3 23 -64"}
                                    << Values{{2, 16, 8191}, {3, 23, -64}};
        QTest::newRow("out of range is not kept")
            << QStringList{"keep 1 21 128", "keep 1 21 -1", "keep 0 21 5", "keep 17 21 5", "keep 1 27 5", "keep 1 -1 5"}
            << Values{};
        QTest::newRow("forget one channel") << QStringList{"keep 1 21 5", "keep 2 21 6", "forget 1"} << Values{{2, 21, 6}};
        QTest::newRow("forget every channel") << QStringList{"keep 1 21 5", "keep 2 21 6", "forget all"} << Values{};
        QTest::newRow("set again after forgetting")
            << QStringList{"keep 1 21 5", "forget all", "keep 1 21 7"} << Values{{1, 21, 7}};
    }
    void keptSoundFollowsWhatIsSet()
    {
        QFETCH(QStringList, steps);
        QFETCH(Values, kept);
        sound::KeptSound sound;
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            if (words[0] == "keep") {
                const bool settable = sound::isSettable(words[1].toInt(), words[2].toInt(), words[3].toInt());
                QCOMPARE(sound.keep(words[1].toInt(), words[2].toInt(), words[3].toInt()), settable);
            } else if (words[1] == "all") {
                sound.forgetAll();
            } else {
                sound.forget(words[1].toInt());
            }
        }
        QCOMPARE(sound.values(), kept);
        nrpn::Channels channels = 0;
        for (const sound::KeptValue& v : kept) {
            QCOMPARE(sound.value(v.channel, v.parameter), std::optional<int>(v.value));
            channels |= nrpn::channelBit(v.channel);
        }
        QCOMPARE(sound.channels(), channels);
        QCOMPARE(sound.empty(), kept.empty());
    }

    void soundIsGivenBackChannelByChannel_data()
    {
        QTest::addColumn<nrpn::Channels>("channels");
        QTest::addColumn<int>("initChannel");
        QTest::addColumn<Bytes>("bytes");
        // Kept: channel 1 filter 64 and pitch -200 (set in that order), channel 3 reverb 0.
        const Bytes channel1{0xB0, 0x63, 0x7F, 0xB0, 0x62, 0x10, 0xB0, 0x06, 0x3E, 0xB0, 0x26, 0x38,
                             0xB0, 0x62, 0x15, 0xB0, 0x06, 0x40, 0xB0, 0x26, 0x40};
        const Bytes channel3{0xB2, 0x63, 0x7F, 0xB2, 0x62, 0x1A, 0xB2, 0x06, 0x40, 0xB2, 0x26, 0x00};
        Bytes both = channel1;
        both.insert(both.end(), channel3.begin(), channel3.end());
        QTest::newRow("every channel") << nrpn::AllChannels << 0 << both;
        QTest::newRow("a reset of channel 3") << nrpn::channelBit(3) << 0 << channel3;
        QTest::newRow("a reset of a channel with nothing kept") << nrpn::channelBit(2) << 0 << Bytes{};
        Bytes withInit2 = channel1;
        withInit2.insert(withInit2.end(), {0xB1, 0x63, 0x7F});
        withInit2.insert(withInit2.end(), channel3.begin(), channel3.end());
        QTest::newRow("init on a channel with nothing kept, in its place") << nrpn::AllChannels << 2 << withInit2;
        QTest::newRow("init on a kept channel is sent once") << nrpn::AllChannels << 3 << both;
        QTest::newRow("init alone") << nrpn::channelBit(5) << 16 << Bytes{0xBF, 0x63, 0x7F};
    }
    void soundIsGivenBackChannelByChannel()
    {
        QFETCH(nrpn::Channels, channels);
        QFETCH(int, initChannel);
        QFETCH(Bytes, bytes);
        sound::KeptSound sound;
        sound.keep(3, 26, 0);
        sound.keep(1, 21, 64);
        sound.keep(1, 16, -200);
        QCOMPARE(bytesOf(sound::givingBack(sound, channels, initChannel)), bytes);
    }

    void theWholeSoundFitsAndArrivesWhole()
    {
        sound::KeptSound sound;
        for (int channel = 1; channel <= nrpn::ChannelCount; ++channel)
            for (int parameter = 0; parameter < ControlerCount; ++parameter)
                QVERIFY(sound.keep(channel, parameter, ControlerInfo[parameter].Min + channel));
        const std::vector<ShortMessage> messages = sound::givingBack(sound, nrpn::AllChannels);
        QCOMPARE(messages.size(), std::size_t(16 * (1 + 27 * 3)));
        // Decoded as a synth decodes them, each channel ends with every value as kept.
        for (int channel = 1; channel <= nrpn::ChannelCount; ++channel) {
            SynthModel synth;
            for (const ShortMessage& m : messages)
                if ((m.status & 0x0F) == channel - 1) {
                    synth.receive(m);
                    if (m.data1 == 38)
                        QCOMPARE(synth.value(), ControlerInfo[synth.parameterLsb].Min + channel);
                }
            QCOMPARE(synth.parameterMsb, 127);
        }
    }

    // A receiver that reads slowly takes the messages in order, a few at a time, and none is lost.
    void waitingMessagesGoOutInOrder()
    {
        sound::SendQueue queue;
        queue.add(sound::givingBack([] {
            sound::KeptSound sound;
            sound.keep(1, 21, 5);
            sound.keep(2, 22, 6);
            return sound;
        }(), nrpn::AllChannels));
        queue.add({nrpn::initMessage(9)});
        const Bytes all = [&] {
            sound::SendQueue copy = queue;
            SlowReceiver endless{1000, {}};
            copy.send(endless, 1000);
            return endless.taken;
        }();
        QCOMPARE(all.size(), std::size_t(9 * 3));
        SlowReceiver slow{2, {}};
        QCOMPARE(queue.send(slow, 100), sound::SendQueue::Turn::ReceiverFull); // full after two
        QCOMPARE(slow.taken.size(), std::size_t(6));
        slow.room = 100;
        QCOMPARE(queue.send(slow, 3), sound::SendQueue::Turn::BudgetSpent); // a turn's budget
        QCOMPARE(queue.send(slow, 100), sound::SendQueue::Turn::AllSent);
        QCOMPARE(slow.taken, all);
        QVERIFY(queue.empty());
    }

    void whatTheInputHears_data()
    {
        QTest::addColumn<Bytes>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<nrpn::Channels>("channels");
        const int start = nrpn::Heard::Start, reset = nrpn::Heard::Reset, nothing = nrpn::Heard::Nothing;
        QTest::newRow("MIDI Start") << Bytes{0xFA} << start << nrpn::AllChannels;
        QTest::newRow("Continue") << Bytes{0xFB} << nothing << nrpn::Channels(0);
        QTest::newRow("Stop") << Bytes{0xFC} << nothing << nrpn::Channels(0);
        QTest::newRow("System Reset") << Bytes{0xFF} << reset << nrpn::AllChannels;
        QTest::newRow("GM System On") << Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7} << reset << nrpn::AllChannels;
        QTest::newRow("GM System On, device 16") << Bytes{0xF0, 0x7E, 0x10, 0x09, 0x01, 0xF7} << reset << nrpn::AllChannels;
        QTest::newRow("GM System Off") << Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7} << nothing << nrpn::Channels(0);
        QTest::newRow("GM2 System On") << Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7} << reset << nrpn::AllChannels;
        QTest::newRow("GS Reset")
            << Bytes{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7} << reset << nrpn::AllChannels;
        QTest::newRow("GS, another parameter")
            << Bytes{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x7F, 0x3D, 0xF7} << nothing << nrpn::Channels(0);
        QTest::newRow("XG System On") << Bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7} << reset
                                      << nrpn::AllChannels;
        QTest::newRow("a longer message that starts as GM On")
            << Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x00, 0xF7} << nothing << nrpn::Channels(0);
        QTest::newRow("Reset All Controllers, channel 1") << Bytes{0xB0, 121, 0} << reset << nrpn::channelBit(1);
        QTest::newRow("Reset All Controllers, channel 16") << Bytes{0xBF, 121, 0} << reset << nrpn::channelBit(16);
        QTest::newRow("All Notes Off") << Bytes{0xB0, 123, 0} << nothing << nrpn::Channels(0);
        QTest::newRow("note on") << Bytes{0x90, 60, 100} << nothing << nrpn::Channels(0);
        QTest::newRow("program change 121") << Bytes{0xC0, 121} << nothing << nrpn::Channels(0);
    }
    void whatTheInputHears()
    {
        QFETCH(Bytes, message);
        QFETCH(int, kind);
        QFETCH(nrpn::Channels, channels);
        const Bytes sysex = message.front() == 0xF0 ? message : Bytes{};
        const nrpn::Heard heard = nrpn::hear(message[0], message.size() > 1 ? message[1] : 0, sysex);
        QCOMPARE(int(heard.kind), kind);
        QCOMPARE(heard.channels, channels);
    }

    // When the sound is given back after what In heard, with a settling time of 30 ms and a
    // spacing of 200 ms. Each event is "ms reset|start channels"; `given` lists "ms channels"
    // for each give-back, the clock stepping 1 ms at a time.
    void pacing_data()
    {
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<QStringList>("given");
        QTest::newRow("a reset waits for the receiver") << QStringList{"0 reset ffff"} << QStringList{"30 ffff"};
        QTest::newRow("a Start waits for nothing") << QStringList{"5 start ffff"} << QStringList{"5 ffff"};
        QTest::newRow("a song start: GM On, then Start")
            << QStringList{"0 reset ffff", "2 start ffff"} << QStringList{"30 ffff"};
        QTest::newRow("resets of two channels, once") << QStringList{"0 reset 1", "10 reset 4"} << QStringList{"40 5"};
        QTest::newRow("a reset after the give-back, spaced")
            << QStringList{"0 reset ffff", "31 reset ffff"} << QStringList{"30 ffff", "230 ffff"};
        QTest::newRow("a reset well after, at once")
            << QStringList{"0 reset ffff", "500 reset ffff"} << QStringList{"30 ffff", "530 ffff"};
        QStringList flood;
        for (int ms = 0; ms < 1000; ms += 5)
            flood << QString("%1 reset ffff").arg(ms);
        QTest::newRow("a flood: never held back longer than a spacing, never closer than one")
            << flood << QStringList{"230 ffff", "465 ffff", "700 ffff", "935 ffff", "1135 ffff"};
        QStringList starts;
        for (int ms = 0; ms < 450; ++ms)
            starts << QString("%1 start ffff").arg(ms);
        QTest::newRow("a flood of Starts") << starts << QStringList{"0 ffff", "200 ffff", "400 ffff", "600 ffff"};
    }
    void pacing()
    {
        QFETCH(QStringList, heard);
        QFETCH(QStringList, given);
        sound::GiveBackPacing pacing(30ms, 200ms);
        const auto zero = sound::GiveBackPacing::Clock::time_point{};
        QStringList gaveBack;
        int next = 0;
        for (int ms = 0; ms <= 1500; ++ms) {
            for (; next < heard.size() && heard[next].section(' ', 0, 0).toInt() == ms; ++next)
                pacing.lost(heard[next].section(' ', 2, 2).toUShort(nullptr, 16), heard[next].section(' ', 1, 1) == "reset",
                            zero + std::chrono::milliseconds(ms));
            if (pacing.due() && *pacing.due() <= zero + std::chrono::milliseconds(ms))
                gaveBack << QString("%1 %2").arg(ms).arg(pacing.take(zero + std::chrono::milliseconds(ms)), 0, 16);
        }
        QCOMPARE(gaveBack, given);
    }

    void sliderTopGivesTheMaximum()
    {
        QCOMPARE(nrpn::sliderValue(0, 0, 127), 127);
        QCOMPARE(nrpn::sliderValue(127, 0, 127), 0);
        QCOMPARE(nrpn::sliderValue(-8192, -8192, 8191), 8191);
        QCOMPARE(nrpn::sliderValue(8191, -8192, 8191), -8192);
    }

    void parameterTable_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        struct Row {
            const char* label;
            int min;
            int max;
        };
        const Row rows[] = {
            {"00 LFO1 delay", 0, 5900},
            {"01 LF1 frequency", 0, 127},
            {"02 LFO2 delay", 0, 5900},
            {"03 LFO2 frequency", 0, 127},
            {"04 Envelope1 delay", 0, 5900},
            {"05 Envelope1 attack", 0, 5940},
            {"06 Envelope1 hold", 0, 8191},
            {"07 Envelope1 decay ", 0, 5940},
            {"08 Evelope1 sustain", 0, 127},
            {"09 Envelope1 release", 0, 5940},
            {"10 Envelope2 delay", 0, 5900},
            {"11 Envelope2 attack", 0, 5940},
            {"12 Envelope2 hold", 0, 8191},
            {"13 Envelope2 decay ", 0, 5940},
            {"14 Evelope2 sustain", 0, 127},
            {"15 Envelope2 release", 0, 5940},
            {"16 Initial pitch", -8192, 8191},
            {"17 LFO1 to pitch", -127, 127},
            {"18 LFO2 to pitch", -127, 127},
            {"19 Envelope1 to pitch", -127, 127},
            {"20 LFO1 to volume", 0, 127},
            {"21 Initial filter", 0, 127},
            {"22 Initial resonance (Filter-Q)", 0, 127},
            {"23 LFO1 to filter", -64, 63},
            {"24 Envelope1 to filter", -127, 127},
            {"25 Chorus", 0, 255},
            {"26 Reverb", 0, 255},
        };
        QCOMPARE(int(std::size(rows)), ControlerCount);
        for (int row = 0; row < int(std::size(rows)); ++row)
            QTest::addRow("%02d", row) << row << QString(rows[row].label) << rows[row].min << rows[row].max;
    }
    void parameterTable()
    {
        QFETCH(int, row);
        QFETCH(QString, label);
        QFETCH(int, min);
        QFETCH(int, max);
        QCOMPARE(QString(ControlerInfo[row].Label), label);
        QCOMPARE(ControlerInfo[row].Min, min);
        QCOMPARE(ControlerInfo[row].Max, max);
    }
};

QTEST_GUILESS_MAIN(NrpnTest)
#include "nrpn_test.moc"
