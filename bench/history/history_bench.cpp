// The history with 1 000, 10 000 and 100 000 generated entries in a real SQLite store, the live
// list, the page's searched view and HistoryPage.qml in a window: the GUI thread's CPU time
// (CLOCK_THREAD_CPUTIME_ID) of each step, as a ratio against the bare store operation measured in
// the same process, and the resident memory with the page open. Each size runs in a process of its
// own (the parent starts `bench_history --size N` and compares the sizes).
//
//   load      building the list model ÷ reading every entry from the store
//   open      the page until its first frame ÷ the same page over a store of 10 entries
//   search    "fox" until the frame with its result ÷ a bare case-insensitive scan of the stored texts
//             (the search itself runs on a worker: its wall time until the result is printed too)
//   clear     emptying the search until the next frame
//   scroll    one viewport down until the next frame (÷ the same step at 1 000 entries)
//   dictation one entry saved with the page open, the models following it ÷ a bare insert into the
//             same file through a store nobody listens to, each timed right after a frame of the page
//             (with the page's next frame, and against bare inserts back to back: printed too)
//   import    1 000 entries saved at once with the page open ÷ the same bare insert
//   rss       resident memory with the page open (÷ the figure at 10 000 entries)
//
// Targets at 100 000 entries: open <= 2, search <= 2, dictation <= 10, scroll <= 2x its figure at
// 1 000, rss <= 2x its figure at 10 000.
//
// Runs offscreen with Qt Quick's software renderer, which draws on the GUI thread, so each frame's
// whole cost is counted: ./bench_history
#include "app/qmlservices.h"
#include "benchtiming.h"
#include "guithreadtiming.h"
#include "core/fake/fakescheduler.h"
#include "dashboard/fake/fakesavefilechooser.h"
#include "dashboard/historyfiltermodel.h"
#include "dashboard/historylistmodel.h"
#include "dashboard/historyview.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/historystore.h"
#include "settings/localizer.h"
#include "settings/recordingindicators.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

// A static library's QML types are linked only when referenced.
void qml_register_types_ParlendoAi_Dashboard();

using namespace parlendo;
using bench::nextFrame;
using bench::threadCpuSeconds;

