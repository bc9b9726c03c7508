// SPDX-License-Identifier: GPL-3.0-or-later
// What a full input ring costs: the port's events go through the process cycle's rule into a
// ring that refuses them on demand, then through the worker's assembly. Every message sent is
// delivered whole or counted lost, and once: a long system-exclusive message losing many of its
// pieces is one message lost.

#include "InputPieces.h"
#include "SysexAssembly.h"

#include <QRandomGenerator>
#include <QTest>

#include <set>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Events = std::vector<Bytes>;
using Refused = std::set<int>;
Q_DECLARE_METATYPE(Events)
Q_DECLARE_METATYPE(Refused)

namespace {

struct Heard {
    Events delivered;
    std::uint64_t lost = 0;
};

// The events in order, then a cycle without any; while the event at an index in `refused`
// comes, the ring is full.
Heard hear(const Events& events, const Refused& refused, std::size_t longest = SysexAssembly::DefaultLongest)
{
    jack::InputPieces pieces;
    Events ring;
    Heard heard;
    for (int i = 0; i < int(events.size()); ++i) {
        const bool full = refused.count(i) > 0;
        heard.lost += pieces.offer(events[i].data(), events[i].size(), [&](const std::uint8_t* bytes, std::size_t size) {
            if (!full)
                ring.emplace_back(bytes, bytes + size);
            return !full;
        });
    }
    pieces.queueOwedCut([&](const std::uint8_t*, std::size_t) { // a later cycle, with room
        ring.emplace_back();
        return true;
    });
    SysexAssembly assembly(longest);
    for (const Bytes& record : ring) {
        const SysexAssembly::Outcome outcome = record.empty() ? SysexAssembly::Outcome{assembly.cutShort()}
                                                              : assembly.take(record.data(), record.size());
        heard.lost += outcome.lost;
        if (outcome.size > 0)
            heard.delivered.emplace_back(outcome.message, outcome.message + outcome.size);
    }
    return heard;
}

} // namespace

class InputPiecesTest : public QObject {
    Q_OBJECT
private slots:
    void aMessageIsLostOnce_data()
    {
        QTest::addColumn<Events>("events");
        QTest::addColumn<Refused>("refused");
        QTest::addColumn<Events>("delivered");
        QTest::addColumn<int>("lost");
        const Bytes note = {0x90, 60, 100}, start = {0xFA};

        QTest::newRow("a dump in one event") << Events{{0xF0, 1, 0xF7}, note} << Refused{0} << Events{note} << 1;
        QTest::newRow("a short message") << Events{note, {0x80, 60, 0}} << Refused{0} << Events{{0x80, 60, 0}} << 1;
        QTest::newRow("the first piece") << Events{{0xF0, 1}, {2}, {3, 0xF7}, start} << Refused{0} << Events{start}
                                         << 1;
        QTest::newRow("a middle piece") << Events{{0xF0, 1}, {2}, {3, 0xF7}, start} << Refused{1} << Events{start}
                                        << 1;
        QTest::newRow("every piece but the first")
            << Events{{0xF0, 1}, {2}, {3}, {4, 0xF7}, note} << Refused{1, 2, 3} << Events{note} << 1;
        QTest::newRow("the last piece, then silence") << Events{{0xF0, 1}, {2, 0xF7}} << Refused{1} << Events{} << 1;
        QTest::newRow("a real-time byte between pieces")
            << Events{{0xF0, 1}, start, {2, 0xF7}} << Refused{1} << Events{{0xF0, 1, 2, 0xF7}} << 1;
        QTest::newRow("a piece, then the next message too")
            << Events{{0xF0, 1}, {2}, note, start} << Refused{1, 2} << Events{start} << 2;
        QTest::newRow("pieces after the lost one find room")
            << Events{{0xF0, 1}, {2}, {3}, {4, 0xF7}, {0xF0, 5, 0xF7}} << Refused{1} << Events{{0xF0, 5, 0xF7}} << 1;
        QTest::newRow("the rest of a message whose start never came")
            << Events{{1, 2, 0xF7}, start} << Refused{0} << Events{start} << 0;
    }
    void aMessageIsLostOnce()
    {
        QFETCH(Events, events);
        QFETCH(Refused, refused);
        QFETCH(Events, delivered);
        QFETCH(int, lost);
        const Heard heard = hear(events, refused);
        QCOMPARE(heard.delivered, delivered);
        QCOMPARE(heard.lost, std::uint64_t(lost));
    }

    // The assembly already dropped the message as too long when the ring fills: not counted again.
    void tooLongThenRefused()
    {
        Events events = {{0xF0, 1, 2, 3, 4, 5, 6, 7}};
        for (int i = 0; i < 50; ++i)
            events.push_back({8, 9});
        events.push_back({0xFA});
        const Heard heard = hear(events, {5, 6, 20, 30}, 8);
        QCOMPARE(heard.delivered, Events{{0xFA}});
        QCOMPARE(heard.lost, std::uint64_t(1));
    }

    // Streams of notes, real-time bytes and system-exclusive messages in pieces, against rings
    // that are full at random: what is delivered is whole, and delivered plus lost is what was sent.
    void everyMessageDeliveredOrCountedOnce()
    {
        QRandomGenerator random(1234);
        for (int round = 0; round < 2000; ++round) {
            Events events;
            std::set<Bytes> sysexSent;
            int sent = 0;
            for (int message = 0; message < 20; ++message, ++sent) {
                if (random.bounded(3) != 0) {
                    events.push_back(random.bounded(2) ? Bytes{0xFA} : Bytes{0x90, std::uint8_t(message), 100});
                    continue;
                }
                Bytes sysex(2 + random.bounded(40), std::uint8_t(message));
                sysex.front() = 0xF0;
                sysex.back() = 0xF7;
                sysexSent.insert(sysex);
                for (std::size_t at = 0; at < sysex.size();) {
                    const std::size_t piece = std::min<std::size_t>(sysex.size() - at, 1 + random.bounded(8));
                    events.emplace_back(sysex.begin() + at, sysex.begin() + at + piece);
                    at += piece;
                    if (random.bounded(6) == 0 && at < sysex.size()) {
                        events.push_back({0xF8});
                        ++sent;
                    }
                }
            }
            Refused refused;
            for (int i = 0; i < int(events.size()); ++i)
                if (random.bounded(4) == 0)
                    refused.insert(i);

            const Heard heard = hear(events, refused);
            QCOMPARE(heard.delivered.size() + heard.lost, std::uint64_t(sent));
            for (const Bytes& message : heard.delivered)
                QVERIFY(message.front() != 0xF0 || sysexSent.count(message) == 1);
        }
    }
};

QTEST_GUILESS_MAIN(InputPiecesTest)
#include "input_pieces_test.moc"
