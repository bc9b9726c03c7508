// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a screen reader sees it, through Qt's accessibility interfaces: every control
// named after the text beside it, the slider's value the one the value label shows.

#include "PanelFixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QTextDocument>

namespace {

QAccessibleInterface* accessibleOf(TVantrelFm& form, const QString& objectName)
{
    QObject* control = form.findChild<QWidget*>(objectName);
    return control ? QAccessible::queryAccessibleInterface(control) : nullptr;
}

// What a screen reader announces a control by: the label that labels it, else its own name.
// (On Linux Qt names a combo box by its current item and leaves its label to this relation.)
QString announcedName(QAccessibleInterface* control)
{
    for (const auto& [other, relation] : control->relations(QAccessible::Label))
        if (other->role() == QAccessible::StaticText)
            return other->text(QAccessible::Name);
    return control->text(QAccessible::Name);
}

// Every leaf of the tree under `node` by object name, with the name it is announced by; the
// containers (the window, the group box) are walked through.
void collectLeaves(QAccessibleInterface* node, QMap<QString, QString>& leaves)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child->role() == QAccessible::Grouping)
            collectLeaves(child, leaves);
        else
            leaves.insert(child->object()->objectName(), announcedName(child));
    }
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    // Walked as a screen reader walks it, the window shows every control with the text beside
    // it as its name; the buttons keep their texts.
    void theTreeNamesEveryControl()
    {
        Panel panel;
        TVantrelFm& form = panel.show();
        QMap<QString, QString> leaves;
        collectLeaves(QAccessible::queryAccessibleInterface(&form), leaves);
        const QMap<QString, QString> expected{
            {"Label4", "In"},          {"comboMidiInput", "In"},
            {"Label1", "Out"},         {"comboMidiOutput", "Out"},
            {"btnInitNRPN", "Init NRPN"}, {"Button1", "About..."},
            {"Label2", "Controller"},  {"comboControler1", "Controller"},
            {"Label3", "Channel"},     {"spinChannel1", "Channel"},
            {"trckValue1", "Value"},   {"lblVal1", "-"},
            {"btnSound1", "Kept sound"},
        };
        QCOMPARE(leaves, expected);
    }

    void controlsSayWhatTheyAre_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<bool>("tooltip");
        QTest::newRow("In") << "comboMidiInput" << QAccessible::ComboBox << true;
        QTest::newRow("Out") << "comboMidiOutput" << QAccessible::ComboBox << true;
        QTest::newRow("Controller") << "comboControler1" << QAccessible::ComboBox << true;
        QTest::newRow("Channel") << "spinChannel1" << QAccessible::SpinBox << true;
        QTest::newRow("Value") << "trckValue1" << QAccessible::Slider << true;
        QTest::newRow("Init NRPN") << "btnInitNRPN" << QAccessible::Button << false;
        QTest::newRow("About...") << "Button1" << QAccessible::Button << false;
        QTest::newRow("Kept sound") << "btnSound1" << QAccessible::ButtonMenu << true;
    }
    void controlsSayWhatTheyAre()
    {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(bool, tooltip);
        Panel panel;
        TVantrelFm& form = panel.show();
        QAccessibleInterface* accessible = accessibleOf(form, control);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), role);
        // Qt offers the tooltip as the description when there is no other; it is read as it is.
        const QString description = accessible->text(QAccessible::Description);
        QCOMPARE(!description.isEmpty(), tooltip);
        QVERIFY2(!Qt::mightBeRichText(description), qPrintable(description));
    }

    void sliderValueIsTheShownValue_data()
    {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::newRow("filter, a step down from the top") << 21 << int(Qt::Key_Down) << 126 << 0 << 127;
        QTest::newRow("pitch, a step up from the middle") << 16 << int(Qt::Key_Up) << 0 << -8192 << 8191;
        QTest::newRow("reverb, a page down from the top") << 26 << int(Qt::Key_PageDown) << 253 << 0 << 255;
    }
    void sliderValueIsTheShownValue()
    {
        QFETCH(int, parameter);
        QFETCH(int, key);
        QFETCH(int, shown);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        Panel panel;
        TVantrelFm& form = panel.show();
        if (parameter != panel.parameters()->currentIndex())
            QVERIFY(pick(panel.parameters(), parameter));
        QAccessibleInterface* accessible = accessibleOf(form, "trckValue1");
        QAccessibleValueInterface* value = accessible->valueInterface();
        QVERIFY(value);
        QCOMPARE(accessible->text(QAccessible::Value), QString("-"));

        QTest::keyClick(panel.slider(), Qt::Key(key));
        QCOMPARE(panel.valueLabel(), QString::number(shown));
        QCOMPARE(accessible->text(QAccessible::Value), panel.valueLabel());
        QCOMPARE(value->currentValue().toInt(), shown);
        QCOMPARE(value->minimumValue().toInt(), minimum);
        QCOMPARE(value->maximumValue().toInt(), maximum);
    }

    // A screen reader that sets the value moves the thumb there: the value is sent and shown.
    void settingTheValueSendsIt()
    {
        Panel panel;
        TVantrelFm& form = panel.show();
        QAccessibleValueInterface* value = accessibleOf(form, "trckValue1")->valueInterface();
        value->setCurrentValue(100);
        QCOMPARE(panel.valueLabel(), QString("100"));
        QCOMPARE(panel.service.sentBytes(),
                 (std::vector<Bytes>{{0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x64}}));
        QCOMPARE(value->currentValue().toInt(), 100);
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
