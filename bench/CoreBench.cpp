#include "AlarmEntry.h"
#include "AlarmFile.h"
#include "AlarmIndex.h"
#include "AlarmSchedule.h"
#include "StringListRows.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A day's worth of varied entries, each at a second of its own.
QStringList Entries(int count)
{
    QStringList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int second = (i * 7919) % 86400;
        entries.append(
            ComposeEntry(QStringLiteral("%1").arg(second / 3600, 2, 10, QLatin1Char('0')),
                         QStringLiteral("%1").arg(second / 60 % 60, 2, 10, QLatin1Char('0')),
                         QStringLiteral("%1").arg(second % 60, 2, 10, QLatin1Char('0')),
                         QStringLiteral("提醒 %1 = 开会").arg(i)));
    }
    return entries;
}

// Entries of every form in turn, spread over the day: daily, on weekdays,
// dated, paused. The same mix measure.sh writes for its scale runs.
QStringList MixedEntries(int count)
{
    QStringList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int second = (i * 7919) % 86400;
        const QString time = QStringLiteral("%1:%2:%3")
                                 .arg(second / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(second % 60, 2, 10, QLatin1Char('0'));
        const QString text = QStringLiteral("提醒%1").arg(i);
        switch (i % 4) {
        case 0:
            entries.append(time + u'=' + text);
            break;
        case 1:
            entries.append(time + QStringLiteral("/12345=") + text);
            break;
        case 2:
            entries.append(time + QStringLiteral("/2027-01-05=") + text);
            break;
        default:
            entries.append(u'#' + time + u'=' + text);
            break;
        }
    }
    return entries;
}

// The schedule's tick, a second on each time, over a large list of every
// form: the next ring is found once and looked for again only after it had
// its turn, so a tick stays in microseconds whatever the list's length.
void BM_ScheduleTick(benchmark::State& state)
{
    StringListRows rows;
    rows.entries = MixedEntries(static_cast<int>(state.range(0)));
    AlarmSchedule schedule(rows);
    ReloadSchedule(schedule, rows);
    QDateTime wall(QDate(2027, 1, 4), QTime(7, 0, 0, 20));
    qint64 monotonicMs = 1'000'000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(schedule.Tick({wall, monotonicMs}));
        wall = wall.addSecs(1);
        monotonicMs += 1000;
    }
}
BENCHMARK(BM_ScheduleTick)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// A whole list read into the index, as at start and when the file changed on disk.
void BM_ScheduleReloaded(benchmark::State& state)
{
    StringListRows rows;
    rows.entries = MixedEntries(static_cast<int>(state.range(0)));
    AlarmSchedule schedule(rows);
    for (auto _ : state) {
        ReloadSchedule(schedule, rows);
        benchmark::DoNotOptimize(schedule.Index().Count());
    }
}
BENCHMARK(BM_ScheduleReloaded)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The rows ringing at one second, as the schedule asks its index when a tick
// does not find the next ring already known.
void BM_RingingAtOneSecond(benchmark::State& state)
{
    AlarmIndex index;
    index.Assign(Entries(static_cast<int>(state.range(0))));
    const QDate day(2020, 2, 3);
    const int second = 5 * 7919; // the sixth entry's
    for (auto _ : state)
        benchmark::DoNotOptimize(index.RingingAt(day, second));
}
BENCHMARK(BM_RingingAtOneSecond)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The file lives beside the benchmark binary, so save measures the build
// folder's own file system, fsync included.
QString BenchFilePath()
{
    static QTemporaryDir dir(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/bench-XXXXXX"));
    return dir.filePath(QStringLiteral("time.dat"));
}

void BM_Save(benchmark::State& state, const QByteArray& ansi)
{
    const QStringList entries = Entries(static_cast<int>(state.range(0)));
    const AlarmFile file(ansi);
    for (auto _ : state)
        file.Save(BenchFilePath(), entries, WriteBack{});
}
// Qt's own UTF-8 encoder; GB18030 goes through ICU and is read back to check.
BENCHMARK_CAPTURE(BM_Save, utf8, QByteArrayLiteral("UTF-8"))
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Save, gb18030, QByteArrayLiteral("GB18030"))
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Load(benchmark::State& state, const QByteArray& ansi)
{
    AlarmFile(ansi).Save(BenchFilePath(), Entries(static_cast<int>(state.range(0))), WriteBack{});
    AlarmFile file(QByteArrayLiteral("UTF-8"));
    for (auto _ : state)
        benchmark::DoNotOptimize(file.Load(BenchFilePath()));
}
// UTF-8 is found at once; GBK from Windows is tried as UTF-8 first.
BENCHMARK_CAPTURE(BM_Load, utf8, QByteArrayLiteral("UTF-8"))
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Load, gb18030, QByteArrayLiteral("GB18030"))
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
