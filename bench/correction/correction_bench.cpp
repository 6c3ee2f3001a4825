// correction_bench: what a dictation waits for after the recogniser, on a 0.5B-sized Q8_0 model
// whose greedy output is a known 20-word text. The prompt is built from a fresh install's
// settings. Prints, idle and then with one busy thread per core (started here, once in a session
// of their own as a build in a terminal, once in the bench's own session):
//   - the full-prompt call (nothing kept from the previous prompt),
//   - the call that decodes only what follows the kept prefix, and their ratio (target <= 0.55);
//   - under load, the kept call with the threads chosen for the load and with today's fixed count
//     (target: chosen threads under load <= 3x the kept call idle);
//   - with 2 000 more threads on the machine, what reading its load costs a decode beside one
//     correction of the 20-word dictation (target <= 2 %), and the walk of every thread that the
//     reading keeps off the decode's path.
// With --memory, only the process's resident memory (VmRSS) before and after a hundred corrections
// with the prefix kept, and the same without keeping it, each in a process of its own: the kept
// prefix is meant to add nothing beyond the context's own KV cache.
#include "benchtiming.h"
#include "core/fake/fakescheduler.h"
#include "core/log.h"
#include "correction/correctionbackendfactory.h"
#include "correction/correctionmodelstorage.h"
#include "correction/cpucontention.h"
#include "correction/llamacorrectionbackend.h"
#include "correction/llamaworker.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <vector>

using namespace parlendo;

namespace {

const QString kModelId = QStringLiteral("bench-0.5b");
const QString kAnswer = QStringLiteral("The quick brown fox jumps over one lazy dog while seven small birds sing "
                                       "their morning songs above green fields near an old river bank today.");
constexpr int kRuns = 3;

struct NoIndicators final : RecordingIndicators {
    void hideAll() override {}
};
struct NoUsageSync final : UsageCountsSync {
    void push(const QMap<QString, qint64> &) override {}
};

CorrectionRequest dictation(const QString &text, const QString &language)
{
    CorrectionRequest request;
    request.text = text;
    request.languageCode = language;
    return request;
}

// Two dictations of about 20 words that differ from their first word on.
const QString kFirst = QStringLiteral("the quick brown fox jumps over the lazy dog while seven small birds sing their "
                                      "morning songs above green fields");
const QString kSecond = QStringLiteral("a quick brown fox jumped over one lazy dog and seven small birds sang their "
                                       "morning songs over the green fields");

struct Call {
    double seconds = 0;
    int kept = 0;
    QString text;
};

Call timed(LlamaWorker &worker, const PromptText &prompt)
{
    LlamaGeneration generation;
    generation.prompt = prompt;
    generation.cancel = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer timer;
    timer.start();
    const Result<QString> result = worker.generate(generation);
    Call call;
    call.seconds = timer.nsecsElapsed() / 1e9;
    call.kept = worker.lastKeptTokens();
    call.text = result.ok() ? result.value() : result.error().logText();
    return call;
}

// The best of kRuns: a full-prompt call (the kept state first given a prompt that shares nothing
// but the begin token) or a call whose prompt differs from the previous one only in the dictation.
Call best(LlamaWorker &worker, const PromptSettings &settings, const QString &language, bool keep)
{
    Call best{1e9, 0, {}};
    for (int run = 0; run < kRuns; ++run) {
        const PromptText first =
            LlamaCorrectionBackend::correctionPrompt(kModelId, dictation(kFirst, language), settings);
        const PromptText second =
            LlamaCorrectionBackend::correctionPrompt(kModelId, dictation(kSecond, language), settings);
        static_cast<void>(worker.prime(keep ? first : PromptText::fixed(QStringLiteral("\n"))));
        const Call call = timed(worker, second);
        if (call.seconds < best.seconds)
            best = call;
    }
    return best;
}

constexpr int kMemoryCorrections = 100;

// The process's resident memory (VmRSS of /proc/self/status) in MiB; -1 where it cannot be read.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong() / 1024.0;
    }
    return -1;
}

