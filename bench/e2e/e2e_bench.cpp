// The whole dictation road with the real parlendoai, timed per target. It starts its own X server,
// accessibility bus and PulseAudio (the fifo microphone at 48 kHz, no null sink) under
// <build>/bench-services-e2e and stops them at the end:  build/bench/e2e/bench_e2e (--help says
// more). With --session kwin|mutter|sway it starts that headless compositor instead of the X server
// (and, for sway, keeps the accessibility bus): the app runs under the compositor's XWayland in a
// Wayland session, as the end-to-end rig runs it there, its main window left open; the targets are
// native Wayland windows, and `parlendoai --toggle` run to its end stands in for the press and for
// the release (on mutter the remote-desktop dialog is accepted once, at start, as a user would).
// The release is then the moment the app wrote that it took the second toggle.
// The targets: the bench's own fixtures (a GTK entry; on X11 also a Qt Quick field and lxterminal),
// then every app of the target matrix where the matrix runs it in that session (editors on their
// document, Firefox's page fields, terminals running cat), started as the matrix starts them; on
// X11 under openbox. An app that cannot start here is reported skipped with the line it ended on.
// The app runs as the end-to-end rig runs it (SenseVoice and punctuation on the tiny fixed-output
// models, correction off, typewriter off), on X11 its main window closed into a tray host, floating
// ring indicator. Per target, one dictation is discarded (the punctuation model loads on first
// use), then kDictations are timed on CLOCK_MONOTONIC from the key release (after the X server took
// it; the key is held as long as the speech lasts) to the moment the target shows the whole text:
// stamped by the fixture itself, by inotify on a terminal's output file, or by reading an app's
// field through accessibility back to back from the release (its look's median time is printed:
// the stamp is late by up to about two looks). Printed per target:
// - the median release → text;
// - the waits the design puts on the road each dictation took, as the app's lines between the
//   release and the text show it: the tail buffer after the release; the focus road's retries
//   where it reports them spent in vain; the clipboard bridge's limit where it pasted without word
//   that the compositor took the text over;
// - the bare time of the same work on the same audio and models, measured after each dictation:
//   resample 48 kHz → 16 kHz with libsoxr, recognise with sherpa-onnx SenseVoice, punctuate with
//   sherpa-onnx, straight calls;
// - the overhead: the median over the dictations of release → text − waits − bare (target
//   <= 50 ms at a load of at most 2 per core; the load average is printed before and after);
// - the GUI thread's stalls over 16 ms from the press to the commit (target 0), watched by a
//   heartbeat loaded into the app with LD_PRELOAD (bench/support).
// A closing table gives every target's medians. With --trace, also the app's output lines of each
// target's last dictation, each stamped as the app wrote it, in milliseconds from the release:
// where the time goes; and those from the press of a dictation that failed on.
#include "barepipeline.h"
#include "benchservices.h"
#include "benchtiming.h"
#include "core/graphemes.h"
#include "dictationrig.h"
#include "monotonicclock.h"
#include "platform/defaults/linux/jsonfiledefaultsstore.h"
#include "recognition/sensevoiceservice.h"
#include "session/insertion/textinserter.h"
#include "session/voiceinputsessioncontroller.h"
#include "settings/asrsettings.h"
#include "texttargets.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

using namespace parlendo;
using test::DictationRig;

namespace {

constexpr int kDictations = 10;
constexpr int kWaitMs = DictationRig::kWaitMs;
const QString kCommitted = QStringLiteral("→ committed");

using Milliseconds = std::chrono::duration<double, std::milli>;

// A system tray host, so closing the main window hides it (without one it would only minimise).
class TrayHost {
public:
    TrayHost()
    {
        m_process.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "pixel",
                                                   "--width", "120", "--height", "24"});
    }
    ~TrayHost()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool isUp() const
    {
        return QTest::qWaitFor(
            [] {
                Display *display = XOpenDisplay(nullptr);
                if (!display)
                    return false;
                const Window owner = XGetSelectionOwner(display, XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False));
                XCloseDisplay(display);
                return owner != 0;
            },
            kWaitMs);
    }

private:
    QProcess m_process;
};

struct Road {
    std::string name;
    std::function<std::unique_ptr<bench::TextTarget>()> makeTarget;
    DictationRig::WindowManager windowManager = DictationRig::WindowManager::none;
};

