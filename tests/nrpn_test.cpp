// SPDX-License-Identifier: GPL-3.0-or-later
// The NRPN messages as a receiver that follows MIDI 1.0 decodes them, and the parameter table
// as the window lists it.

#include "ControlerInfo.h"
#include "Nrpn.h"
#include "TestSupport.h"

#include <QTest>

Q_DECLARE_METATYPE(Bytes)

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
