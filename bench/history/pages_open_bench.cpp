// Opening the pages that grow with years of use, each against the same page with little in it, in
// one run: the GUI thread's CPU time (CLOCK_THREAD_CPUTIME_ID, median of the opens after a first
// one that compiles the QML) from creating the page until its first frame.
//
//   dashboard  ten years of daily counts and 100 000 history entries (the recent card and the
//              contribution grid) ÷ one year of counts and 10 000 entries
//   lab        200 lab entries (100 Whisper, 100 correction models) ÷ 5 entries
//
// Targets: each <= 2. The dashboard's first open (which counts the history's characters once) is
// printed too.
//
// Runs offscreen with Qt Quick's software renderer, which draws on the GUI thread, so each frame's
// whole cost is counted: ./bench_history_pages
#include "app/qmlservices.h"
#include "benchtiming.h"
#include "guithreadtiming.h"
#include "dashboardpagewindow.h"
#include "models/laboratory.h"
#include "models/labpagemodel.h"
#include "models/labqml.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/dailycounts.h"
#include "settings/labmodelentry.h"
#include "settings/localizer.h"
#include "settings/recordingindicators.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace parlendo;
using bench::nextFrame;
using bench::threadCpuSeconds;

namespace {

// Timed opens that go into the median. The loop runs once more than this, and the odd number
// leaves a single middle value.
constexpr int kOpens = 15;

// The first open, then the median of the next ones.
struct Opens {
    // Both figures are milliseconds of the GUI thread's CPU time.
    double first = 0;
    double median = 0;
};

// Only open() is inside the timed span. close() runs after the clock is read, so each open starts
// without a page and teardown costs nothing in the figures.
template <typename Open, typename Close>
Opens timeOpens(Open open, Close close)
{
    Opens result;
    std::vector<double> times;
    // Runs 0 to 15 make 16 opens: run 0 goes to first, the other 15 to times.
    for (int run = 0; run <= kOpens; ++run) {
        const double start = threadCpuSeconds() * 1000;
        // In the assignment after this, the right side is evaluated first, so the clock is read
        // before emplace_back can grow the vector.
        open();
        (run == 0 ? result.first : times.emplace_back()) = threadCpuSeconds() * 1000 - start;
        close();
    }
    result.median = bench::median(times);
    return result;
}

// ---- dashboard ----

struct Dashboard : test::DashboardPageWindow {
    // Fills the stores and shows the window before anything is timed. The page itself is first
    // loaded in open().
    Dashboard(int years, int entries)
    {
        QMap<QString, qint64> counts;
        const QDate today = scheduler.wallNow().date();
        // Day 0 is today. Counts cycle from 1 to 20: day 19 gives 20 and day 20 gives 1 again. Ten
        // years make 3650 keys, as leap days are ignored.
        for (int day = 0; day < years * 365; ++day)
            counts.insert(today.addDays(-day).toString(u"yyyy-MM-dd"), 1 + day % 20);
        writeDailyCountEntries(defaults, counts);
        // Seeded with the entry count, so a given size gets the same texts in every run of the
        // program.
        QRandomGenerator random(entries);
        QList<HistoryEntry> history;
        // Seconds between entries, spreading them over the same span as the counts. One year with
        // 10 000 entries and ten years with 100 000 both give 3153, so the two pages have equally
        // dense days and differ only in length.
        const qint64 spacing = qint64(years) * 365 * 86400 / entries;
        for (int i = 0; i < entries; ++i)
            history.append(HistoryEntry::make(QStringLiteral("entry %1 of the dictated history").arg(random.generate()),
                                              scheduler.wallNow().addSecs(-i * spacing)));
        (void)store.insertAll(history);
        window().resize(860, 1180);
        window().show();
    }
    Opens open()
    {
        return timeOpens(
            [&] {
                // Loading, appearing and the first frame are all timed, so work that appear()
                // starts counts as part of the open.
                load();
                page.appear();
                nextFrame(window());
            },
            [&] {
                page.disappear();
                unload();
                // Waits for a frame without the page, so that drawing its removal does not fall
                // into the next timed open.
                nextFrame(window());
            });
    }
};

// ---- lab ----

struct Lab {
    explicit Lab(int entries)
    {
        QList<LabModelEntry> whisper, correction;
        for (int i = 0; i < entries; ++i) {
            LabModelEntry entry{QStringLiteral("model-%1").arg(i), QStringLiteral("Model %1").arg(i),
                                LabModelType::whisper, QDateTime::currentDateTimeUtc(), std::nullopt};
            // Even indexes become Whisper entries and odd ones correction models. 200 entries
            // split 100 and 100, 5 split 3 and 2. Of the odd ones, 1, 5, 9 are gguf and 3, 7, 11
            // are mlx.
            if (i % 2) {
                entry.type = LabModelType::correction;
                entry.correctionFormat = i % 4 == 1 ? LabCorrectionFormat::gguf : LabCorrectionFormat::mlx;
                correction.append(entry);
            } else {
                whisper.append(entry);
            }
        }
        saveLabWhisperModels(defaults, whisper);
        saveLabCorrectionModels(defaults, correction);
        // Must come before the component loads, so that the page's QML can resolve what is
        // provided here.
        provideToQml(engine, {&settings, &localizer, &theme});
        window.resize(720, 960);
        window.show();
        component.loadUrl(labQml(QStringLiteral("LabPage.qml")));
        // Checked straight after loadUrl, so the load has to finish synchronously: a component
        // still loading would end the program here too.
        if (!component.isReady()) {
            std::fprintf(stderr, "bench: the lab page does not load: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
    }
    Opens open()
    {
        return timeOpens(
            [&] {
                // A fresh model for each open, so building it is part of the measured time.
                model = std::make_unique<LabPageModel>(lab, [] {});
                // The model is handed over as an initial property, so bindings already see it when
                // they are first evaluated. The unique_ptr owns the item; setParentItem only sets
                // its visual parent.
                page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                    {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}})));
                page->setParentItem(window.contentItem());
                page->setSize(window.size());
                nextFrame(window);
            },
            [&] {
                // The page goes first because it holds a plain pointer to the model.
                page.reset();
                model.reset();
                nextFrame(window);
            });
    }

    // Declaration order matters: later members take references to earlier ones, and destruction
    // runs in reverse, so the page goes before its model, and both before the component, window
    // and engine.
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    ThemeColors theme{settings};
    Localizer localizer{AppSupportedLocale::en};
    Laboratory lab{defaults, settings, false};
    QQmlEngine engine;
    QQuickWindow window;
    QQmlComponent component{&engine};
    std::unique_ptr<LabPageModel> model;
    std::unique_ptr<QQuickItem> page;
};