// One timed dictation, as the harness saw it.
struct Dictation {
    qint64 pressedAt = 0;
    qint64 releasedAt = 0;
    qint64 shownAt = 0;
    qint64 commitSeenAt = 0;
    double bareMs = 0;
    double waitsMs = 0;  // the designed waits the app's lines show on its road, see designedWaits()
    QString waits;       // which they were
};

struct Stall {
    qint64 startNs;
    qint64 endNs;
};

struct StampedLine {
    qint64 at;
    QString text;
};

struct RoadFigures {
    std::vector<Dictation> dictations;
    std::vector<Stall> stalls;
    std::vector<double> focusRetryMs;                       // what the app measured of its focus road
    QString commitLine;                                     // how the last dictation ended, as the app traced it
    const char *release = "the X server took the release";  // the moment the release counts from
    std::vector<StampedLine> output;                        // with --trace: the app's lines, "<ns> <line>" as written
    std::optional<double> pollMs;                           // how long a look at a polled field took
    QString error;
    QString skipped;           // the app could not start here: the line it ended on
    qint64 failedPressAt = 0;  // the press of the dictation that failed, once pressed
};

std::vector<StampedLine> stampedLines(const QString &file)
{
    std::vector<StampedLine> lines;
    QFile stamps(file);
    if (!stamps.open(QIODevice::ReadOnly))
        return lines;
    while (!stamps.atEnd()) {
        const QString line = QString::fromUtf8(stamps.readLine()).trimmed();
        lines.push_back({line.section(QLatin1Char(' '), 0, 0).toLongLong(), line.section(QLatin1Char(' '), 1)});
    }
    return lines;
}

// The stalls the heartbeat loaded into the app wrote down, "<pid> <start ns> <end ns>" a line.
std::vector<Stall> stallsOf(const QString &file, qint64 pid)
{
    std::vector<Stall> stalls;
    QFile lines(file);
    if (!lines.open(QIODevice::ReadOnly))
        return stalls;
    while (!lines.atEnd()) {
        const QList<QByteArray> words = lines.readLine().trimmed().split(' ');
        if (words.size() == 3 && words[0].toLongLong() == pid)
            stalls.push_back({words[1].toLongLong(), words[2].toLongLong()});
    }
    return stalls;
}

std::vector<double> focusRetryTimes(const QString &output)
{
    static const QRegularExpression retries(QStringLiteral("AX焦点重试总耗时 (\\d+(?:\\.\\d+)?)ms"));
    std::vector<double> times;
    for (auto match = retries.globalMatch(output); match.hasNext();)
        times.push_back(match.next().captured(1).toDouble());
    return times;
}

bool isWayland(DictationRig::Session session) { return session != DictationRig::Session::x11; }

// The waits the design puts on a dictation's road from the release to the text, as the app's lines
// between the two show it took them: the tail buffer always; the focus road's retries as far as it
// went (retry k is due k delays after the first try); the clipboard bridge's limit where it pasted
// without word that the compositor took the text over; where the keyboard typed the text, the
// delay between its characters (the commit's line tells so, at the end of the typing).
void noteDesignedWaits(const std::vector<StampedLine> &lines, Dictation *dictation)
{
    static const QRegularExpression retry(QStringLiteral("tryAXFocus/retry attempt=(\\d+)"));
    const double tailMs = Milliseconds(VoiceInputSessionController::kTailBuffer).count();
    dictation->waitsMs = tailMs;
    dictation->waits = QStringLiteral("tail buffer %1").arg(tailMs);
    int retries = 0;
    bool bridgeLimit = false;
    bool typed = false;
    for (const StampedLine &line : lines) {
        if (line.at <= dictation->releasedAt || line.at > dictation->commitSeenAt)
            continue;
        typed = typed || line.text.contains(QStringLiteral("(typewriter=true)"));
        if (line.at > dictation->shownAt)
            continue;
        if (const QRegularExpressionMatch attempt = retry.match(line.text); attempt.hasMatch())
            retries = std::max(retries, attempt.captured(1).toInt());
        bridgeLimit = bridgeLimit || line.text.contains(QStringLiteral("clipboard not taken over within"));
    }
    if (retries > 0) {
        const double retriesMs = retries * Milliseconds(TextInserter::kFocusRetryDelay).count();
        dictation->waitsMs += retriesMs;
        dictation->waits +=
            QStringLiteral(" + focus retries %1 × %2").arg(retries).arg(TextInserter::kFocusRetryDelay.count());
    }
    if (bridgeLimit) {
        const double limitMs = Milliseconds(TextInserter::kClipboardBridgeLimit).count();
        dictation->waitsMs += limitMs;
        dictation->waits += QStringLiteral(" + clipboard bridge limit %1").arg(limitMs);
    }
    if (typed) {
        const qsizetype gaps = graphemeCount(DictationRig::kDictatedText) - 1;
        dictation->waitsMs += double(gaps) * Milliseconds(TextInserter::kTypewriterDelay).count();
        dictation->waits += QStringLiteral(" + typing %1 × %2").arg(gaps).arg(TextInserter::kTypewriterDelay.count());
    }
}

