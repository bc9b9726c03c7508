// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows, as painted: long names elided in the middle with the full name as a
// plain-text tooltip, the Out list without a MIDI service, the slider's fill, and the focus
// frame at start.

#include "NameList.h"
#include "PanelFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QTextDocument>

namespace {

// The text a tooltip shows: Qt reads a tooltip as markup when it looks like markup.
QString shownText(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

// Pixels of strong colour: the slider's fill, against its grey groove and thumb.
int colouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).hsvSaturation() > 100;
    return count;
}

const std::vector<std::string> EmuPorts = {"Emu10k1 WaveTable:Emu10k1 Port 0", "Emu10k1 WaveTable:Emu10k1 Port 1",
                                           "Emu10k1 WaveTable:Emu10k1 Port 2", "Emu10k1 WaveTable:Emu10k1 Port 3"};

} // namespace

class WindowLookTest : public QObject {
    Q_OBJECT
private slots:
    // Names that do not fit are painted with their ends, so that ports of one client can be told
    // apart; each item and the list itself give the whole name, read as plain text.
    void longNamesKeepTheirEnds_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("names");
        QStringList emu;
        for (const std::string& port : EmuPorts)
            emu << QString::fromStdString(port);
        QTest::newRow("a card's four wavetable ports") << "comboMidiOutput" << emu;
        QTest::newRow("names that look like markup")
            << "comboMidiInput"
            << QStringList{"None", "<b>Keys</b> &amp; <i>a very long client name</i>:in 1",
                           "<b>Keys</b> &amp; <i>a very long client name</i>:in 2"};
        QTest::newRow("parameters") << "comboControler1"
                                    << QStringList{"21 Initial filter", "22 Initial resonance (Filter-Q)"};
    }
    void longNamesKeepTheirEnds()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, names);
        Panel panel(EmuPorts, {"<b>Keys</b> &amp; <i>a very long client name</i>:in 1",
                               "<b>Keys</b> &amp; <i>a very long client name</i>:in 2"});
        panel.show();
        auto* combo = panel.form->findChild<QComboBox*>(list);
        const int first = combo->findText(names[0]);
        QVERIFY(first >= 0);

        QList<QImage> painted;
        for (int i = first; i < first + names.size(); ++i) {
            QCOMPARE(combo->itemText(i), names[i - first]);
            QCOMPARE(shownText(combo->itemData(i, Qt::ToolTipRole).toString()), names[i - first]);
            QVERIFY(pick(combo, i));
            QVERIFY2(shownText(combo->toolTip()).startsWith(names[i - first] + '\n'), qPrintable(combo->toolTip()));
            painted << combo->grab().toImage();
        }
        for (int i = 1; i < painted.size(); ++i)
            QVERIFY2(painted[i] != painted[i - 1], qPrintable(names[i] + " looks like " + names[i - 1]));
    }

    // Without a MIDI service Out says so, with no item that would shift the port numbers, and
    // a send gives the service's reason alone, which ends in one piece of advice.
    void withoutAServiceOutSaysSo()
    {
        const std::unique_ptr<MidiService> none = openSystemMidiService("Vantrel", "nothing");
        Panel panel;
        TVantrelFm form(*none, panel.store());
        QStringList errors;
        form.setErrorPresenter([&](const QString& text) { errors << text; });
        form.show();
        auto* out = form.findChild<QComboBox*>("comboMidiOutput");
        QCOMPARE(out->count(), 0);
        QCOMPARE(out->currentIndex(), -1);
        QCOMPARE(out->placeholderText(), QString("No MIDI service"));
        const QImage withPlaceholder = out->grab().toImage();
        out->setPlaceholderText({});
        QVERIFY2(out->grab().toImage() != withPlaceholder, "the placeholder is not painted");
        QVERIFY(errors.isEmpty());

        QTest::mouseClick(form.findChild<QPushButton*>("btnInitNRPN"), Qt::LeftButton);
        std::string why;
        try {
            none->openDefaultOutput();
        } catch (const MidiError& e) {
            why = e.what();
        }
        QCOMPARE(errors, QStringList{QString::fromStdString(why)});
        QVERIFY2(!errors[0].contains("Out"), qPrintable(errors[0]));
    }

    // The filled part of the groove grows with the value: none at the bottom (the minimum), all
    // of it at the top (the maximum), whatever the range.
    void theSliderFillFollowsTheValue_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("parameter");
        QTest::newRow("Fusion, 0 to 127") << "Fusion" << 21;
        QTest::newRow("Fusion, -8192 to 8191") << "Fusion" << 16;
        QTest::newRow("default style, -8192 to 8191") << "" << 16;
    }
    void theSliderFillFollowsTheValue()
    {
        QFETCH(QString, style);
        QFETCH(int, parameter);
        Panel panel;
        panel.show();
        std::unique_ptr<QStyle> chosen(style.isEmpty() ? nullptr : QStyleFactory::create(style));
        if (chosen)
            panel.slider()->setStyle(chosen.get());
        QVERIFY(pick(panel.parameters(), parameter));
        QSlider* slider = panel.slider();
        const auto fillAt = [slider](int position) {
            slider->setValue(position);
            return colouredPixels(slider->grab().toImage());
        };
        const int atMaximum = fillAt(slider->minimum()); // the top
        const int atMiddle = fillAt((slider->minimum() + slider->maximum()) / 2);
        const int atMinimum = fillAt(slider->maximum()); // the bottom
        QVERIFY2(atMaximum > atMiddle && atMiddle > atMinimum,
                 qPrintable(QString("filled pixels at the maximum %1, the middle %2, the minimum %3")
                                .arg(atMaximum).arg(atMiddle).arg(atMinimum)));
        panel.slider()->setStyle(nullptr);
    }

    // The control that has the focus at start shows it: the first key's effect is seen.
    void theFocusIsSeenAtStart()
    {
        Panel panel;
        TVantrelFm& form = panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_COMPARE(QApplication::focusWidget(), panel.outputs());
        const QImage focused = panel.outputs()->grab().toImage();
        panel.outputs()->clearFocus();
        QVERIFY2(panel.outputs()->grab().toImage() != focused, "the focused Out list looks unfocused");
    }
};

QTEST_MAIN(WindowLookTest)
#include "window_look_test.moc"
