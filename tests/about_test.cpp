// SPDX-License-Identifier: GPL-3.0-or-later
// The About box, opened as the user opens it: from the main window's "About...". It belongs to
// the main window and stays over it until the main window is clicked, and it leaves the main
// window free to be closed.

#include "About.h"
#include "PanelFixture.h"
#include "ProgramIcon.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <fstream>
#include <functional>

// Closes the open box one way or another.
using Closer = std::function<void(QDialog&)>;
Q_DECLARE_METATYPE(Closer)

namespace {

// The box as the program has the window build it, at the first press, counting the builds.
struct AboutBox {
    TAboutFm* box = nullptr;
    int built = 0;

    explicit AboutBox(Panel& panel)
    {
        panel.form->setAboutBox([this](QWidget* owner) {
            ++built;
            return box = new TAboutFm(owner);
        });
    }
};

// What one click on "About..." showed.
struct Opening {
    bool shown = false;      // the box was open when the click had been handled
    bool blocksMain = false; // a modal window kept the main window from input and from closing
    QRect geometry;          // where it stood: its client area
    QRect frame;             // and its frame
};

Opening clickAbout(Panel& panel, AboutBox& about)
{
    QTest::mouseClick(panel.form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    if (!about.box)
        return {};
    return {about.box->isVisible(), QApplication::activeModalWidget() != nullptr, about.box->geometry(),
            about.box->frameGeometry()};
}

QString text(const QWidget& window, const char* label)
{
    const auto* l = window.findChild<QLabel*>(label);
    return l ? l->text() : QString();
}

} // namespace

class AboutTest : public QObject {
    Q_OBJECT
private slots:
    // The window icon in every rendered size, read without the image format plugins, which a
    // program that shows no other image does not need at start.
    void programIconHasEveryRenderedSize()
    {
        setProgramIcon();
        const QIcon icon = QApplication::windowIcon();
        const QList<QSize> sizes = icon.availableSizes();
        QCOMPARE(sizes.size(), 4);
        for (int side : {16, 32, 48, 64}) {
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
            const QImage image = icon.pixmap(side).toImage();
            QCOMPARE(image.size(), QSize(side, side));
            QVERIFY(image.pixelColor(side / 2, side / 2).alpha() > 0);
        }
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            QVERIFY2(line.find("/imageformats/") == std::string::npos, line.c_str());
    }

    void showsTheProgramCentredOnTheScreen()
    {
        Panel panel;
        panel.show();
        AboutBox box(panel);
        const Opening opening = clickAbout(panel, box);
        QVERIFY(opening.shown);
        QVERIFY(!opening.blocksMain);
        const TAboutFm& about = *box.box;

        QCOMPARE(about.windowTitle(), QString("About AWE/LIVE Vantrel"));
        QCOMPARE(text(about, "Label1"), QString("AWE/LIVE Vantrel V 1.0"));
        QCOMPARE(text(about, "Label4"), QString("Control your AWE/SB-Live in real-time."));
        QVERIFY(!text(about, "Label2").isEmpty());
        QVERIFY(!text(about, "Label3").isEmpty());

        // A fixed dialog with a close box and no other title-bar buttons.
        QCOMPARE(opening.geometry.size(), QSize(262, 154));
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QVERIFY(about.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!about.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        const QPoint offCentre = opening.frame.center() - about.screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 1,
                 qPrintable(QString("off centre by %1,%2").arg(offCentre.x()).arg(offCentre.y())));

        // The title stands out, and every line fits its label.
        const auto* title = about.findChild<QLabel*>("Label1");
        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pixelSize(), 13);
        for (const QLabel* label : about.findChildren<QLabel*>())
            QVERIFY2(label->width() >= label->sizeHint().width() && label->geometry().right() < about.width(),
                     qPrintable(label->objectName()));
    }

    void closesAndOpensAgainUnchanged_data()
    {
        QTest::addColumn<Closer>("close");
        QTest::addColumn<int>("result");
        QTest::newRow("OK button") << Closer([](QDialog& about) {
            QTest::mouseClick(about.findChild<QPushButton*>("Button1"), Qt::LeftButton);
        }) << int(QDialog::Accepted);
        QTest::newRow("Enter") << Closer([](QDialog& about) {
            QTest::keyClick(&about, Qt::Key_Return);
        }) << int(QDialog::Accepted);
        QTest::newRow("close box") << Closer([](QDialog& about) { about.close(); })
                                   << int(QDialog::Rejected);
    }
    void closesAndOpensAgainUnchanged()
    {
        QFETCH(Closer, close);
        QFETCH(int, result);
        Panel panel;
        panel.show();
        AboutBox box(panel);
        QCOMPARE(box.built, 0); // the box is asked for at the first press only

        const Opening first = clickAbout(panel, box);
        QCOMPARE(box.built, 1);
        QVERIFY(first.shown);
        TAboutFm& about = *box.box;
        const QString caption = about.windowTitle();
        const QString credit = text(about, "Label2");
        close(about);
        QCOMPARE(about.result(), result);
        QVERIFY(!about.isVisible());

        // The same window comes back, as it was, and closes with OK.
        const Opening second = clickAbout(panel, box);
        QVERIFY(second.shown);
        QTest::mouseClick(about.findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QCOMPARE(about.result(), int(QDialog::Accepted));
        QVERIFY(!about.isVisible());
        QCOMPARE(second.geometry, first.geometry);
        QCOMPARE(about.windowTitle(), caption);
        QCOMPARE(text(about, "Label2"), credit);
        QCOMPARE(box.built, 1);
        QCOMPARE(box.box, &about);
        QVERIFY(panel.errors.isEmpty());
    }

    // A sequencer's Start still resets the synth while the box is open.
    void aStartWhileOpenStillSendsTheInitMessage()
    {
        Panel panel;
        panel.show();
        AboutBox box(panel);
        pick(panel.inputs(), 2);
        panel.channel()->setValue(5);

        QVERIFY(clickAbout(panel, box).shown);
        const TAboutFm& about = *box.box;
        panel.service.inject("Sequencer", {0xFA});
        QTRY_COMPARE(panel.service.sentBytes(), (std::vector<Bytes>{{0xB4, 0x63, 0x7F}}));
        QVERIFY(about.isVisible());
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>{"Synth A"});
        QVERIFY(panel.errors.isEmpty());
    }