// The resident memory before and after kMemoryCorrections corrections of the two dictations in
// turn: with the prompt's prefix kept from one to the next, or with the kept state replaced first
// so that each decodes its whole prompt. One correction before the first figure puts the
// buffers of a generation in place.
void measureMemory(LlamaWorker &worker, const PromptSettings &settings, bool keep)
{
    const PromptText prompts[] = {
        LlamaCorrectionBackend::correctionPrompt(kModelId, dictation(kFirst, QStringLiteral("en")), settings),
        LlamaCorrectionBackend::correctionPrompt(kModelId, dictation(kSecond, QStringLiteral("en")), settings),
    };
    const auto correct = [&](const PromptText &prompt) {
        if (!keep)
            static_cast<void>(worker.prime(PromptText::fixed(QStringLiteral("\n"))));
        const Call call = timed(worker, prompt);
        if (call.text != kAnswer)
            std::printf("  unexpected output: '%s'\n", qPrintable(call.text));
        return call;
    };
    correct(prompts[1]);
    const double before = residentMiB();
    qint64 keptTokens = 0;
    QElapsedTimer timer;
    timer.start();
    for (int run = 0; run < kMemoryCorrections; ++run)
        keptTokens += correct(prompts[run % 2]).kept;
    const double after = residentMiB();
    std::printf("%s: VmRSS %.1f MiB before %d corrections, %.1f MiB after: %+.1f MiB (%.1f prompt tokens kept "
                "a correction, %.1f s)\n",
                keep ? "prefix kept  " : "nothing kept", before, kMemoryCorrections, after, after - before,
                double(keptTokens) / kMemoryCorrections, timer.nsecsElapsed() / 1e9);
}

void *spin(void *)
{
    for (;;)
        std::atomic_signal_fence(std::memory_order_seq_cst);
}

// One spinning thread per core, as a build does: either processes in this bench's session, or
// threads of one process in a session of its own, as a build started in a terminal is. Where the
// kernel groups by session (autogroup), the second kind takes only its session's share.
class BusyCores {
public:
    enum class Session { shared, own };

    BusyCores(int count, Session session)
    {
        if (session == Session::shared) {
            for (int i = 0; i < count; ++i)
                start([] { spin(nullptr); });
        } else {
            start([count] {
                setsid();
                for (int i = 1; i < count; ++i) {
                    pthread_t thread;
                    pthread_create(&thread, nullptr, spin, nullptr);
                }
                spin(nullptr);
            });
        }
        QThread::msleep(500);  // let the scheduler see them
    }
    ~BusyCores()
    {
        for (const pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    template <typename Body>
    void start(Body body)
    {
        const pid_t pid = fork();
        if (pid == 0)
            body();
        if (pid > 0)
            m_pids.push_back(pid);
    }

    std::vector<pid_t> m_pids;
};

constexpr int kManyThreads = 2000;

// Threads that only sleep, in a process of their own, as a desktop with a browser open runs them:
// every one is a task under /proc that a walk of the machine reads.
class SleepingThreads {
public:
    explicit SleepingThreads(int count)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            pthread_attr_t attributes;
            pthread_attr_init(&attributes);
            pthread_attr_setstacksize(&attributes, 64 * 1024);
            for (int i = 1; i < count; ++i) {
                pthread_t thread;
                pthread_create(
                    &thread, &attributes,
                    [](void *) -> void * {
                        for (;;)
                            pause();
                    },
                    nullptr);
            }
            const char started = 1;
            static_cast<void>(write(ready[1], &started, 1));
            for (;;)
                pause();
        }
        close(ready[1]);
        char started = 0;
        static_cast<void>(read(ready[0], &started, 1));
        close(ready[0]);
    }
    ~SleepingThreads()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
};