QString lastCommitLine(const QString &output)
{
    const qsizetype end = output.lastIndexOf(kCommitted);
    if (end < 0)
        return {};
    const qsizetype start = output.lastIndexOf(QLatin1Char('\n'), end) + 1;
    return output.mid(start, end + kCommitted.size() - start);
}

class RoadTimer {
public:
    RoadTimer(const Road &road, const std::vector<float> &capture, DictationRig::Session session, bool trace)
        : m_road(road),
          m_capture(capture),
          m_session(session),
          m_trace(trace),
          m_rig({road.windowManager, false, session})
    {
        m_rig.app().writeAppSettings(
            [](ASRSettings &settings) { settings.setOverlayIndicatorStyle(OverlayIndicatorStyle::floatingRing); });
        m_rig.app().setEnvironmentValue(QStringLiteral("LD_PRELOAD"), QStringLiteral(PARLENDO_GUI_HEARTBEAT_MODULE));
        m_rig.app().setEnvironmentValue(QStringLiteral("PARLENDO_GUI_STALLS_FILE"), stallsFile());
        m_rig.app().setEnvironmentValue(QStringLiteral("PARLENDO_OUTPUT_STAMPS"), outputFile());
    }

    RoadFigures run()
    {
        RoadFigures figures;
        if (isWayland(m_session))
            figures.release = "the app took the second toggle";
        figures.error = prepare();
        if (!figures.error.isEmpty() && m_target && !m_target->failedStart().isEmpty()) {
            figures.skipped = m_target->failedStart();
            figures.error.clear();
            return figures;
        }
        for (int index = 0; figures.error.isEmpty() && index <= kDictations; ++index) {
            Dictation dictation;
            figures.error = dictate(index, &dictation);
            if (figures.error.isEmpty() && index > 0)  // the first loads the punctuation model
                figures.dictations.push_back(dictation);
            else if (!figures.error.isEmpty())
                figures.failedPressAt = dictation.pressedAt;
        }
        figures.stalls = stallsOf(stallsFile(), m_rig.app().pid());
        const std::vector<StampedLine> lines = stampedLines(outputFile());
        for (Dictation &dictation : figures.dictations)
            noteDesignedWaits(lines, &dictation);
        if (m_trace)
            figures.output = lines;
        if (m_target)
            figures.pollMs = m_target->pollMs();
        figures.focusRetryMs = focusRetryTimes(m_rig.app().output());
        figures.commitLine = lastCommitLine(m_rig.app().output());
        if (figures.focusRetryMs.size() > 1)
            figures.focusRetryMs.erase(figures.focusRetryMs.begin());  // the discarded dictation's
        return figures;
    }

private:
    QString stallsFile() const { return m_scratch.filePath(QStringLiteral("stalls")); }
    // The key stays down as long as the speech lasts, as a user's would: the tail buffer is then the
    // whole wait after the release (a shorter press would also wait for the shortest recording).
    std::chrono::milliseconds holdFor() const
    {
        const auto speech = std::chrono::milliseconds(qint64(m_capture.size()) * 1000 / DictationRig::micRate());
        return std::max(speech, VoiceInputSessionController::kShortestRecording);
    }
    QString outputFile() const { return m_scratch.filePath(QStringLiteral("output")); }
    std::optional<qint64> releaseTakenAfter(qint64 pressedAt) const
    {
        for (const StampedLine &line : stampedLines(outputFile())) {
            if (line.at > pressedAt && line.text.contains(QStringLiteral("hotkey UP state=Recording")))
                return line.at;
        }
        return std::nullopt;
    }