    // While the About box is open the main window takes no keys, yet it closes, and the box
    // with it.
    void closesWithTheMainWindow()
    {
        Panel panel;
        panel.show();
        AboutBox box(panel);
        QVERIFY(clickAbout(panel, box).shown);
        TAboutFm& about = *box.box;

        panel.slider()->setFocus();
        QTest::keyClick(panel.slider(), Qt::Key_Down);
        QVERIFY(about.isVisible());
        QCOMPARE(panel.service.sentBytes(), std::vector<Bytes>{});

        QVERIFY(panel.form->close());
        QVERIFY(!about.isVisible());
        QVERIFY(!panel.form->isVisible());
    }

    // Whatever brings the main window forward brings the box back over it, the keys going to the
    // box; a click on the main window closes the box, acting on nothing, and the next click acts.
    // The user never faces a main window that ignores input with no box in sight, wherever the
    // desktop stacks the box.
    void staysOverTheMainWindowUntilItIsClicked()
    {
        Panel panel;
        panel.show();
        AboutBox box(panel);
        QVERIFY(clickAbout(panel, box).shown);
        TAboutFm& about = *box.box;
        QCOMPARE(about.parentWidget(), panel.form.get());
        QCOMPARE(about.windowHandle()->transientParent(), panel.form->windowHandle());
        QTRY_COMPARE(QApplication::activeWindow(), &about);

        panel.form->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &about);
        QVERIFY(about.isVisible());

        const auto initNrpn = [&] {
            QTest::mouseClick(panel.form->windowHandle(), Qt::LeftButton, {},
                              panel.form->findChild<QPushButton*>("btnInitNRPN")->geometry().center());
        };
        initNrpn();
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Rejected));
        QCOMPARE(panel.service.sentBytes(), std::vector<Bytes>{});
        initNrpn();
        QCOMPARE(panel.service.sentBytes(), (std::vector<Bytes>{{0xB0, 0x63, 0x7F}}));
    }

    // Enter and Escape reach the box even where the desktop left the main window active.
    void keysToTheMainWindowCloseTheBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    void keysToTheMainWindowCloseTheBox()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        Panel panel;
        panel.show();
        AboutBox box(panel);
        QVERIFY(clickAbout(panel, box).shown);
        TAboutFm& about = *box.box;
        about.setResult(-1);

        QTest::keyClick(panel.form.get(), Qt::Key(key));
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), result);
        QCOMPARE(panel.service.sentBytes(), std::vector<Bytes>{});
    }

    // The title is painted navy on a light face; on a dark one in a colour of the palette that
    // reads there: its link colour, or where that is dark too, its text colour.
    void titleIsPaintedInAReadableColour_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QColor>("expected");
        const QPalette light = QApplication::style()->standardPalette();
        QPalette dark = light;
        for (QPalette::ColorRole face : {QPalette::Window, QPalette::Button, QPalette::Base})
            dark.setColor(face, QColor(53, 53, 53));
        for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            dark.setColor(text, QColor(240, 240, 240));
        dark.setColor(QPalette::Link, QColor(90, 180, 255));
        QPalette darkWithDarkLinks = dark;
        darkWithDarkLinks.setColor(QPalette::Link, QColor(0, 0, 160));
        QTest::newRow("light") << light << QColor(0, 0, 128);
        QTest::newRow("dark") << dark << QColor(90, 180, 255);
        QTest::newRow("dark, dark links") << darkWithDarkLinks << QColor(240, 240, 240);
    }
    void titleIsPaintedInAReadableColour()
    {
        QFETCH(QPalette, palette);
        QFETCH(QColor, expected);
        Panel panel;
        panel.show();
        AboutBox box(panel);
        QVERIFY(clickAbout(panel, box).shown);
        // Changed while the box exists, as a desktop switching to a dark theme does. (Qt hands a
        // new application palette on to the widgets only once its event loop runs.)
        box.box->setPalette(palette);
        const QImage painted = box.box->findChild<QLabel*>("Label1")->grab().toImage();

        // The text's strongest pixel: the one farthest from the face.
        const QColor face = painted.pixelColor(0, 0);
        QColor strongest = face;
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                if (distance(painted.pixelColor(x, y), face) > distance(strongest, face))
                    strongest = painted.pixelColor(x, y);
        QVERIFY2(distance(strongest, expected) <= 24,
                 qPrintable(QString("painted %1 on %2, not %3").arg(strongest.name(), face.name(), expected.name())));
    }
};

QTEST_MAIN(AboutTest)
#include "about_test.moc"
