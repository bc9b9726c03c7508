// SPDX-License-Identifier: GPL-3.0-or-later
// Whole messages out of the pieces a MIDI service hands over: system-exclusive messages joined
// up to a bound, longer or broken-off ones counted as lost, everything else passed through.

#include "SysexAssembly.h"

#include <QTest>

#include "TestSupport.h"

using Pieces = std::vector<Bytes>;
// Lets Pieces travel through QVariant as a test column; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Pieces)

namespace {

// A system-exclusive message of `size` bytes, cut into pieces of `piece` bytes.
Pieces sysexIn(std::size_t size, std::size_t piece)
{
    // Needs a size of at least 2, or the end byte would overwrite the start byte.
    Bytes message(size, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    Pieces pieces;
    // The last piece takes what is left: 6000 bytes in pieces of 28 give 214 full ones and one of
    // 8. A piece size of 0 would never end.
    for (std::size_t at = 0; at < size; at += piece)
        pieces.emplace_back(message.begin() + at, message.begin() + std::min(size, at + piece));
    return pieces;
}

Bytes joined(const Pieces& pieces)
{
    Bytes all;
    for (const Bytes& piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

Pieces operator+(Pieces a, const Pieces& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class SysexAssemblyTest : public QObject {
    Q_OBJECT
private slots:
    void piecesMakeWholeMessages_data()
    {
        // Each row must stream its values in this order. Pieces and delivered share a type, so
        // Qt's type check would not notice them swapped.
        QTest::addColumn<int>("longest");
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<Pieces>("delivered");
        QTest::addColumn<int>("lost");
        const int small = 8;
        const int bound = int(SysexAssembly::DefaultLongest);

        QTest::newRow("whole") << small << Pieces{{0xF0, 1, 2, 0xF7}} << Pieces{{0xF0, 1, 2, 0xF7}} << 0;
        QTest::newRow("split in three") << small << Pieces{{0xF0, 1}, {2, 3}, {4, 0xF7}}
                                        << Pieces{{0xF0, 1, 2, 3, 4, 0xF7}} << 0;
        QTest::newRow("the end byte alone") << small << Pieces{{0xF0, 1}, {0xF7}} << Pieces{{0xF0, 1, 0xF7}} << 0;
        // The bound is inclusive and counts the start and end bytes: 4 + 4 makes 8, which still
        // passes.
        QTest::newRow("exactly the bound") << small << Pieces{{0xF0, 1, 2, 3}, {4, 5, 6, 0xF7}}
                                           << Pieces{{0xF0, 1, 2, 3, 4, 5, 6, 0xF7}} << 0;
        // The second piece brings the total to 9, over the bound of 8. The third belongs to the
        // same message, so it is swallowed without a second loss.
        QTest::newRow("too long, then a normal message")
            << small << Pieces{{0xF0, 1, 2, 3, 4}, {5, 6, 7, 8}, {9, 0xF7}, {0x90, 0x3C, 0x40}}
            << Pieces{{0x90, 0x3C, 0x40}} << 1;
        // One byte over: the start, seven data bytes and the end make 9.
        QTest::newRow("too long in one piece, then a whole one")
            << small << Pieces{{0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7}, {0xF0, 9, 0xF7}} << Pieces{{0xF0, 9, 0xF7}} << 1;
        // The first piece fills the bound without an end and {8, 9} exceeds it. The real-time 0xFA
        // is delivered but does not end the skipping, so {11} is dropped too. After 0xB0, the
        // stray {12, 0xF7} adds no loss.
        QTest::newRow("too long and never ended, then a status byte")
            << small << Pieces{{0xF0, 1, 2, 3, 4, 5, 6, 7}, {8, 9}, {10}, {0xFA}, {11}, {0xB0, 7, 100}, {12, 0xF7}}
            << Pieces{{0xFA}, {0xB0, 7, 100}} << 1;
        QTest::newRow("a status byte breaks it off")
            << small << Pieces{{0xF0, 1, 2}, {0xB0, 0x07, 0x64}, {3, 0xF7}} << Pieces{{0xB0, 0x07, 0x64}} << 1;
        QTest::newRow("a new start breaks it off") << small << Pieces{{0xF0, 1}, {0xF0, 2, 0xF7}}
                                                   << Pieces{{0xF0, 2, 0xF7}} << 1;
        // Real-time bytes come out at once, ahead of the message they interrupt, which is
        // delivered only when its end arrives.
        QTest::newRow("real-time bytes inside")
            << small << Pieces{{0xF0, 1}, {0xF8}, {0xFA}, {2, 0xF7}} << Pieces{{0xF8}, {0xFA}, {0xF0, 1, 2, 0xF7}} << 0;
        // Nothing is counted as lost, because no start was seen.
        QTest::newRow("the rest of a message whose start never came")
            << small << Pieces{{1, 2, 0xF7}, {0xFA}} << Pieces{{0xFA}} << 0;
        QTest::newRow("short messages") << small << Pieces{{0x90, 60, 100}, {0xC0, 5}, {0xF2, 1, 2}, {0xF6}}
                                        << Pieces{{0x90, 60, 100}, {0xC0, 5}, {0xF2, 1, 2}, {0xF6}} << 0;
        const Pieces dump = sysexIn(6000, 28); // as ALSA's raw MIDI ports cut it
        QTest::newRow("6000 bytes in cells of 28") << bound << dump << Pieces{joined(dump)} << 0;
        // Exactly as long as the default bound, so it must still come out whole.
        const Pieces largest = sysexIn(bound, 1000);
        QTest::newRow("the default bound") << bound << largest << Pieces{joined(largest)} << 0;
        Pieces endless = sysexIn(100 * bound, 1000);
        // The last piece carries the only 0xF7, so the message runs far past the bound and never
        // ends, yet counts as one loss.
        endless.pop_back(); // no end
        QTest::newRow("endless, then Start and a whole one")
            << bound << endless + Pieces{{0xFA}, {0xF0, 1, 0xF7}} << Pieces{{0xFA}, {0xF0, 1, 0xF7}} << 1;
    }
    void piecesMakeWholeMessages()
    {
        QFETCH(int, longest);
        QFETCH(Pieces, pieces);
        QFETCH(Pieces, delivered);
        QFETCH(int, lost);
        SysexAssembly assembly(longest);
        Pieces got;
        std::uint64_t lostCount = 0;
        for (const Bytes& piece : pieces) {
            const auto outcome = assembly.take(piece.data(), piece.size());
            // Summed over all pieces, so a loss reported twice for one message would fail the row.
            lostCount += outcome.lost;
            // A size of 0 means this piece completed nothing. The bytes are copied before the next
            // take, so the test does not depend on how long the pointer stays valid.
            if (outcome.size > 0)
                got.emplace_back(outcome.message, outcome.message + outcome.size);
        }
        QCOMPARE(got, delivered);
        QCOMPARE(lostCount, std::uint64_t(lost));
    }

    // The service threw away what it held: what was under assembly is forgotten, not lost again.
    void resetForgetsWithoutCounting()
    {
        SysexAssembly assembly(8);
        const Bytes start = {0xF0, 1, 2}, rest = {3, 0xF7}, whole = {0xF0, 4, 0xF7};
        QCOMPARE(assembly.take(start.data(), start.size()).lost, std::uint64_t(0));
        assembly.reset();
        // Had reset kept the start, this piece would complete F0 1 2 3 F7 and give a size of 5.
        QCOMPARE(assembly.take(rest.data(), rest.size()).size, std::size_t(0));
        const auto outcome = assembly.take(whole.data(), whole.size());
        // A start still held from before the reset would be broken off by this new one and counted
        // here.
        QCOMPARE(outcome.lost, std::uint64_t(0));
        QCOMPARE(Bytes(outcome.message, outcome.message + outcome.size), whole);
    }
};

QTEST_GUILESS_MAIN(SysexAssemblyTest)
#include "sysex_assembly_test.moc"