    QString prepare()
    {
        if (const QString failed = isWayland(m_session) ? prepareWaylandTarget() : prepareX11Target();
            !failed.isEmpty())
            return failed;
        m_idleWindows = test::mappedWindowsOf(m_rig.app().pid());
        JsonFileDefaultsStore defaults(m_rig.app().defaultsPath());
        QString language;
        test::withAppSettings(defaults, [&](ASRSettings &settings) { language = settings.language(); });
        m_bare = std::make_unique<bench::BarePipeline>(m_rig.dataDir(), SenseVoiceService::languageCode(language));
        if (!m_bare->isLoaded())
            return QStringLiteral("the bare pipeline could not load the models");
        return {};
    }

    QString prepareX11Target()
    {
        m_target = m_road.makeTarget();
        if (!m_target->isReady())
            return QStringLiteral("the target window did not come up");
        if (const auto started = m_rig.start(); !started)
            return QString::fromUtf8(started.message());
        if (const auto closed = m_rig.closeMainWindow(); !closed)
            return QString::fromUtf8(closed.message());
        const auto focused =
            m_target->hasAccessibleField() ? m_rig.focus(m_target->title()) : m_rig.focusWindow(m_target->title());
        if (!focused)
            return QString::fromUtf8(focused.message());
        if (!m_target->holdsFocus())
            return QStringLiteral("accessibility never told the target's field in front");
        return {};
    }

    // The compositor focuses the window that maps last: the target opens once the app's window is
    // up, and a user speaks once the app's window has let the focus go.
    QString prepareWaylandTarget()
    {
        if (const auto started = m_rig.start(); !started)
            return QString::fromUtf8(started.message());
        if (!m_rig.app().waitForOutput(QStringLiteral("desktop session: family="), kWaitMs))
            return QStringLiteral("the app named no desktop session");
        if (m_session == DictationRig::Session::mutter) {
            if (const QString refused = acceptPortalDialog(); !refused.isEmpty())
                return refused;
        }
        m_target = m_road.makeTarget();
        if (!m_target->isReady())
            return QStringLiteral("the target window did not come up focused");
        if (!QTest::qWaitFor([&] { return !m_rig.app().isWindowActive(QStringLiteral("ParlendoAi")); }, kWaitMs))
            return QStringLiteral("the app's window kept the focus");
        return {};
    }

    // GNOME asks once, at the app's start, whether it may send keys: a user accepts.
    QString acceptPortalDialog()
    {
        if (!test::runToEnd(
                QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(PARLENDO_FIXTURES_DIR "/remote_desktop_dialog.py"), QStringLiteral("accept")}, kWaitMs))
            return QStringLiteral("the remote-desktop dialog could not be accepted");
        const QString started = QStringLiteral(" keys=portal ");
        const bool keys = QTest::qWaitFor(
            [&] {
                const QString output = m_rig.app().output();
                const qsizetype at = output.lastIndexOf(QStringLiteral("desktop session: family="));
                return output.mid(at).section(QLatin1Char('\n'), 0, 0).contains(started);
            },
            kWaitMs);
        return keys ? QString() : QStringLiteral("the portal's keys never started");
    }

    static QString startState(int index) { return index == 0 ? QStringLiteral("Idle") : QStringLiteral("Committed"); }

    QString press(int index, Dictation *dictation)
    {
        DictationRig::Speech speech;
        const auto spoken = m_rig.speak(DictationRig::englishWav(), &speech, startState(index), holdFor());
        if (!spoken)
            return QString::fromUtf8(spoken.message());
        dictation->pressedAt = speech.pressedAtNs;
        dictation->releasedAt = speech.releasedAtNs;
        return {};
    }

    // The app answers the second `parlendoai --toggle` before it acts on it, so the command ends a
    // little after the app took the release: the moment the app wrote that it did counts.
    QString toggle(int index, Dictation *dictation)
    {
        DictationRig::Dictation toggled;
        toggled.from = startState(index);
        toggled.holdFor = holdFor();
        toggled.trigger = DictationRig::Dictation::Trigger::toggle;
        dictation->pressedAt = test::monotonicNs();
        if (const auto spoken = m_rig.speak(DictationRig::englishWav(), toggled); !spoken)
            return QString::fromUtf8(spoken.message());
        std::optional<qint64> released;
        if (!QTest::qWaitFor([&] { return (released = releaseTakenAfter(dictation->pressedAt)).has_value(); }, kWaitMs))
            return QStringLiteral("the app wrote no release (dictation %1)").arg(index + 1);
        dictation->releasedAt = *released;
        return {};
    }

    QString dictate(int index, Dictation *dictation)
    {
        const int commitsBefore = m_rig.count(kCommitted);
        if (const QString failed = isWayland(m_session) ? toggle(index, dictation) : press(index, dictation);
            !failed.isEmpty())
            return failed;
        const std::optional<qint64> shown = m_target->awaitShown(index + 1, dictation->releasedAt, kWaitMs);
        if (!shown)
            return QStringLiteral("the target never showed the text after the release, or already at its first look "
                                  "(dictation %1)")
                .arg(index + 1);
        dictation->shownAt = *shown;
        if (!m_rig.waitForCount(kCommitted, commitsBefore + 1))
            return QStringLiteral("no commit (dictation %1)").arg(index + 1);
        dictation->commitSeenAt = test::monotonicNs();
        const qint64 pid = m_rig.app().pid();
        if (!QTest::qWaitFor([&] { return test::mappedWindowsOf(pid) == m_idleWindows && test::recordStreams() == 0; },
                             kWaitMs))
            return QStringLiteral("the indicator or the record stream stayed (dictation %1)").arg(index + 1);
        const bench::BarePipeline::Run bare = m_bare->run(m_capture, DictationRig::micRate());
        if (bare.text != DictationRig::kDictatedText)
            return QStringLiteral("the bare pipeline said \"%1\"").arg(bare.text);
        dictation->bareMs = bare.seconds * 1000;
        return {};
    }

    const Road &m_road;
    const std::vector<float> &m_capture;
    const DictationRig::Session m_session;
    const bool m_trace;
    QTemporaryDir m_scratch;
    DictationRig m_rig;
    std::unique_ptr<bench::TextTarget> m_target;
    std::unique_ptr<bench::BarePipeline> m_bare;
    int m_idleWindows = 0;
};

