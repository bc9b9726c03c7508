// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page: its first opening against a plain window of the same controls built here (a
// channel field and a list on top, then 27 labels, sliders, fields and buttons in the same seven
// group boxes in two columns), and how often the page repaints when a whole sound (16 channels
// of 27 values) takes the place of the kept sound.

#include "Figure.h"
#include "FullSound.h"
#include "MemoryMidi.h"
#include "SoundModel.h"
#include "SoundPage.h"
#include "main.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <chrono>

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
    page->addLayout(top);
    auto* columns = new QHBoxLayout;
    page->addLayout(columns);
    const std::vector<std::vector<int>> groupSizes{{6, 8}, {5, 3, 2, 1, 2}};
    for (const std::vector<int>& column : groupSizes) {
        auto* groups = new QVBoxLayout;
        for (const int rows : column) {
            auto* box = new QGroupBox("Volume envelope");
            auto* grid = new QGridLayout(box);
            for (int row = 0; row < rows; ++row) {
                grid->addWidget(new QLabel("15 Envelope2 release"), row, 0);
                grid->addWidget(new QSlider(Qt::Horizontal), row, 1);
                grid->addWidget(new QLineEdit("350 ms"), row, 2);
                grid->addWidget(new QToolButton, row, 3);
            }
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
    MemoryMidiService service({"Synth A"}, {});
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