namespace {

constexpr int kSizes[] = {1000, 10000, 100000};
constexpr int kPerDay = 30;
constexpr int kImport = 1000;

// The median GUI-thread CPU time of `runs` runs of `work`, in milliseconds.
template <typename Work>
double cpuMs(int runs, Work work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double start = threadCpuSeconds();
        work();
        times.push_back((threadCpuSeconds() - start) * 1000);
    }
    return bench::median(times);
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

QString generatedText(QRandomGenerator &random)
{
    static const char *const words[] = {
        "the",      "quick", "brown",  "jumps",    "over",   "lazy",     "dog",     "meeting", "tomorrow",
        "please",   "send",  "report", "budget",   "review", "schedule", "call",    "email",   "project",
        "deadline", "idea",  "write",  "remember", "buy",    "milk",     "bread",   "office",  "weekend",
        "summary",  "draft", "notes",  "question", "answer", "customer", "release", "update",  "fixes",
    };
    QString text;
    const int count = 8 + random.bounded(18);
    for (int i = 0; i < count; ++i) {
        if (i)
            text += QLatin1Char(' ');
        // About one text in twenty holds the searched word.
        text += random.bounded(400) == 0 ? QStringLiteral("fox") : QString::fromLatin1(words[random.bounded(36)]);
    }
    return text;
}

QList<HistoryEntry> generatedEntries(int count, const QDateTime &newest, QRandomGenerator &random, int spacingSecs)
{
    QList<HistoryEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append(HistoryEntry::make(generatedText(random), newest.addSecs(-qint64(i) * spacingSecs)));
    return entries;
}

// The app's services the page binds to, one window and one engine for every store.
struct Shell {
    Shell()
    {
        volatile auto registration = &qml_register_types_ParlendoAi_Dashboard;
        Q_UNUSED(registration);
        provideToQml(engine, {&settings, &localizer, &theme});
        window.resize(720, 900);
        window.show();
        component.loadUrl(QUrl(QStringLiteral("qrc:/ParlendoAi/Dashboard/HistoryPage.qml")));
        if (!component.isReady()) {
            std::fprintf(stderr, "bench: the page does not load: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
    }
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    ThemeColors theme{settings};
    Localizer localizer{AppSupportedLocale::en};
    QQmlEngine engine;
    QQuickWindow window;
    QQmlComponent component{&engine};
};

// A store of `count` generated entries, 30 a day back from now, and the app's models over it.
struct History {
    History(Shell &shell, int count, QRandomGenerator &random)
        : shell(shell),
          filled(fill(path, generatedEntries(count, clock.wallNow(), random, 86400 / kPerDay)))
    {}
    void makeModels()
    {
        list = std::make_unique<HistoryListModel>(store, clipboard, clock);
        view = std::make_unique<HistoryView>(store, *list, shell.settings, chooser, clock);
    }
    QQuickItem *openPage()
    {
        QObject *object = shell.component.createWithInitialProperties(
            {{QStringLiteral("history"), QVariant::fromValue<QObject *>(view.get())}});
        page.reset(qobject_cast<QQuickItem *>(object));
        if (!page) {
            std::fprintf(stderr, "bench: the page did not load: %s\n", qPrintable(shell.component.errorString()));
            std::exit(1);
        }
        page->setParentItem(shell.window.contentItem());
        page->setSize(shell.window.size());
        nextFrame(shell.window);
        return page.get();
    }
    void closePage()
    {
        page.reset();
        nextFrame(shell.window);
    }

    Shell &shell;
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("history.sqlite"));
    FakeScheduler clock;
    FakeClipboard clipboard;
    FakeSaveFileChooser chooser;
    bool filled;
    HistoryStore store{path};
    HistoryStore bare{path};  // the same file, with nobody listening
    std::unique_ptr<HistoryListModel> list;
    std::unique_ptr<HistoryView> view;
    std::unique_ptr<QQuickItem> page;

private:
    static bool fill(const QString &path, const QList<HistoryEntry> &entries)
    {
        HistoryStore filler(path);
        return filler.insertAll(entries).ok();
    }
};

void searchUntilShown(History &history, const QString &text)
{
    HistoryFilterModel &entries = *history.view->entries();
    QEventLoop loop;
    const auto done = QObject::connect(&entries, &HistoryFilterModel::searchFinished, &loop, &QEventLoop::quit);
    entries.setSearchText(text);
    if (entries.isSearching())
        loop.exec();
    QObject::disconnect(done);
    nextFrame(history.shell.window);
}

void print(const char *key, double value) { std::printf("%s %.4f\n", key, value); }

int runSize(int count)
{
    QRandomGenerator random(count);
    const double rssBefore = residentMiB();
    Shell shell;
    // The same page over 10 entries, opened once first so that the QML is compiled before timing.
    History small(shell, 10, random);
    small.makeModels();
    small.openPage();
    small.closePage();
    const double smallOpen = cpuMs(5, [&] {
        small.openPage();
        small.closePage();
    });
    const double rssShell = residentMiB();

    History history(shell, count, random);
    const double read = cpuMs(3, [&] { (void)history.store.entries(); });
    const double load = cpuMs(3, [&] {
        history.view.reset();
        history.list.reset();
        history.makeModels();
    });
    const double open = cpuMs(5, [&] {
        history.closePage();
        history.openPage();
    });
    const double rssOpen = residentMiB();

    // A bare scan of the stored texts, and the search until its rows show.
    QStringList texts;
    const QList<HistoryEntry> stored = history.store.entries().value();
    for (const HistoryEntry &entry : stored)
        texts.append(entry.text);
    int hits = 0;
    const double scan = cpuMs(5, [&] {
        for (const QString &text : texts)
            hits += text.contains(u"fox", Qt::CaseInsensitive);
    });
    std::vector<double> searchWall;
    const double search = cpuMs(5, [&] {
        QElapsedTimer wall;
        wall.start();
        searchUntilShown(history, QStringLiteral("fox"));
        searchWall.push_back(wall.nsecsElapsed() / 1e6);
        history.view->entries()->setSearchText({});
        nextFrame(shell.window);
    });
    searchUntilShown(history, QStringLiteral("fox"));
    const double clear = cpuMs(1, [&] {
        history.view->entries()->setSearchText({});
        nextFrame(shell.window);
    });

    auto *list = history.page->findChild<QQuickItem *>(QStringLiteral("historyList"));
    const double scroll = cpuMs(21, [&] {
        list->setProperty("contentY", list->property("contentY").toDouble() + list->height());
        nextFrame(shell.window);
    });
    list->setProperty("contentY", 0);
    nextFrame(shell.window);

    // Back to back, the bare insert finds the store's code and pages in the caches; a dictation comes
    // after frames of the page that pushed them out. So each round draws a frame before each of the
    // two, and the bare insert is timed under the same conditions as the dictation (the back-to-back
    // figure is printed too).
    const double bareInsertWarm = cpuMs(
        11, [&] { (void)history.bare.insert(HistoryEntry::make(generatedText(random), history.clock.wallNow())); });
    std::vector<double> bareTimes, dictationTimes, dictationFrameTimes;
    for (int round = 0; round < 11; ++round) {
        nextFrame(shell.window);
        double start = threadCpuSeconds();
        (void)history.bare.insert(HistoryEntry::make(generatedText(random), history.clock.wallNow()));
        bareTimes.push_back((threadCpuSeconds() - start) * 1000);
        nextFrame(shell.window);
        start = threadCpuSeconds();
        (void)history.store.insert(HistoryEntry::make(generatedText(random), history.clock.wallNow()));
        dictationTimes.push_back((threadCpuSeconds() - start) * 1000);
        nextFrame(shell.window);
        dictationFrameTimes.push_back((threadCpuSeconds() - start) * 1000);
    }
    const double bareInsert = bench::median(bareTimes);
    const double dictation = bench::median(dictationTimes);
    const double dictationFrame = bench::median(dictationFrameTimes);
    // Imported history: entries spread between the stored ones.
    const double bareImport = cpuMs(3, [&] {
        (void)history.bare.insertAll(generatedEntries(kImport, history.clock.wallNow(), random,
                                                      int(qint64(count) * 86400 / kPerDay / kImport) + 1));
    });
    const double import = cpuMs(3, [&] {
        (void)history.store.insertAll(generatedEntries(kImport, history.clock.wallNow().addSecs(-7), random,
                                                       int(qint64(count) * 86400 / kPerDay / kImport) + 1));
        nextFrame(shell.window);
    });

    print("read_ms", read);
    print("load_ms", load);
    print("small_open_ms", smallOpen);
    print("open_ms", open);
    print("scan_ms", scan);
    print("search_ms", search);
    print("search_wall_ms", bench::median(searchWall));
    print("clear_ms", clear);
    print("scroll_ms", scroll);
    print("bare_insert_ms", bareInsert);
    print("bare_insert_warm_ms", bareInsertWarm);
    print("dictation_ms", dictation);
    print("dictation_frame_ms", dictationFrame);
    print("bare_import_ms", bareImport);
    print("import_ms", import);
    print("rss_start_mib", rssBefore);
    print("rss_shell_mib", rssShell);
    print("rss_open_mib", rssOpen);
    print("hits", hits);
    return 0;
}

QMap<QString, double> runChild(const QString &program, int count)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--size"), QString::number(count)});
    child.waitForFinished(-1);
    QMap<QString, double> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts.at(0)), parts.at(1).toDouble());
    }
    if (child.exitCode() != 0 || figures.isEmpty())
        std::fprintf(stderr, "bench: the run with %d entries failed\n", count);
    return figures;
}