// A road's commit line comes when the session becomes Committed or up to the completion hold
// before: a dictation's window reaches that far past the line.
bool stallsDuring(const Stall &stall, const Dictation &dictation, qint64 holdNs)
{
    return stall.endNs > dictation.pressedAt && stall.startNs < dictation.commitSeenAt + holdNs;
}

// A dictation's output lines, the target's stamp and the stalls, in milliseconds from the
// release.
void printTrace(const RoadFigures &figures, qint64 holdNs)
{
    // The last dictation that stalled the GUI thread, else the last one.
    const auto stalled = [&](const Dictation &dictation) {
        return std::any_of(figures.stalls.begin(), figures.stalls.end(),
                           [&](const Stall &stall) { return stallsDuring(stall, dictation, holdNs); });
    };
    const auto withStall = std::find_if(figures.dictations.rbegin(), figures.dictations.rend(), stalled);
    const Dictation &last = withStall != figures.dictations.rend() ? *withStall : figures.dictations.back();
    std::vector<StampedLine> lines;
    for (const StampedLine &line : figures.output) {
        if (line.at >= last.pressedAt && line.at <= last.commitSeenAt + holdNs)
            lines.push_back(line);
    }
    lines.push_back({last.releasedAt, QStringLiteral("[bench] ") + QLatin1String(figures.release)});
    lines.push_back({last.shownAt, QStringLiteral("[bench] the target shows the whole text")});
    for (const Stall &stall : figures.stalls) {
        if (stallsDuring(stall, last, holdNs))
            lines.push_back({stall.startNs, QStringLiteral("[bench] GUI thread stalled %1 ms")
                                                .arg(double(stall.endNs - stall.startNs) / 1e6, 0, 'f', 1)});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const StampedLine &a, const StampedLine &b) { return a.at < b.at; });
    std::printf("    the last dictation with a stall (else the last), ms from the release:\n");
    for (const StampedLine &line : lines)
        std::printf("    %+9.1f  %s\n", double(line.at - last.releasedAt) / 1e6, qPrintable(line.text));
}

// Every dictation's stalls, placed by the release: which moment of the road they belong to.
void printStallsByDictation(const RoadFigures &figures, qint64 holdNs)
{
    for (size_t index = 0; index < figures.dictations.size(); ++index) {
        const Dictation &dictation = figures.dictations[index];
        for (const Stall &stall : figures.stalls) {
            if (stallsDuring(stall, dictation, holdNs))
                std::printf("    dictation %zu: GUI thread stalled %.1f ms at %+.1f ms from the release\n", index + 1,
                            double(stall.endNs - stall.startNs) / 1e6,
                            double(stall.startNs - dictation.releasedAt) / 1e6);
        }
    }
}

