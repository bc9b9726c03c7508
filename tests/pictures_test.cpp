// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page's pictures on the in-memory MIDI service: each painted where its shape's
// numbers put it in the desktop's colours, light or dark; said in words to assistive technology
// and following the sliders, the channel and the receiver; words in the place of a shape the
// receiver's units cannot tell; and a corner dragged as one step of the history.

#include "EnvelopePicture.h"
#include "FilterPicture.h"
#include "PageActions.h"
#include "SoundModel.h"
#include "UnitSlider.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QScopeGuard>

#include <cmath>

using nrpn::Receiver;
Q_DECLARE_METATYPE(Receiver)

namespace {

const QString VolumeShape = "Volume envelope shape";
const QString ModulationShape = "Modulation envelope shape";
const QString FilterResponse = "Filter response";

template <class Picture = QWidget>
Picture& picture(const SoundPage& page, const QString& name)
{
    for (Picture* found : page.findChildren<Picture*>())
        if (found->accessibleName() == name)
            return *found;
    qFatal("no picture named %s", qPrintable(name));
}

QString description(QWidget& picture)
{
    return QAccessible::queryAccessibleInterface(&picture)->text(QAccessible::Description);
}

// Each of the parameter=text pairs typed into its row.
void typeAll(SoundPage& page, const QStringList& typed)
{
    for (const QString& pair : typed)
        type(row(page, pair.section('=', 0, 0).toInt()), pair.section('=', 1));
}

// Colours as the eye takes them: an antialiased edge is still the curve's colour.
bool alike(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 60;
}

bool paintedNear(const QImage& image, QPointF point, const QColor& colour)
{
    constexpr int Reach = 3;
    const QPoint centre = point.toPoint();
    for (int y = centre.y() - Reach; y <= centre.y() + Reach; ++y)
        for (int x = centre.x() - Reach; x <= centre.x() + Reach; ++x)
            if (image.rect().contains(x, y) && alike(image.pixelColor(x, y), colour))
                return true;
    return false;
}

int pixelsLike(const QImage& image, const QColor& colour, QRect where)
{
    int count = 0;
    where &= image.rect();
    for (int y = where.top(); y <= where.bottom(); ++y)
        for (int x = where.left(); x <= where.right(); ++x)
            count += alike(image.pixelColor(x, y), colour);
    return count;
}

// The plot as painted: where the palette's base shows, down to its frame in the palette's mid
// (a curve's fill hides the base along the bottom).
QRectF plotIn(const QImage& image, const QPalette& colours)
{
    QRect shown;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colours.color(QPalette::Base).rgb())
                shown |= QRect(x, y, 1, 1);
    int frame = shown.bottom();
    while (frame < image.height() - 1 && image.pixel(shown.center().x(), frame) != colours.color(QPalette::Mid).rgb())
        ++frame;
    return QRectF(shown.left(), shown.top(), shown.width(), frame - shown.top());
}

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2e, 0x32));
    dark.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    dark.setColor(QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Mid, QColor(0x50, 0x56, 0x5c));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    dark.setColor(QPalette::HighlightedText, QColor(0xfc, 0xfc, 0xfc));
    return dark;
}

