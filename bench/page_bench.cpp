// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page: its first opening against a plain window of the same controls built here (a
// channel field, a list and a button on top, the test note's row, then 27 labels, sliders, fields
// and buttons in the same seven group boxes in two columns, three of them with a chart of the
// pictures' size and kind), and how often the page repaints when a whole sound (16 channels of
// 27 values) takes the place of the kept sound.

#include "Figure.h"
#include "FullSound.h"
#include "MemoryMidi.h"
#include "SoundModel.h"
#include "SoundPage.h"
#include "main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Until the windows shown have been laid out and painted.
void settle()
{
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
}

// A framed grid, a curve of as many points as the filter's response and a few labels: what a
// picture of the page paints, without working out a shape.
class Chart final : public QWidget {
public:
    QSize sizeHint() const override { return {320, 8 * fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF plot = QRectF(rect()).adjusted(50, 6, -10, -20);
        painter.fillRect(plot, palette().base());
        painter.setPen(palette().mid().color());
        painter.drawRect(plot);
        for (int line = 1; line < 5; ++line)
            painter.drawLine(QPointF(plot.left() + plot.width() * line / 5, plot.top()),
                             QPointF(plot.left() + plot.width() * line / 5, plot.bottom()));
        QPolygonF curve;
        for (int point = 0; point < 200; ++point)
            curve << QPointF(plot.left() + plot.width() * point / 199,
                             plot.top() + plot.height() * (0.5 + 0.4 * std::sin(point / 20.0)));
        painter.setPen(QPen(palette().highlight().color(), 2));
        painter.drawPolyline(curve);
        painter.setPen(palette().windowText().color());
        for (int label = 0; label < 6; ++label)
            painter.drawText(QPointF(plot.left() + plot.width() * label / 5, height() - 4), "1.00 kHz");
    }
};

double plainWindowMs()
{
    const Clock::time_point start = Clock::now();
    QWidget window;
    auto* page = new QVBoxLayout(&window);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Channel"));
    top->addWidget(new QSpinBox);
    top->addWidget(new QLabel("Receiver"));
    auto* list = new QComboBox;
    list->addItems({"Sound card", "FluidSynth", "SpessaSynth", "Raw values"});
    top->addWidget(list);
    top->addWidget(new QPushButton("Compare"));
    page->addLayout(top);
    auto* note = new QHBoxLayout;
    for (const char* field : {"Key", "Velocity", "Length"}) {
        note->addWidget(new QLabel(field));
        note->addWidget(new QSpinBox);
    }
    note->addWidget(new QPushButton("Play"));
    note->addWidget(new QPushButton("Hold"));
    note->addWidget(new QCheckBox("Play on change"));
    note->addWidget(new QPushButton("Silence channel"));
    page->addLayout(note);
    auto* columns = new QHBoxLayout;
    page->addLayout(columns);
    // Each group's rows, and whether a picture is under them.
    const std::vector<std::vector<std::pair<int, bool>>> groupSizes{{{6, true}, {8, true}},
                                                                    {{5, false}, {3, false}, {2, true}, {1, false}, {2, false}}};
    for (const auto& column : groupSizes) {
        auto* groups = new QVBoxLayout;
        for (const auto& [rows, pictured] : column) {
            auto* box = new QGroupBox("Volume envelope");
            auto* grid = new QGridLayout(box);
            for (int row = 0; row < rows; ++row) {
                grid->addWidget(new QLabel("15 Envelope2 release"), row, 0);
                grid->addWidget(new QSlider(Qt::Horizontal), row, 1);
                grid->addWidget(new QLineEdit("350 ms"), row, 2);
                grid->addWidget(new QToolButton, row, 3);
            }
            if (pictured)
                grid->addWidget(new Chart, rows, 0, 1, 4);
            groups->addWidget(box);
        }
        columns->addLayout(groups);
    }
    page->addWidget(new QLabel);
    window.show();
    settle();
    return millisecondsSince(start);
}

// Counts the passes in which a window paints: each is one update request to it.
class Repaints final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::UpdateRequest;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MemoryMidiService service({"FLUID Synth (1):Synth input port (1:0)"}, {}); // drawn in its units
    constexpr int Rounds = 30;
    std::vector<double> pageMs, plainMs;
    int repaints = -1;
    for (int round = 0; round < Rounds; ++round) {
        plainMs.push_back(plainWindowMs());

        QTemporaryDir dir;
        const QString conf = dir.filePath("Vantrel.conf");
        TVantrelFm form(service, [conf] { return std::make_unique<QSettings>(conf, QSettings::IniFormat); });
        form.setErrorPresenter([](const QString&) {});
        form.show();
        settle();
        const Clock::time_point start = Clock::now();
        form.openSoundPage();
        settle();
        pageMs.push_back(millisecondsSince(start));

        if (round == 0) {
            Repaints passes;
            form.soundPage()->installEventFilter(&passes);
            form.model().replace(fullSound());
            settle();
            repaints = passes.count;
        }
    }
    const double page = quantile(pageMs, 0.5);
    const double plain = quantile(plainMs, 0.5);
    note("page: first opening, median of 30", page, "ms");
    note("page: a window of the same controls, median of 30", plain, "ms");
    figure("page: first opening / the same controls", page / plain, "x", "<= 1.2 x", page / plain <= 1.2);
    figure("page: repaints when a whole sound (432 values) is put in place", repaints, "", "<= 1", repaints <= 1);
    return 0;
}
