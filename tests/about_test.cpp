// The About box, opened as the user opens it: from the main window's "About...". It leaves the
// main window free, so that the window can always be closed.

#include "About.h"
#include "PanelFixture.h"
#include "ProgramIcon.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>

#include <fstream>
#include <functional>

// Closes the open box one way or another.
using Closer = std::function<void(QDialog&)>;
Q_DECLARE_METATYPE(Closer)

namespace {

// What one click on "About..." showed.
struct Opening {
    bool shown = false;      // the box was open when the click had been handled
    bool blocksMain = false; // a modal window kept the main window from input and from closing
    QRect geometry;          // where it stood: its client area
    QRect frame;             // and its frame
};

Opening clickAbout(Panel& panel, QDialog& about)
{
    QTest::mouseClick(panel.form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    return {about.isVisible(), QApplication::activeModalWidget() != nullptr, about.geometry(), about.frameGeometry()};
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
        TAboutFm about;
        panel.form->setAboutBox([&about] { return &about; });
        const Opening opening = clickAbout(panel, about);
        QVERIFY(opening.shown);
        QVERIFY(!opening.blocksMain);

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
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0, 0, 128));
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
        TAboutFm about;
        int built = 0; // the box is asked for at the first press only
        panel.form->setAboutBox([&] {
            ++built;
            return &about;
        });
        const QString caption = about.windowTitle();
        const QString credit = text(about, "Label2");
        QCOMPARE(built, 0);

        const Opening first = clickAbout(panel, about);
        QCOMPARE(built, 1);
        QVERIFY(first.shown);
        close(about);
        QCOMPARE(about.result(), result);
        QVERIFY(!about.isVisible());

        // The same window comes back, as it was, and closes with OK.
        const Opening second = clickAbout(panel, about);
        QVERIFY(second.shown);
        QTest::mouseClick(about.findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QCOMPARE(about.result(), int(QDialog::Accepted));
        QVERIFY(!about.isVisible());
        QCOMPARE(second.geometry, first.geometry);
        QCOMPARE(about.windowTitle(), caption);
        QCOMPARE(text(about, "Label2"), credit);
        QCOMPARE(built, 1);
        QVERIFY(panel.errors.isEmpty());
    }

    // A sequencer's Start still resets the synth while the box is open.
    void aStartWhileOpenStillSendsTheInitMessage()
    {
        Panel panel;
        panel.show();
        TAboutFm about;
        panel.form->setAboutBox([&about] { return &about; });
        pick(panel.inputs(), 2);
        panel.channel()->setValue(5);

        QVERIFY(clickAbout(panel, about).shown);
        panel.service.inject("Sequencer", {0xFA});
        QTRY_COMPARE(panel.service.sentBytes(), (std::vector<Bytes>{{0xB4, 0x63, 0x7F}}));
        QVERIFY(about.isVisible());
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>{"Synth A"});
        QVERIFY(panel.errors.isEmpty());
    }

    // While the About box is open the main window takes no input, yet it closes, and the box
    // with it.
    void closesWithTheMainWindow()
    {
        Panel panel;
        panel.show();
        TAboutFm about;
        panel.form->setAboutBox([&about] { return &about; });
        QVERIFY(clickAbout(panel, about).shown);

        const auto initNrpn = [&] {
            QTest::mouseClick(panel.form->windowHandle(), Qt::LeftButton, {},
                              panel.form->findChild<QPushButton*>("btnInitNRPN")->geometry().center());
        };
        initNrpn();
        panel.slider()->setFocus();
        QTest::keyClick(panel.slider(), Qt::Key_Down);
        QCOMPARE(panel.service.sentBytes(), std::vector<Bytes>{});

        // Once it is closed, input reaches the window again.
        about.reject();
        initNrpn();
        QCOMPARE(panel.service.sentBytes(), (std::vector<Bytes>{{0xB0, 0x63, 0x7F}}));
        QVERIFY(clickAbout(panel, about).shown);

        QVERIFY(panel.form->close());
        QVERIFY(!about.isVisible());
        QVERIFY(!panel.form->isVisible());
    }
};

QTEST_MAIN(AboutTest)
#include "about_test.moc"
