// The About box, opened as the user opens it: from the main window's "About..." button, which
// runs it modally and so blocks until it closes. Each opening is driven from inside that modal
// loop.

#include "About.h"
#include "PanelFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

// Closes the open box one way or another.
using Closer = std::function<void(QDialog&)>;
Q_DECLARE_METATYPE(Closer)

namespace {

// The result of a box that was still open when the test had done with it.
constexpr int LeftOpen = 99;

// What one click on "About..." showed.
struct Opening {
    bool modal = false; // the box was the modal window while the click ran
    QRect geometry;     // where it stood: its client area
    QRect frame;        // and its frame
    int result = -1;    // how it closed
};

// Clicks "About..." and runs `whileOpen` inside the box's modal loop; a box that stays open
// afterwards is closed with LeftOpen, so that a fault fails the test instead of hanging it.
Opening clickAbout(Panel& panel, QDialog& about, const std::function<void()>& whileOpen = {})
{
    Opening opening;
    QTimer driver; // dies with this call: a click that opens nothing leaves no timer behind
    driver.setSingleShot(true);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        opening.modal = about.isVisible() && QApplication::activeModalWidget() == &about;
        opening.geometry = about.geometry();
        opening.frame = about.frameGeometry();
        if (opening.modal && whileOpen)
            whileOpen();
        if (about.isVisible())
            about.done(LeftOpen);
    });
    driver.start(0);
    QTest::mouseClick(panel.form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    opening.result = about.result();
    return opening;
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
    void showsTheProgramCentredOnTheScreen()
    {
        Panel panel;
        panel.show();
        TAboutFm about;
        panel.form->setAboutBox(&about);
        const Opening opening = clickAbout(panel, about);
        QVERIFY(opening.modal);
        QVERIFY(!about.isVisible());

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
        panel.form->setAboutBox(&about);
        const QString caption = about.windowTitle();
        const QString credit = text(about, "Label2");

        const Opening first = clickAbout(panel, about, [&] { close(about); });
        QVERIFY(first.modal);
        QCOMPARE(first.result, result);
        QVERIFY(!about.isVisible());

        // The same window comes back, as it was, and closes with OK.
        const Opening second = clickAbout(panel, about, [&] {
            QTest::mouseClick(about.findChild<QPushButton*>("Button1"), Qt::LeftButton);
        });
        QVERIFY(second.modal);
        QCOMPARE(second.result, int(QDialog::Accepted));
        QCOMPARE(second.geometry, first.geometry);
        QCOMPARE(about.windowTitle(), caption);
        QCOMPARE(text(about, "Label2"), credit);
        QVERIFY(panel.errors.isEmpty());
    }

    // The modal loop still delivers MIDI input: a sequencer's Start resets the synth while the
    // box is open.
    void aStartWhileOpenStillSendsTheInitMessage()
    {
        Panel panel;
        panel.show();
        TAboutFm about;
        panel.form->setAboutBox(&about);
        pick(panel.inputs(), 2);
        panel.channel()->setValue(5);

        bool sentWhileOpen = false;
        const Opening opening = clickAbout(panel, about, [&] {
            panel.service.inject("Sequencer", {0xFA});
            sentWhileOpen = QTest::qWaitFor([&] { return !panel.service.sent().empty(); }, 10000);
            about.accept();
        });
        QVERIFY(opening.modal);
        QVERIFY(sentWhileOpen);
        QCOMPARE(panel.service.sentBytes(), (std::vector<Bytes>{{0xB4, 0x63, 0x7F}}));
        QCOMPARE(panel.portsSentTo(), std::vector<std::string>{"Synth A"});
        QVERIFY(panel.errors.isEmpty());
    }
};

QTEST_MAIN(AboutTest)
#include "about_test.moc"
