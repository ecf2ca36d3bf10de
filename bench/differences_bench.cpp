// differences-bench: how long the open confirmation takes, from the file the user chose to the
// drawn window with its table of differences, when every one of the 42 registers differs.
#include "app/OpenParametersForm.h"
#include "files/ParameterFile.h"
#include "files/ParameterFileIo.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The printed ratio is the slowest run over this budget, so a value above 1 means over budget.
constexpr double kBudgetMs = 100.0;

void usage() {
    std::puts("Usage: differences-bench [--runs N]\n"
              "Writes a parameter file whose 42 registers all differ from a sensor's, then N times\n"
              "(default 20) reads it, builds the open confirmation with its table of differences and\n"
              "draws it, as File > Open does once the file is chosen, with the box that keeps the\n"
              "sensor's identity cleared so that all 42 rows show. The window is drawn off screen\n"
              "unless QT_QPA_PLATFORM says otherwise. Prints the median and the slowest time next to\n"
              "the budget of 100 ms; the last line is the ratio of the slowest to the budget.");
}

// Each register is seed + 7 × index + 1. With seed 5000 the file holds 5001, 5008, and so on; with
// seed 1000 the sensor holds 1001, 1008, and so on. Every register then differs by 4000.
klt::FileRegisters Registers(std::int32_t seed) {
    klt::FileRegisters registers{};
    for (std::size_t index = 0; index < registers.size(); ++index)
        registers[index] = seed + static_cast<std::int32_t>(index) * 7 + 1;
    return registers;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            // A non-numeric value gives 0, which the check below refuses.
            runs = std::atoi(argv[++i]);
        } else {
            usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    if (runs < 1) {
        std::fputs("differences-bench: --runs needs a number of at least 1\n", stderr);
        return 2;
    }
    // Off screen only when the variable is unset or empty, so a platform given by the caller is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);

    QTemporaryDir folder;
    // The temporary folder and its file are removed when folder goes out of scope at the end of
    // main.
    const QString path = folder.filePath(QStringLiteral("other sensor.vqm"));
    const klt::ParameterFileBytes built =
        klt::BuildParameterFile("bench", klt::SaveDate{2024, 5, 17}, Registers(5000));
    QFile file(path);
    // Gives up if the file could not be built, opened or written in full.
    if (built.problem != klt::SaveProblem::None || !file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(built.bytes.data()), qint64(built.bytes.size())) !=
            qint64(built.bytes.size())) {
        std::fputs("differences-bench: cannot write the test file\n", stderr);
        return 1;
    }
    file.close();
    const klt::FileRegisters sensor = Registers(1000);

    std::vector<double> times;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        // Each timed run reads the file from disk again, as File > Open does, not only the
        // drawing.
        const auto start = Clock::now();
        const klt::ParameterFileRead read =
            klt::OpenParameterFile(QFileInfo(path).filesystemAbsoluteFilePath());
        TOpenParametersForm form(0);
        form.ShowFile(QString::fromStdString(read.contents.text),
                      QString::fromStdString(klt::FormatSaveDate(read.contents.date)));
        form.ShowDifferences(sensor, read.contents.registers);
        // The box that keeps the sensor's factory number and calibration comes checked, which
        // leaves five rows out; cleared, all 42 registers differ.
        if (auto* keep = form.findChild<QCheckBox*>(QStringLiteral("KeepIdentity")))
            keep->setChecked(false);
        form.show();
        // Drawn as the screen would draw it: layout, table and all.
        const QPixmap drawn = form.grab();
        // Pending events are handled inside the timed span, so their cost is counted.
        QApplication::processEvents();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (drawn.isNull()) {
            std::fputs("differences-bench: the window was not drawn\n", stderr);
            return 1;
        }
        // Read after the time is taken, so it adds nothing to the measurement; the last run's
        // count is the one printed.
        rows = form.findChild<QObject*>(QStringLiteral("Differences"))->property("rowCount").toInt();
        form.hide();
    }
    std::sort(times.begin(), times.end());
    // For an even count this is the upper middle value: with 20 runs it is the 11th fastest, not
    // the mean of the middle two.
    const double median = times[times.size() / 2];
    const double slowest = times.back();
    std::printf("open confirmation with %d rows of differences, %d run(s):\n", rows, runs);
    std::printf("  median %.1f ms (fastest %.1f, slowest %.1f); budget %.0f ms\n", median, times.front(),
                slowest, kBudgetMs);
    std::printf("ratio %.3f\n", slowest / kBudgetMs);
    return 0;
}