// What the app wrote from the press of the dictation that failed on, in milliseconds from it.
void printFailedDictation(const RoadFigures &figures)
{
    if (figures.failedPressAt == 0 || figures.output.empty())
        return;
    std::printf("    the app's lines since the failed dictation's press, ms from it:\n");
    for (const StampedLine &line : figures.output) {
        if (line.at >= figures.failedPressAt)
            std::printf("    %+9.1f  %s\n", double(line.at - figures.failedPressAt) / 1e6, qPrintable(line.text));
    }
}

// A road's figures for the closing table; overhead is nothing when it has none.
struct RoadSummary {
    std::string name;
    QString outcome;  // "FAILED", "skipped" or empty
    double releaseToTextMs = 0;
    double waitsMs = 0;
    double bareMs = 0;
    std::optional<double> overheadMs;
};

RoadSummary printRoad(const Road &road, const RoadFigures &figures)
{
    RoadSummary summary;
    summary.name = road.name;
    std::printf("\n%s\n", road.name.c_str());
    if (!figures.skipped.isEmpty()) {
        std::printf("    skipped: the app could not start here: %s\n", qPrintable(figures.skipped));
        summary.outcome = QStringLiteral("skipped");
        return summary;
    }
    if (!figures.error.isEmpty()) {
        std::printf("    FAILED: %s\n", qPrintable(figures.error));
        printFailedDictation(figures);
        summary.outcome = QStringLiteral("FAILED");
    }
    if (figures.dictations.empty())
        return summary;
    std::vector<double> releaseToText, bare, waits, overhead;
    QStringList waitKinds;
    for (const Dictation &dictation : figures.dictations) {
        releaseToText.push_back(double(dictation.shownAt - dictation.releasedAt) / 1e6);
        bare.push_back(dictation.bareMs);
        waits.push_back(dictation.waitsMs);
        overhead.push_back(releaseToText.back() - dictation.waitsMs - dictation.bareMs);
        if (!waitKinds.contains(dictation.waits))
            waitKinds.append(dictation.waits);
    }
    summary.releaseToTextMs = bench::median(releaseToText);
    summary.waitsMs = bench::median(waits);
    summary.bareMs = bench::median(bare);
    summary.overheadMs = bench::median(overhead);
    std::printf("    release → text   median %7.1f ms  (min %.1f, max %.1f, %zu dictations; from %s)\n",
                summary.releaseToTextMs, *std::min_element(releaseToText.begin(), releaseToText.end()),
                *std::max_element(releaseToText.begin(), releaseToText.end()), releaseToText.size(), figures.release);
    if (figures.pollMs)
        std::printf("    text stamped by  reading the field through accessibility, one look taking median %.1f ms\n",
                    *figures.pollMs);
    std::printf("    road taken       %s\n", qPrintable(figures.commitLine));
    std::printf("    waits            median %7.1f ms  (%s)\n", summary.waitsMs,
                qPrintable(waitKinds.join(QStringLiteral("; "))));
    if (!figures.focusRetryMs.empty())
        std::printf("                     the app measured its focus road at median %.1f ms\n",
                    bench::median(figures.focusRetryMs));
    std::printf("    bare             median %7.1f ms  (libsoxr 48k → 16k + SenseVoice + punctuation)\n",
                summary.bareMs);
    std::printf("    overhead         median %7.1f ms  (release → text − waits − bare, per dictation; min %.1f, max "
                "%.1f; target <= 50 ms)\n",
                *summary.overheadMs, *std::min_element(overhead.begin(), overhead.end()),
                *std::max_element(overhead.begin(), overhead.end()));

    const qint64 holdNs = std::chrono::nanoseconds(TextInserter::kCompletionHold).count();
    const auto inDictation = [&](const Stall &stall) {
        return std::any_of(figures.dictations.begin(), figures.dictations.end(),
                           [&](const Dictation &dictation) { return stallsDuring(stall, dictation, holdNs); });
    };
    const qint64 spanStart = figures.dictations.front().pressedAt;
    const qint64 spanEnd = figures.dictations.back().commitSeenAt + holdNs;
    qint64 dictatingNs = 0;
    for (const Dictation &dictation : figures.dictations)
        dictatingNs += dictation.commitSeenAt + holdNs - dictation.pressedAt;
    int stalls = 0;
    int stallsBetween = 0;
    double longest = 0;
    for (const Stall &stall : figures.stalls) {
        if (inDictation(stall)) {
            ++stalls;
            longest = std::max(longest, double(stall.endNs - stall.startNs) / 1e6);
        } else if (stall.startNs > spanStart && stall.startNs < spanEnd) {
            ++stallsBetween;
        }
    }
    std::printf("    GUI-thread stalls over 16 ms, press → commit: %d in %.1f s (longest %.1f ms; target 0)\n", stalls,
                double(dictatingNs) / 1e9, longest);
    std::printf("    for comparison, between those dictations (ring gone, the app idle): %d in %.1f s\n", stallsBetween,
                double(spanEnd - spanStart - dictatingNs) / 1e9);
    if (!figures.output.empty()) {
        printStallsByDictation(figures, holdNs);
        printTrace(figures, holdNs);
    }
    return summary;
}

