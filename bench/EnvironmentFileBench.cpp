// env.json of 20 MB: EnvironmentManager::Load against Qt's own JSON reader
// (QJsonDocument, which builds a tree of the whole document) on the same
// file. The files are written to a temporary folder before anything is
// timed. Counter: the peak memory per byte of the file.
//   Load/SHAPE, QJsonDocument/SHAPE, for the shapes
//   environments   pretty-printed environments of three variables
//   one-variable   one environment of one variable a line
//   numbers        one variable whose value is an array of 2.9 million numbers
// Run by bench/run.sh (warm) and bench/bodies.sh (a fresh process per
// repetition: --benchmark_filter=NAME with BENCH_ITERATIONS=1).

#include "EnvironmentManager.h"
#include "ProcessMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype FileSize = 20 * 1000 * 1000;

QByteArray Numbered(int i)
{
    return QByteArray::number(i).rightJustified(7, '0');
}

// About FileSize bytes of env.json of the given shape.
QByteArray EnvJson(const std::string& shape)
{
    QByteArray json = "{\n";
    if (shape == "numbers") {
        json += "  \"data\": {\n    \"ids\": [";
        for (int i = 0; json.size() < FileSize; ++i)
            json += QByteArray::number(100'000 + i % 900'000) + ',';
        json += "0]\n  }\n}\n";
        return json;
    }
    for (int i = 0; json.size() < FileSize; ++i) {
        if (i > 0)
            json += ",\n";
        if (shape == "one-variable")
            json += "  \"env-" + Numbered(i) + "\": {\"host\": \"api-" + Numbered(i) + ".example.com\"}";
        else
            json += "  \"env-" + Numbered(i) + "\": {\n    \"baseUrl\": \"https://api-" + Numbered(i)
                + ".example.com/v1\",\n    \"token\": \"0123456789abcdef0123456789abcdef\",\n    \"timeout\": 30\n  }";
    }
    json += "\n}\n";
    return json;
}

// Times load on the file of the given shape; freeing what it loaded is not
// timed.
template <typename Loaded>
void Measure(benchmark::State& state, const std::string& shape, Loaded (*load)(const QString& folder), qsizetype (*count)(const Loaded&))
{
    QTemporaryDir folder;
    const QByteArray json = EnvJson(shape);
    QFile file(QDir(folder.path()).filePath(u"env.json"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size()) {
        state.SkipWithError("cannot write env.json");
        return;
    }
    file.close();
    qint64 peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::StatusKb("VmRSS:");
        std::optional<Loaded> loaded;
        state.ResumeTiming();
        loaded.emplace(load(folder.path()));
        state.PauseTiming();
        peakKb = std::max(peakKb, ProcessMemory::StatusKb("VmHWM:") - before);
        if (count(*loaded) == 0)
            state.SkipWithError("nothing loaded");
        loaded.reset();
        state.ResumeTiming();
    }
    state.counters["peak_per_file_byte"] = peakKb * 1024.0 / double(json.size());
    state.counters["file_mb"] = json.size() / 1e6;
}

EnvironmentManager LoadWithManager(const QString& folder)
{
    EnvironmentManager manager;
    manager.Load(folder);
    return manager;
}

qsizetype Environments(const EnvironmentManager& manager)
{
    return manager.Environments.Size();
}

QJsonDocument LoadWithQJsonDocument(const QString& folder)
{
    QFile file(QDir(folder).filePath(u"env.json"_s));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

qsizetype Members(const QJsonDocument& document)
{
    return document.object().size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = qEnvironmentVariableIntValue("BENCH_ITERATIONS");
    for (const std::string shape : {"environments", "one-variable", "numbers"}) {
        benchmark::RegisterBenchmark(("Load/" + shape).c_str(), Measure<EnvironmentManager>, shape, LoadWithManager, Environments)
            ->Iterations(iterations > 0 ? iterations : 3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("QJsonDocument/" + shape).c_str(), Measure<QJsonDocument>, shape, LoadWithQJsonDocument, Members)
            ->Iterations(iterations > 0 ? iterations : 3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
