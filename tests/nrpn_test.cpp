// The NRPN messages as a receiver that follows MIDI 1.0 decodes them.

#include "ControlerInfo.h"
#include "Nrpn.h"

#include <QTest>

namespace {

// A synth's NRPN state. A data MSB clears the data LSB, as MIDI 1.0 and the AWE driver do.
struct SynthModel {
    int parameterMsb = -1;
    int parameterLsb = -1;
    int dataMsb = 0;
    int dataLsb = 0;

    void receive(const ShortMessage& m)
    {
        QCOMPARE(m.status & 0xF0, 0xB0);
        switch (m.data1) {
        case nrpn::ParameterMsb: parameterMsb = m.data2; break;
        case nrpn::ParameterLsb: parameterLsb = m.data2; break;
        case nrpn::DataEntryMsb: dataMsb = m.data2; dataLsb = 0; break;
        case nrpn::DataEntryLsb: dataLsb = m.data2; break;
        default: QFAIL("unexpected controller");
        }
    }
    int value() const { return dataMsb * 128 + dataLsb - nrpn::ValueOffset; }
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
            QVERIFY(m.data2 <= 127);
            synth.receive(m);
        }
        QCOMPARE(synth.parameterMsb, 127);
        QCOMPARE(synth.parameterLsb, parameter);
        QCOMPARE(synth.value(), value);
    }

    void sliderTopGivesTheMaximum()
    {
        QCOMPARE(nrpn::sliderValue(0, 0, 127), 127);
        QCOMPARE(nrpn::sliderValue(127, 0, 127), 0);
        QCOMPARE(nrpn::sliderValue(-8192, -8192, 8191), 8191);
        QCOMPARE(nrpn::sliderValue(8191, -8192, 8191), -8192);
    }

    void parameterLabelsAreExact()
    {
        QCOMPARE(QString(ControlerInfo[7].Label), QString("07 Envelope1 decay "));
        QCOMPARE(QString(ControlerInfo[13].Label), QString("13 Envelope2 decay "));
        for (int row = 0; row < ControlerCount; ++row) {
            QCOMPARE(QString(ControlerInfo[row].Label).left(2).toInt(), row);
            QVERIFY(ControlerInfo[row].Min <= 0 && ControlerInfo[row].Max >= 63);
        }
    }
};

QTEST_GUILESS_MAIN(NrpnTest)
#include "nrpn_test.moc"