// Divides the medians only; first opens are printed but not judged. Medians of 30 and 20 ms give
// 1.50, which is met, and exactly 2 still passes.
void report(const char *name, const char *against, Opens big, Opens small)
{
    const double ratio = big.median / small.median;
    std::printf("  %-10s %8.2f  %s %8.2f  ratio %5.2f  %s  (first opens %.2f and %.2f)\n", name, big.median, against,
                small.median, ratio, ratio <= 2 ? "met" : "NOT MET", big.first, small.first);
}

}  // namespace

int main(int argc, char **argv)
{
    // The variables have to be set before anything asks for the standard paths. The folder is
    // deleted when main returns, after both fixtures are gone.
    QTemporaryDir home;  // the lab's model folders
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Read when Qt Quick sets up its first window, so it has to be set before a fixture exists.
    qputenv("QT_QUICK_BACKEND", "software");
    // Drops debug messages and warnings, which would otherwise mix with the printed results.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QGuiApplication app(argc, argv);
    std::printf("load average %s; GUI-thread CPU ms to the first frame (median of %d opens)\n",
                qPrintable(bench::loadAverage()), kOpens);

    // Each fixture lives in its own block, so the small one is destroyed before the big one is
    // built and only one window exists at a time. The small one runs first, so one-time costs of
    // the process fall into its first open, outside either median.
    Opens dashboardSmall, dashboardBig;
    {
        Dashboard small(1, 10'000);
        dashboardSmall = small.open();
    }
    {
        Dashboard big(10, 100'000);
        dashboardBig = big.open();
    }
    report("dashboard", "one year", dashboardBig, dashboardSmall);

    Opens labSmall, labBig;
    {
        Lab small(5);
        labSmall = small.open();
    }
    {
        Lab big(200);
        labBig = big.open();
    }
    report("lab", "5 entries", labBig, labSmall);
    return 0;
}