// The median time of one call of `read`, in milliseconds, over `calls` calls.
template <typename Read>
double readingMilliseconds(Read read, int calls)
{
    std::vector<double> times;
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer timer;
        timer.start();
        read();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return bench::median(times);
}

}  // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    setPrintSink([](const QString &) {});

    // --model <file>: a model this bench wrote before (kept with --keep-model), so that runs with
    // other settings of the environment skip writing it. --kept-only: the kept call idle and with
    // every core busy, nothing else. --memory: the resident memory with and without the kept
    // prefix, each measured by this bench run again with --memory-run kept|full.
    const QStringList arguments = app.arguments();
    const QString reused = arguments.value(arguments.indexOf(QStringLiteral("--model")) + 1);
    const bool keptOnly = arguments.contains(QStringLiteral("--kept-only"));
    const qsizetype memoryRun = arguments.indexOf(QStringLiteral("--memory-run"));
    if (arguments.contains(QStringLiteral("--model"))) {
        QFile::link(QFileInfo(reused).absoluteFilePath(), ggufModelPath(kModelId));
    } else {
        std::printf("writing the 0.5b Q8_0 model...\n");
        QProcess generator;
        generator.start(QStringLiteral(PARLENDO_GEN_TINY_LLAMA),
                        {ggufModelPath(kModelId), QStringLiteral("--fixed-text"), kAnswer, QStringLiteral("--size"),
                         QStringLiteral("0.5b"), QStringLiteral("--q8_0")});
        if (!generator.waitForFinished(10 * 60 * 1000) || generator.exitCode() != 0) {
            std::fprintf(stderr, "generator failed: %s\n", generator.readAllStandardError().constData());
            return 1;
        }
        if (const qsizetype at = arguments.indexOf(QStringLiteral("--keep-model")); at > 0)
            QFile::copy(ggufModelPath(kModelId), arguments.value(at + 1));
    }

    if (arguments.contains(QStringLiteral("--memory"))) {
        for (const char *mode : {"kept", "full"}) {
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedChannels);
            run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--model"), ggufModelPath(kModelId),
                                                                QStringLiteral("--memory-run"), QLatin1String(mode)});
            if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
                return 1;
        }
        return 0;
    }

    // A fresh install: nothing stored.
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoIndicators indicators;
    NoUsageSync sync;
    const ASRSettings settings(defaults, loginItem, indicators, sync);
    const PromptSettings prompt = promptSettings(settings);

    LlamaWorker worker;
    if (Result<void> loaded = worker.load(ggufModelPath(kModelId)); !loaded) {
        std::fprintf(stderr, "the model did not load: %s\n", qPrintable(loaded.error().logText()));
        return 1;
    }
    timed(worker, PromptText::fixed(QStringLiteral("warm the caches")));
    if (memoryRun > 0) {
        measureMemory(worker, prompt, arguments.value(memoryRun + 1) == QStringLiteral("kept"));
        return 0;
    }

    const int processors = QThread::idealThreadCount();
    const int today = processors >= 8 ? processors / 2 : 4;
    std::printf("%d processors; load average before: %s; GOMP_SPINCOUNT=%s OMP_WAIT_POLICY=%s\n", processors,
                qPrintable(bench::loadAverage()), qgetenv("GOMP_SPINCOUNT").constData(),
                qgetenv("OMP_WAIT_POLICY").constData());
    {
        const SleepingThreads many(kManyThreads);
        const double reading = readingMilliseconds(
            [&] { static_cast<void>(CpuContentionGauge::machine().reading(processors, today)); }, 100);
        const double walk = readingMilliseconds([] { static_cast<void>(readCpuContention()); }, 10);
        const double correction = best(worker, prompt, QStringLiteral("en"), true).seconds;
        std::printf("with %d more threads sleeping (load %s):\n", kManyThreads, qPrintable(bench::loadAverage()));
        std::printf("  reading the machine's load before a decode: %.3f ms, %.2f %% of one correction of a 20-word "
                    "dictation (%.3f s, prefix kept; target <= 2 %%)\n",
                    reading, 100 * reading / 1e3 / correction, correction);
        std::printf("  walking every thread for the grouped reading, off the decode's path: %.2f ms\n", walk);
    }
    // The threads chosen for the load, then today's fixed count.
    const auto measure = [&](const QString &language, const QString &label) {
        std::pair<Call, Call> chosen, fixed;
        chosen.first = best(worker, prompt, language, false);
        const int chosenThreads = worker.lastThreads();
        chosen.second = best(worker, prompt, language, true);
        worker.setFixedThreads(today);
        fixed.first = best(worker, prompt, language, false);
        fixed.second = best(worker, prompt, language, true);
        worker.setFixedThreads(std::nullopt);
        std::printf("[%s, %s, load %s]\n", qPrintable(language), qPrintable(label), qPrintable(bench::loadAverage()));
        std::printf("  %d chosen threads: full prompt %.3f s, prefix kept (%d tokens) %.3f s: ratio %.2f (target <= "
                    "0.55)\n",
                    chosenThreads, chosen.first.seconds, chosen.second.kept, chosen.second.seconds,
                    chosen.second.seconds / chosen.first.seconds);
        std::printf("  %d fixed threads:  full prompt %.3f s, prefix kept %.3f s: ratio %.2f\n", today,
                    fixed.first.seconds, fixed.second.seconds, fixed.second.seconds / fixed.first.seconds);
        for (const Call &call : {chosen.first, chosen.second, fixed.first, fixed.second}) {
            if (call.text != kAnswer)
                std::printf("  unexpected output: '%s'\n", qPrintable(call.text));
        }
        return chosen.second.seconds;
    };
    const auto byThreadCount = [&] {
        std::printf("  prefix kept by thread count:");
        for (int threads = 1; threads <= today; ++threads) {
            worker.setFixedThreads(threads);
            std::printf(" %d: %.3f s", threads, best(worker, prompt, QStringLiteral("en"), true).seconds);
            std::fflush(stdout);
        }
        worker.setFixedThreads(std::nullopt);
        std::printf("\n");
    };
    const struct {
        BusyCores::Session session;
        const char *what;
    } loads[] = {
        {BusyCores::Session::own, "busy threads in a session of their own (a build in a terminal)"},
        {BusyCores::Session::shared, "busy processes in this session"},
    };
    if (keptOnly) {
        const auto kept = [&] {
            const double chosen = best(worker, prompt, QStringLiteral("en"), true).seconds;
            const int chosenThreads = worker.lastThreads();
            worker.setFixedThreads(today);
            const double fixed = best(worker, prompt, QStringLiteral("en"), true).seconds;
            worker.setFixedThreads(std::nullopt);
            std::printf("  prefix kept: %d chosen threads %.3f s, %d fixed threads %.3f s (load %s)\n", chosenThreads,
                        chosen, today, fixed, qPrintable(bench::loadAverage()));
            return std::pair(chosen, fixed);
        };
        std::printf("[as found]\n");
        const auto idle = kept();
        for (const auto &load : loads) {
            const BusyCores busy(processors, load.session);
            std::printf("[%d %s]\n", processors, load.what);
            const auto loaded = kept();
            std::printf("under load / as found: chosen %.2fx, fixed %.2fx (target <= 3)\n", loaded.first / idle.first,
                        loaded.second / idle.second);
        }
        return 0;
    }
    const double keptIdle = measure(QStringLiteral("en"), QStringLiteral("as found"));
    byThreadCount();
    measure(QStringLiteral("zh"), QStringLiteral("as found"));
    for (const auto &load : loads) {
        const BusyCores busy(processors, load.session);
        const double keptBusy =
            measure(QStringLiteral("en"), QStringLiteral("%1 %2").arg(processors).arg(QLatin1String(load.what)));
        std::printf("prefix kept with every core busy: %.2fx the time as found (target <= 3)\n", keptBusy / keptIdle);
        byThreadCount();
    }
    return 0;
}
