// SPDX-License-Identifier: GPL-3.0-or-later
// Names that other programs choose for their ports, written as markup, shown everywhere the
// window shows them: they appear as the text they are, and nothing they name is opened, read or
// laid out. Any program may name a port so.

#include "About.h"
#include "FifoWatch.h"
#include "MidiErrors.h"
#include "PanelFixture.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

#include <sys/stat.h>

namespace {

// The labels that would read their text as markup: rich text, or text that looks like it when
// the label decides by itself.
QStringList labelsReadingMarkup()
{
    QStringList found;
    for (QWidget* widget : QApplication::allWidgets()) {
        const auto* label = qobject_cast<QLabel*>(widget);
        if (!label || label->textFormat() == Qt::PlainText)
            continue;
        if (label->textFormat() != Qt::AutoText || Qt::mightBeRichText(label->text()))
            found << label->objectName() + ": " + label->text();
    }
    return found;
}

void showToolTip(QWidget* control)
{
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(control, &help);
}

} // namespace

class HostileNamesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString fifo() const { return dir_.filePath("fifo"); }

private slots:
    void initTestCase() { QCOMPARE(::mkfifo(QFile::encodeName(fifo()).constData(), 0600), 0); }

    void namesShowAsText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("image from a FIFO") << "<img src=" + fifo() + ">";
        QTest::newRow("endless image") << QString("<img src=/dev/zero>");
        QTest::newRow("link to a file") << QString("<a href=\"file:///etc/passwd\">x</a>");
        QTest::newRow("bold") << QString("<b>Synth</b>");
        QTest::newRow("huge font") << QString("<font size=100>Synth</font>");
    }
    void namesShowAsText()
    {
        QFETCH(QString, name);
        const std::string port = name.toStdString();
        const FifoWatch watch(fifo());
        Panel panel({port}, {port});
        TAboutFm* about = nullptr; // the main window's
        panel.create(Panel::Errors::InTheErrorBox).setAboutBox([&about](QWidget* owner) {
            return about = new TAboutFm(owner);
        });
        panel.show();
        const auto closeAll = qScopeGuard([&] { panel.form->close(); });

        // The lists.
        QCOMPARE(panel.outputs()->itemText(0), name);
        QVERIFY(pick(panel.inputs(), 1));
        QCOMPARE(panel.inputs()->currentText(), name);

        // The error box, opened by a Start from the port, with no key pressed: the synth's port
        // has gone away, and the service's own account names it too.
        panel.service.failSending(midi_errors::outputAbsent(port) + " (" + port + ")");
        QVERIFY(panel.service.inject(port, {0xFA}));
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = panel.form->findChild<QMessageBox*>()) && box->isVisible());
        QCOMPARE(box->text(), QString::fromStdString(midi_errors::outputAbsent(port) + " (" + port + ")"));
        box->grab(); // laid out and painted, as on a screen

        // The tooltips, and the About box.
        for (QWidget* control : panel.form->findChildren<QWidget*>())
            if (!control->toolTip().isEmpty())
                showToolTip(control);
        panel.form->findChild<QPushButton*>("Button1")->click();
        QVERIFY(about && about->isVisible());
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->grab();

        QVERIFY2(!watch.opened(), "the FIFO was opened");
        QCOMPARE(labelsReadingMarkup(), QStringList());
    }
};

QTEST_MAIN(HostileNamesTest)
#include "hostile_names_test.moc"