struct SessionKind {
    const char *name;
    DictationRig::Session session;
    // The services.sh services it runs on, with their options.
    std::vector<std::pair<std::string, std::vector<std::string>>> services;
};

const std::vector<std::string> kMicrophone{"rate=48000", "no-null-sink"};

const SessionKind kSessions[] = {
    {"x11", DictationRig::Session::x11, {{"x11", {}}, {"atspi", {}}, {"pulse", kMicrophone}}},
    {"kwin", DictationRig::Session::kwin, {{"kwin", {}}, {"pulse", kMicrophone}}},
    {"mutter", DictationRig::Session::mutter, {{"mutter", {}}, {"pulse", kMicrophone}}},
    // sway brings no session bus: the accessibility service gives one.
    {"sway", DictationRig::Session::sway, {{"atspi", {}}, {"sway", {}}, {"pulse", kMicrophone}}},
};

const SessionKind *sessionNamed(const QString &name)
{
    for (const SessionKind &kind : kSessions) {
        if (name == QLatin1String(kind.name))
            return &kind;
    }
    return nullptr;
}

const QString kFixtureTitle = QStringLiteral("parlendo-bench-target");

// The bench's own fixtures, then the target matrix's apps as the matrix runs them in `session`
// (each under a window manager on X11, as a user has one).
std::vector<Road> roadsOf(DictationRig::Session session)
{
    const QString text = DictationRig::kDictatedText;
    std::vector<Road> roads;
    if (isWayland(session)) {
        roads.push_back({"(a) GTK entry, native Wayland window, accessibility road",
                         [text] { return bench::makeWaylandGtkEntryTarget(kFixtureTitle, text); }});
    } else {
        roads.push_back(
            {"(a) GTK entry, accessibility road", [text] { return bench::makeGtkEntryTarget(kFixtureTitle, text); }});
        roads.push_back({"(b) Qt Quick field, paste road (Ctrl+V)",
                         [text] { return bench::makeQtQuickFieldTarget(kFixtureTitle, text); }});
        roads.push_back({"(c) lxterminal running cat, paste road (Ctrl+Shift+V)",
                         [text] { return bench::makeLxterminalTarget(kFixtureTitle, text); }});
    }
    const auto windowManager = DictationRig::WindowManager::openbox;
    for (const test::EditorApp &editor : test::editorsIn(session)) {
        roads.push_back({std::string("editor ") + editor.name + ", its document",
                         [=] { return bench::makeEditorTarget(session, editor, text); }, windowManager});
    }
    for (const test::PageField &field : test::pageFieldsIn(session)) {
        roads.push_back({std::string("browser ") + field.name + " on a local page",
                         [=] { return bench::makePageTarget(session, field, text); }, windowManager});
    }
    for (const test::TerminalApp &terminal : test::terminalsIn(session)) {
        roads.push_back({std::string("terminal ") + terminal.name + " running cat",
                         [=] { return bench::makeTerminalTarget(session, terminal, text); }, windowManager});
    }
    return roads;
}

void printSummary(const char *session, const std::vector<RoadSummary> &summaries)
{
    std::printf("\n%s, medians in ms:\n%-52s %9s %7s %7s %9s\n", session, "road", "rel→text", "waits", "bare",
                "overhead");
    for (const RoadSummary &road : summaries) {
        if (!road.overheadMs) {
            std::printf("%-52s %s\n", road.name.c_str(), qPrintable(road.outcome));
            continue;
        }
        std::printf("%-52s %9.1f %7.1f %7.1f %9.1f%s%s\n", road.name.c_str(), road.releaseToTextMs, road.waitsMs,
                    road.bareMs, *road.overheadMs, *road.overheadMs > 50 ? "  over 50" : "",
                    road.outcome.isEmpty() ? "" : qPrintable(QStringLiteral("  (") + road.outcome + QLatin1Char(')')));
    }
}

