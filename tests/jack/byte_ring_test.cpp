// SPDX-License-Identifier: GPL-3.0-or-later
// The byte ring between the program's threads and JACK's process cycle: records cross the end
// of its memory intact, a full ring refuses a record whole, and one writer and one reader on
// two threads see every record once, whole and in order.

#include "ByteRing.h"

#include <QTest>

#include <thread>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes take(ByteRing& ring, std::size_t n)
{
    Bytes bytes(n);
    ring.peek(0, bytes.data(), n);
    ring.consume(n);
    return bytes;
}

} // namespace

class ByteRingTest : public QObject {
    Q_OBJECT
private slots:
    void recordsWrapAroundTheEnd_data()
    {
        QTest::addColumn<int>("offset"); // where the record starts, in a ring of 16 bytes
        QTest::newRow("at the start") << 0;
        QTest::newRow("header across the end") << 14;
        QTest::newRow("bytes across the end") << 11;
        QTest::newRow("ending at the end") << 9;
    }
    void recordsWrapAroundTheEnd()
    {
        QFETCH(int, offset);
        ByteRing ring(16);
        const Bytes filler(offset, 0xEE);
        QVERIFY(ring.write(filler.data(), filler.size(), filler.data(), 0));
        QCOMPARE(take(ring, filler.size()), filler);

        const Bytes header = {0xA1, 0xA2, 0xA3, 0xA4};
        const Bytes body = {1, 2, 3};
        QVERIFY(ring.write(header.data(), header.size(), body.data(), body.size()));
        QCOMPARE(ring.readable(), std::size_t(7));
        QCOMPARE(ring.writePosition(), std::size_t(offset + 7));
        Bytes second(3);
        ring.peek(4, second.data(), 3); // the bytes behind the header, without taking the header
        QCOMPARE(second, body);
        QCOMPARE(take(ring, 4), header);
        QCOMPARE(take(ring, 3), body);
        QCOMPARE(ring.readPosition(), std::size_t(offset + 7));
        QCOMPARE(ring.readable(), std::size_t(0));
    }

    void aFullRingRefusesTheWholeRecord()
    {
        ByteRing ring(16);
        const Bytes ten(10, 1), six(6, 2), one(1, 3);
        QVERIFY(ring.write(ten.data(), ten.size(), ten.data(), 0));
        QVERIFY(!ring.write(six.data(), 4, six.data(), 3)); // 7 > 6 left: nothing of it
        QCOMPARE(ring.readable(), std::size_t(10));
        QVERIFY(ring.write(six.data(), 3, six.data(), 3)); // exactly full
        QVERIFY(!ring.write(one.data(), 1, one.data(), 0));
        QCOMPARE(take(ring, 10), ten);
        QVERIFY(ring.write(one.data(), 1, one.data(), 0)); // room again
        QCOMPARE(take(ring, 6), six);
        QCOMPARE(take(ring, 1), one);
    }

    // Records of varying length, numbered, through a small ring so that it wraps and fills
    // all the time: the reader must get each exactly as written.
    void oneWriterOneReader()
    {
        constexpr std::uint32_t Records = 200000;
        ByteRing ring(256);
        std::thread writer([&] {
            for (std::uint32_t n = 0; n < Records; ++n) {
                const std::uint32_t size = n % 37;
                Bytes body(size, std::uint8_t(n));
                while (!ring.write(&size, sizeof size, body.data(), body.size()))
                    std::this_thread::yield();
            }
        });
        std::uint32_t n = 0;
        bool intact = true;
        while (n < Records && intact) {
            std::uint32_t size = 0;
            if (ring.readable() < sizeof size) {
                std::this_thread::yield();
                continue;
            }
            ring.peek(0, &size, sizeof size);
            Bytes body(size);
            ring.peek(sizeof size, body.data(), size);
            ring.consume(sizeof size + size);
            intact = size == n % 37 && body == Bytes(size, std::uint8_t(n));
            ++n;
        }
        writer.join();
        QVERIFY2(intact, qPrintable(QString("record %1 came out changed").arg(n - 1)));
        QCOMPARE(ring.readable(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(ByteRingTest)
#include "byte_ring_test.moc"
