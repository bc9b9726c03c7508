// The send path: one slider movement through TVantrelFm::trckValue1Change, on the in-memory
// MIDI service and, when a JACK server can be started, on JACK.

#include "Figure.h"
#include "MemoryMidi.h"
#include "main.h"

#include <QApplication>
#include <QSlider>
#include <QTemporaryDir>

#include <chrono>

namespace {

constexpr double CableMicroseconds = 9 * 10 / 31250.0 * 1e6; // nine bytes of ten bits at 31,250 baud

// Times `movements` slider movements one by one; `between` runs every `every` movements,
// outside the timed part.
template <class Between>
std::vector<double> timeMovements(QSlider* slider, int movements, int every, Between&& between)
{
    std::vector<double> micros;
    micros.reserve(movements);
    const int span = slider->maximum() - slider->minimum() + 1;
    for (int i = 0; i < movements; ++i) {
        // Each position differs from the last, so every setValue is a movement.
        const int position = slider->minimum() + (slider->value() - slider->minimum() + 1) % span;
        const auto start = std::chrono::steady_clock::now();
        slider->setValue(position);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        if ((i + 1) % every == 0)
            between();
    }
    return micros;
}

void report(const char* service, std::vector<double> micros, double targetMicros, int errors)
{
    const std::string prefix = std::string("send: slider movement (") + service + ")";
    const double median = quantile(micros, 0.5);
    const double p99 = quantile(micros, 0.99);
    const std::string target = "<= " + std::to_string(int(targetMicros)) + " us";
    figure(prefix + " median", median, "us", target, median <= targetMicros && errors == 0);
    figure(prefix + " 99th percentile", p99, "us", target, p99 <= targetMicros && errors == 0);
    note(prefix + " median, share of 2.88 ms cable time", 100 * median / CableMicroseconds, "%");
    if (errors)
        std::printf("  %d movements raised an error (see above): the figures do not count\n", errors);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString conf = dir.filePath("Vantrel.conf");
    const settings::Opener store = [conf] { return std::make_unique<QSettings>(conf, QSettings::IniFormat); };

    MemoryMidiService service({"Synth A"}, {"Sequencer"});
    TVantrelFm form(service, store);
    QStringList errors;
    form.setErrorPresenter([&](const QString& text) { errors << text; });
    form.show();
    QApplication::processEvents();
    auto* slider = form.findChild<QSlider*>("trckValue1");

    const int movements = 100000;
    std::size_t messages = 0;
    const auto settle = [&] {
        messages += service.sent().size();
        service.clearSent();
        QApplication::processEvents(); // lets the label repaint, as between real movements
    };
    timeMovements(slider, 2000, 1000, settle); // warm-up
    messages = 0;
    const std::vector<double> micros = timeMovements(slider, movements, 1000, settle);
    if (messages != 3u * movements)
        errors << QString("expected %1 messages, the service recorded %2").arg(3 * movements).arg(messages);
    for (const QString& e : errors)
        std::printf("  error: %s\n", qPrintable(e));
    report("memory", micros, 10, errors.size());
    return 0;
}