// A button held down while the pointer moves, as a drag delivers it.
void dragTo(QWidget& widget, QPointF position)
{
    QMouseEvent move(QEvent::MouseMove, position, widget.mapToGlobal(position), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

const QStringList Plucked{"11=350 ms", "13=1.2 s", "14=-6 dB", "15=800 ms"};

} // namespace

class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    // The curves where the shapes' numbers put them, in the palette's highlight on its base.
    void paintedInTheDesktopsColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void paintedInTheDesktopsColours()
    {
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        if (dark)
            QApplication::setPalette(darkPalette());
        Panel panel;
        panel.show();
        SoundPage& page = openPage(panel);
        chooseReceiver(page, Receiver::FluidSynth);
        typeAll(page, Plucked + QStringList{"21=2 kHz", "22=10 dB"});

        auto& volume = picture<EnvelopePicture>(page, VolumeShape);
        auto& filter = picture<FilterPicture>(page, FilterResponse);
        QTRY_VERIFY(description(volume).contains("release 800 ms"));
        QTRY_VERIFY(description(filter).contains("resonance 10.0 dB"));
        const QColor curve = volume.palette().color(QPalette::Highlight);
        const QColor base = volume.palette().color(QPalette::Base);
        QCOMPARE(base, QApplication::palette().color(QPalette::Base));
        QImage image = volume.grab().toImage();
        QRectF plot = plotIn(image, volume.palette());
        QVERIFY(plot.width() > image.width() / 2 && plot.height() > image.height() / 2);
        // Time from left to right, the peak's level at the top, silence at the bottom.
        const nrpn::EnvelopeShape& envelope = volume.shape();
        const auto corner = [&](int c) {
            const nrpn::EnvelopePoint& point = envelope.corners[c];
            const double levelRange = envelope.top - envelope.bottom;
            return QPointF(plot.left() + point.seconds / envelope.corners[nrpn::ReleaseEnd].seconds * plot.width(),
                           plot.top() + (envelope.top - point.level) / levelRange * plot.height());
        };
        for (int c = nrpn::DelayEnd; c < nrpn::CornerCount; ++c) {
            QVERIFY2(paintedNear(image, corner(c), curve), qPrintable(QString("corner %1").arg(c)));
            QVERIFY(QLineF(corner(c), volume.pointOf(nrpn::Corner(c))).length() < 2); // where a drag takes it
        }
        for (int c = nrpn::HoldEnd; c < nrpn::ReleaseEnd; ++c)
            QVERIFY2(paintedNear(image, (corner(c) + corner(c + 1)) / 2, curve),
                     qPrintable(QString("after corner %1").arg(c)));
        // Above the release, away from every mark: the base.
        const QPointF end = corner(nrpn::ReleaseEnd);
        QCOMPARE(image.pixel(QPointF(end.x() - 4, plot.top() + plot.height() / 3).toPoint()), base.rgb());

        image = filter.grab().toImage();
        plot = plotIn(image, filter.palette());
        const nrpn::FilterShape& shape = filter.shape();
        // Frequency on a logarithmic scale from left to right, level from top to bottom.
        const auto at = [&](double hertz, double decibels) {
            return QPointF(plot.left() + std::log(hertz / shape.lowest) / std::log(shape.highest / shape.lowest) *
                                             plot.width(),
                           plot.top() + (shape.top - decibels) / (shape.top - shape.bottom) * plot.height());
        };
        for (std::size_t i = 0; i < shape.response.size(); i += 8)
            if (shape.response[i].decibels > shape.bottom)
                QVERIFY2(paintedNear(image, at(shape.response[i].hertz, shape.response[i].decibels), curve),
                         qPrintable(QString::number(shape.response[i].hertz)));
        // The cutoff's mark, dashed from top to bottom.
        const QPointF top = at(shape.cutoff, shape.top);
        const QRect mark(int(top.x()) - 1, int(top.y()), 3, int(plot.height()));
        QVERIFY(pixelsLike(image, filter.palette().color(QPalette::Text), mark) > mark.height() / 4);
    }

    // What assistive technology reads: the picture's name and its shape in the receiver's units.
    void saidInWords_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("description");
        QTest::newRow("volume envelope")
            << VolumeShape << Plucked
            << "delay 0 ms, attack 350 ms, hold 0 ms, decay 1.20 s to -6.00 dB, release 800 ms";
        QTest::newRow("modulation envelope, with its depths")
            << ModulationShape << QStringList{"5=100 ms", "8=70 %", "19=+150 c", "24=-563 c"}
            << "delay 0 ms, attack 100 ms, hold 0 ms, decay 0 ms to 70.0 %, release 0 ms; to pitch +150 c, "
               "to filter -563 c";
        QTest::newRow("filter") << FilterResponse << QStringList{"21=974 Hz", "22=0 dB"}
                                << "low-pass at 974 Hz, resonance 0 dB: -3.01 dB at the cutoff, then falling 12 dB "
                                   "an octave";
    }
    void saidInWords()
    {
        QFETCH(QString, picture);
        QFETCH(QStringList, typed);
        QFETCH(QString, description);
        Panel panel;
        panel.show();
        SoundPage& page = openPage(panel);
        chooseReceiver(page, Receiver::FluidSynth);
        typeAll(page, typed);
        QWidget& shown = ::picture(page, picture);
        QCOMPARE(QAccessible::queryAccessibleInterface(&shown)->text(QAccessible::Name), picture);
        QTRY_COMPARE(::description(shown), description);
    }

    // The shape follows a slider while it moves, another channel, another receiver.
    void followsThePage()
    {
        Panel panel;
        panel.show();
        SoundPage& page = openPage(panel);
        chooseReceiver(page, Receiver::FluidSynth);
        typeAll(page, Plucked);
        auto& volume = picture<EnvelopePicture>(page, VolumeShape);
        QTRY_VERIFY(description(volume).contains("attack 350 ms,"));
        const double peak = volume.shape().corners[nrpn::Peak].seconds;

        UnitSlider* attack = row(page, 11).slider();
        attack->setFocus();
        QTest::keyClick(attack, Qt::Key_PageUp);
        const int moved = *panel.form->model().sound().value(1, 11);
        QVERIFY(moved > 350);
        QTRY_VERIFY(description(volume).contains(
            "attack " + QString::fromStdString(nrpn::unitText(Receiver::FluidSynth, 11, moved)) + ","));
        QVERIFY(volume.shape().corners[nrpn::Peak].seconds > peak);

        page.setChannel(2); // nothing kept there
        QTRY_COMPARE(description(volume),
                     QString("delay 0 ms, attack 0 ms, hold 0 ms, decay 0 ms to 0 dB, release 0 ms"));
        chooseReceiver(page, Receiver::Emux);
        QTRY_COMPARE(description(volume),
                     QString("delay 0 ms, attack 0 ms, hold 92.0 ms, decay 0 ms to 0 dB, release 0 ms"));
    }

    // Where the receiver's units cannot tell the shape, words say so and no curve is drawn.
    void saysSoInsteadOfGuessing_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("said");
        QTest::newRow("raw values: the volume envelope") << Receiver::Raw << VolumeShape << "the values are raw";
        QTest::newRow("raw values: the filter") << Receiver::Raw << FilterResponse << "the values are raw";
        QTest::newRow("the driver's cutoff") << Receiver::Emux << FilterResponse << "21 Initial filter is not known";
    }
    void saysSoInsteadOfGuessing()
    {
        QFETCH(Receiver, receiver);
        QFETCH(QString, picture);
        QFETCH(QString, said);
        Panel panel;
        panel.show();
        SoundPage& page = openPage(panel);
        chooseReceiver(page, receiver);
        typeAll(page, {"21=64", "11=350"});
        QWidget& shown = ::picture(page, picture);
        QTRY_VERIFY2(description(shown).contains(said), qPrintable(description(shown)));
        const QImage image = shown.grab().toImage();
        QCOMPARE(pixelsLike(image, shown.palette().color(QPalette::Highlight), image.rect()), 0);
        QVERIFY(pixelsLike(image, shown.palette().color(QPalette::Text), image.rect()) > 50); // the words
    }

    // The attack's corner dragged sets the attack through the model as the pointer goes, and
    // the whole drag is one step of the history.
    void dragTheAttack()
    {
        Panel panel;
        panel.show();
        SoundPage& page = openPage(panel);
        chooseReceiver(page, Receiver::FluidSynth);
        typeAll(page, Plucked);
        SoundModel& model = panel.form->model();
        const int steps = model.history().count();
        auto& volume = picture<EnvelopePicture>(page, VolumeShape);
        QTRY_VERIFY(description(volume).contains("release 800 ms"));
        const QPointF start = volume.pointOf(nrpn::Start);
        const QPointF end = volume.pointOf(nrpn::ReleaseEnd);
        const double span = volume.shape().corners[nrpn::ReleaseEnd].seconds;
        const auto at = [&](double seconds) { return start.x() + seconds / span * (end.x() - start.x()); };
        const QPoint peak = volume.pointOf(nrpn::Peak).toPoint();

        QTest::mousePress(&volume, Qt::LeftButton, {}, peak);
        for (const double seconds : {0.5, 0.8, 1.0})
            dragTo(volume, QPointF(at(seconds), peak.y()));
        const int held = *model.sound().value(1, 11);
        QTRY_COMPARE(row(page, 11).field()->text(),
                     QString::fromStdString(nrpn::unitText(Receiver::FluidSynth, 11, held)));
        QTest::mouseRelease(&volume, Qt::LeftButton, {}, QPoint(qRound(at(1.0)), peak.y()));

        const int attack = *model.sound().value(1, 11);
        const double millisecondsAPixel = span * 1000 / (end.x() - start.x());
        QVERIFY2(std::abs(attack - 1000) <= millisecondsAPixel, qPrintable(QString::number(attack)));
        QCOMPARE(*model.sound().value(1, 13), 300); // the decay as it was
        QCOMPARE(model.history().count(), steps + 1);
        model.undo();
        QCOMPARE(*model.sound().value(1, 11), 350);
        QTRY_VERIFY(description(volume).contains("attack 350 ms,"));
    }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