// A ratio's verdict; a figure missing (a run failed) meets nothing.
const char *verdict(double value, double limit) { return value > 0 && value <= limit ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--size") {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        // The page's own warnings are the tests' business; here they would only bury the figures.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type >= QtCriticalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(message));
        });
        QGuiApplication app(argc, argv);
        return runSize(QByteArray(argv[2]).toInt());
    }
    QCoreApplication app(argc, argv);
    std::printf("load average %s; GUI-thread CPU ms (median), ratio against the bare operation\n",
                qPrintable(bench::loadAverage()));
    QMap<int, QMap<QString, double>> runs;
    for (int count : kSizes)
        runs.insert(count, runChild(QCoreApplication::applicationFilePath(), count));
    for (int count : kSizes) {
        const QMap<QString, double> &f = runs[count];
        std::printf("\n%d entries\n", count);
        std::printf("  load       %9.2f  read %9.2f        ratio %6.2f\n", f["load_ms"], f["read_ms"],
                    f["load_ms"] / f["read_ms"]);
        std::printf("  open       %9.2f  10-entry page %6.2f  ratio %6.2f\n", f["open_ms"], f["small_open_ms"],
                    f["open_ms"] / f["small_open_ms"]);
        std::printf("  search     %9.2f  bare scan %9.2f   ratio %6.2f  (worker's wall time to the frame %.1f ms)\n",
                    f["search_ms"], f["scan_ms"], f["search_ms"] / f["scan_ms"], f["search_wall_ms"]);
        std::printf("  clear      %9.2f\n", f["clear_ms"]);
        std::printf("  scroll     %9.2f  (÷ 1 000 entries: %.2f)\n", f["scroll_ms"],
                    f["scroll_ms"] / runs[1000]["scroll_ms"]);
        std::printf("  dictation  %9.2f  bare insert %7.3f  ratio %6.2f  (with the next frame %.2f: ratio %.2f; "
                    "bare inserts back to back %.3f: ratio %.2f)\n",
                    f["dictation_ms"], f["bare_insert_ms"], f["dictation_ms"] / f["bare_insert_ms"],
                    f["dictation_frame_ms"], f["dictation_frame_ms"] / f["bare_insert_ms"], f["bare_insert_warm_ms"],
                    f["dictation_ms"] / f["bare_insert_warm_ms"]);
        std::printf("  import     %9.2f  bare insert %7.2f  ratio %6.2f\n", f["import_ms"], f["bare_import_ms"],
                    f["import_ms"] / f["bare_import_ms"]);
        std::printf("  rss        %9.1f MiB with the page open (%.1f at start, %.1f before the store; ÷ 10 000: "
                    "%.2f)\n",
                    f["rss_open_mib"], f["rss_start_mib"], f["rss_shell_mib"],
                    f["rss_open_mib"] / runs[10000]["rss_open_mib"]);
    }
    const QMap<QString, double> &big = runs[100000];
    std::printf("\ntargets at 100 000 entries\n");
    std::printf("  open <= 2x the 10-entry page        %6.2f  %s\n", big["open_ms"] / big["small_open_ms"],
                verdict(big["open_ms"] / big["small_open_ms"], 2));
    std::printf("  search <= 2x a bare scan            %6.2f  %s\n", big["search_ms"] / big["scan_ms"],
                verdict(big["search_ms"] / big["scan_ms"], 2));
    std::printf("  dictation <= 10x a bare insert      %6.2f  %s\n", big["dictation_ms"] / big["bare_insert_ms"],
                verdict(big["dictation_ms"] / big["bare_insert_ms"], 10));
    std::printf("  scroll <= 2x the step at 1 000      %6.2f  %s\n", big["scroll_ms"] / runs[1000]["scroll_ms"],
                verdict(big["scroll_ms"] / runs[1000]["scroll_ms"], 2));
    std::printf("  rss <= 2x the figure at 10 000      %6.2f  %s\n", big["rss_open_mib"] / runs[10000]["rss_open_mib"],
                verdict(big["rss_open_mib"] / runs[10000]["rss_open_mib"], 2));
    return 0;
}