int runBench(const SessionKind &kind, bool trace, const QString &only)
{
    const bool wayland = isWayland(kind.session);
    if (!wayland && QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "bench: needs the X display the services give (platform is %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    const std::vector<float> capture = bench::captureSamples(DictationRig::englishWav(), DictationRig::micRate());
    if (capture.empty()) {
        std::fprintf(stderr, "bench: sox could not convert the spoken WAV\n");
        return 1;
    }
    std::optional<TrayHost> tray;
    if (!wayland && !tray.emplace().isUp()) {
        std::fprintf(stderr, "bench: the tray host did not come up\n");
        return 1;
    }
    const QString setting = wayland ? QStringLiteral("headless %1 with XWayland, main window open, started and "
                                                     "stopped by parlendoai --toggle")
                                          .arg(QLatin1String(kind.name))
                                    : QStringLiteral("main window closed into a tray host; the fixtures with no window "
                                                     "manager, the apps under openbox");
    std::printf("dictation end to end: parlendoai, SenseVoice + punctuation (tiny fixed-output models), typewriter "
                "off, %s, floating ring; %.2f s of speech at %d Hz, the key held as long; "
                "1 dictation discarded, then %d per target\nload average before: %s\n",
                qPrintable(setting), double(capture.size()) / DictationRig::micRate(), DictationRig::micRate(),
                kDictations, qPrintable(bench::loadAverage()));
    std::fflush(stdout);

    bool failed = false;
    std::vector<RoadSummary> summaries;
    for (const Road &road : roadsOf(kind.session)) {
        if (!only.isEmpty() && !QString::fromStdString(road.name).contains(only, Qt::CaseInsensitive))
            continue;
        const RoadFigures figures = RoadTimer(road, capture, kind.session, trace).run();
        summaries.push_back(printRoad(road, figures));
        std::fflush(stdout);
        failed = failed || !figures.error.isEmpty();
    }
    printSummary(kind.name, summaries);
    std::printf("\nload average after: %s (%d cores)\n", qPrintable(bench::loadAverage()), QThread::idealThreadCount());
    return failed ? 1 : 0;
}

// The value after `option`, else `fallback`.
QString optionValue(int argc, char **argv, const char *option, const QString &fallback = {})
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return fallback;
}

void printUsage(FILE *to)
{
    QStringList names;
    for (const SessionKind &known : kSessions)
        names << QLatin1String(known.name);
    std::fprintf(to,
                 "usage: bench_e2e [--session %s] [--road TEXT] [--trace]\n"
                 "  Times the real parlendoai from the release to the text in each target: the bench's own\n"
                 "  fixtures, then the target matrix's apps (editors, browser fields, terminals) where the\n"
                 "  matrix runs them in that session; beside it the bare pipeline on the same audio, and the\n"
                 "  overhead (release -> text - designed waits - bare; target <= 50 ms at a load of at most\n"
                 "  2 per core, stated before and after). Starts its own services (x11 by default).\n"
                 "  --road TEXT  only the roads whose name holds TEXT (e.g. gedit, Firefox, terminal)\n"
                 "  --trace      also the app's stamped lines of each road's last dictation\n"
                 "  Run by hand, one session at a time, e.g.:\n"
                 "    build/bench/e2e/bench_e2e --session sway --road Konsole --trace\n",
                 qPrintable(names.join(QLatin1Char('|'))));
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(stdout);
            return 0;
        }
    }
    const SessionKind *kind = sessionNamed(optionValue(argc, argv, "--session", QStringLiteral("x11")));
    if (!kind) {
        printUsage(stderr);
        return 2;
    }
    bench::BenchServices services(PARLENDO_BENCH_SERVICES_DIR);
    for (const auto &[service, options] : kind->services) {
        if (!services.start(service, options)) {
            std::fprintf(stderr, "bench: the %s service did not start\n", service.c_str());
            return 1;
        }
    }
    // This process only drives the helpers and reads the X server: it needs no window of its own.
    if (isWayland(kind->session))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The helpers ask the X server about windows that an app starting or ending may drop meanwhile:
    // such an error ends one question, not the bench.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    const QStringList arguments = QCoreApplication::arguments();
    return runBench(*kind, arguments.contains(QStringLiteral("--trace")), optionValue(argc, argv, "--road"));
}
