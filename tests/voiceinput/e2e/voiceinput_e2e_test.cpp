// The real parlendoai binary with the fixed tiny SenseVoice model, a file-fed microphone and the
// accessibility bus: a dictation started and stopped from the voice-input page lands once in the
// page's composer and on the clipboard, with no indicator window, and the idle page draws nothing.
#include "applauncher.h"
#include "platform/defaults/defaultsstore.h"
#include "settings/sharedmodels.h"
#include "sherpamodels.h"
#include "tinymodels.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace parlendo {
namespace {

using test::AppLauncher;

// Drives the app from outside, as a user with assistive technology would: controls are found and
// pressed over the accessibility bus, speech goes into a FIFO that feeds the microphone, and
// results are read from the page, the clipboard and the X server. Both tests prepare models and
// settings in the app's home before starting it, since the app is to find them there. One follows
// a dictation to its text and counts drawn frames before, during and after it; the other ends the
// app in the middle of a recognition. The helpers ahead of them wrap command-line tools and Xlib.
constexpr int kWaitMs = 30000;

bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // False covers a program that does not start, crashes or runs longer than kWaitMs. In the last
    // case the QProcess destructor kills it.
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit)
        return false;
    // Filled after a normal exit even when the exit code is not 0. Standard error is not included.
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode() == 0;
}

// One act on an accessible object of the app (atspiact.py); the printed text for "text".
std::optional<QString> act(const AppLauncher &app, const char *role, const QString &name, const char *verb)
{
    QByteArray output;
    // A failed act gives nullopt, while an empty text gives an empty string. ASSERT_TRUE on the
    // result therefore asks whether the act succeeded, not whether it printed something.
    if (!run(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(PARLENDO_ATSPI_ACT), QString::number(app.pid()), QLatin1String(role), name,
              QLatin1String(verb)},
             &output))
        return std::nullopt;
    return QString::fromUtf8(output);
}

// espeak-ng's "hello world" as the fixture's source format: 16 kHz mono s16le.
QString speechRaw(const QTemporaryDir &dir)
{
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.raw"));
    // An empty path tells the caller that one of the two tools is missing or failed. The files
    // live in `dir`, so the path is good for as long as that folder exists.
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, QStringLiteral("hello world")})
        || !run(QStringLiteral("sox"),
                {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("16000"),
                 QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                 QStringLiteral("-e"), QStringLiteral("signed"), raw}))
        return {};
    return raw;
}

// pactl prints one line for each open recording stream of the sound server, whichever program owns
// it. The answer is about the app only as long as nothing else records. A failing pactl counts as
// no stream, so a polling caller goes on trying.
bool recordStreamOpen()
{
    QByteArray outputs;
    return run(QStringLiteral("pactl"),
               {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &outputs)
           && !outputs.trimmed().isEmpty();
}

// Viewable windows of a process (a top-level of ours carries _NET_WM_PID).
int viewableWindowsOf(qint64 pid)
{
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    int count = 0;
    // A std::function because the lambda calls itself. The whole tree is walked, not just the
    // root's children, since a window manager may put a top-level window inside a frame of its
    // own.
    std::function<void(Window)> walk = [&](Window window) {
        XWindowAttributes attributes;
        // IsViewable means that the window and all its ancestors are mapped, so a window that
        // exists but is hidden does not count.
        if (XGetWindowAttributes(display.get(), window, &attributes) && attributes.map_state == IsViewable
            && test::windowPid(window) == pid)
            ++count;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display.get(), window, &root, &parent, &children, &n))
            return;
        for (unsigned int i = 0; i < n; ++i)
            walk(children[i]);
        // XQueryTree allocates the list and leaves it null for a window without children.
        if (children)
            XFree(children);
    };
    walk(DefaultRootWindow(display.get()));
    return count;
}

// How many times the window is drawn into during `ms` (X damage reports, one per drawn frame).
int framesDrawn(quint64 window, int ms)
{
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    int eventBase = 0, errorBase = 0;
    // Without the damage extension the result is -1, which fails both the checks for 0 frames and
    // the one for more than 5.
    if (!XDamageQueryExtension(display.get(), &eventBase, &errorBase))
        return -1;
    // With this report level the server sends one event when the damage goes from empty to not
    // empty and then stays silent until the damage is subtracted. Each event therefore has to be
    // followed by a subtract, or counting stops at one.
    const Damage damage = XDamageCreate(display.get(), Window(window), XDamageReportNonEmpty);
    XSync(display.get(), False);
    // A new damage object may start out reporting the whole window: that is no frame.
    XDamageSubtract(display.get(), damage, None, None);
    // Waits until the server has handled the subtract, so the events from before it are in the
    // queue and the loop below can throw them away.
    XSync(display.get(), False);
    while (XPending(display.get())) {
        XEvent event;
        XNextEvent(display.get(), &event);
    }
    int frames = 0;
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        while (XPending(display.get())) {
            XEvent event;
            XNextEvent(display.get(), &event);
            if (event.type == eventBase + XDamageNotify) {
                ++frames;
                // Empties the damage so that the next drawing is reported again. The request
                // leaves with the next XPending, which flushes the output buffer.
                XDamageSubtract(display.get(), damage, None, None);
            }
        }
        // Drawings that fall into one nap merge into one report, so the result is a lower bound.
        // 500 ms leave room for about 25 looks, well above the 5 that the recording page has to
        // exceed.
        QTest::qWait(20);
    }
    XDamageDestroy(display.get(), damage);
    return frames;
}

TEST(VoiceInputPageEndToEnd, APageDictationLandsOnceInTheComposerAndOnTheClipboard)
{
    // The FIFO behind the test microphone comes from the environment the test is run in; without
    // it there is nothing to feed the speech into.
    const QByteArray fifo = qgetenv("PARLENDO_TEST_MIC_FIFO");
    ASSERT_FALSE(fifo.isEmpty());
    QTemporaryDir work;
    const QString raw = speechRaw(work);
    ASSERT_FALSE(raw.isEmpty()) << "espeak-ng and sox";
    const Result<test::SherpaModels> models = test::generateSherpaModels(work.filePath(QStringLiteral("models")));
    ASSERT_TRUE(models.ok()) << models.error().logText().toStdString();

    AppLauncher app;
    const QString senseVoice = app.home() + QStringLiteral("/data/com.dev.ParlendoAi/sensevoice");
    ASSERT_TRUE(QDir().mkpath(senseVoice));
    // Copied before the app starts. QFile::copy does not overwrite, so the assertion also fails if
    // a model is already there.
    ASSERT_TRUE(QFile::copy(models->senseVoiceModel, senseVoice + QStringLiteral("/model.int8.onnx")));
    ASSERT_TRUE(QFile::copy(models->senseVoiceTokens, senseVoice + QStringLiteral("/tokens.txt")));
    app.writeSettings([](DefaultsStore &defaults) {
        // The test looks controls up by their English names, so the interface language is fixed.
        defaults.setString(QStringLiteral("interface_language"), QStringLiteral("en"));
        defaults.setString(QStringLiteral("asr_provider"), rawValue(ASRProviderType::senseVoice));
        defaults.setString(QStringLiteral("asr_language"), QStringLiteral("en-US"));
        defaults.setBool(QStringLiteral("punctuation_enabled"), false);
    });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("list item"), QStringLiteral("Voice Input"), kWaitMs));
    ASSERT_TRUE(act(app, "list item", QStringLiteral("Voice Input"), "click"));
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("push button"), QStringLiteral("Start dictation"), kWaitMs));
    // The X window id for the damage probe; 0 means that no such window was found.
    const quint64 window = app.findWindow(QStringLiteral("ParlendoAi"));
    ASSERT_NE(window, 0u);

    QTest::qWait(1000);  // the page's first frames
    EXPECT_EQ(framesDrawn(window, 1500), 0) << "the idle page runs no animation or timer";

    ASSERT_TRUE(act(app, "push button", QStringLiteral("Start dictation"), "click"));
    // The speech is written after the app has opened its recording stream, so that its beginning
    // is not lost.
    ASSERT_TRUE(QTest::qWaitFor(recordStreamOpen, kWaitMs)) << app.output().toStdString();
    // Opening a FIFO for writing blocks until a reader has it open; run() puts a limit on that
    // wait.
    ASSERT_TRUE(run(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("cat '%1' > '%2'").arg(raw, QString::fromLocal8Bit(fifo))}));
    // The state chip's text: the first level has arrived.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The tabs around the word make it match a whole field of the line, not a longer name
            // that contains it.
            const QStringList tree = app.accessibleTree();
            return std::any_of(tree.cbegin(), tree.cend(),
                               [](const QString &line) { return line.contains(QLatin1String("\tRecording\t")); });
        },
        kWaitMs))
        << app.accessibleTree().join(QLatin1Char('\n')).toStdString();
    // The counterpart to the checks for 0 frames: without it, a probe that never sees anything
    // would pass them too.
    EXPECT_GT(framesDrawn(window, 500), 5) << "the probe sees the recording page's animations";
    ASSERT_TRUE(act(app, "push button", QStringLiteral("Stop dictation"), "click"));

    // An act that fails reads as empty text, so the wait below simply tries again.
    const auto composer = [&] {
        return act(app, "text", QStringLiteral("Parlendo Composer"), "text").value_or(QString());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !composer().isEmpty(); }, kWaitMs)) << app.output().toStdString();
    // The start button is back, so the dictation is over and not just partly delivered.
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("push button"), QStringLiteral("Start dictation"), kWaitMs));
    QTest::qWait(300);  // anything that would still arrive
    // The whole text is compared, so a second insertion would show up as a longer string.
    EXPECT_EQ(composer(), QStringLiteral("HELLO world"));

    QByteArray clipboard;
    ASSERT_TRUE(run(QStringLiteral("xclip"),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, &clipboard));
    EXPECT_EQ(QString::fromUtf8(clipboard), QStringLiteral("HELLO world"));
    EXPECT_EQ(viewableWindowsOf(app.pid()), 1) << "only the main window: no indicator";

    // The composer holds the focus and its caret blinks: the focus goes to the start button.
    ASSERT_TRUE(act(app, "push button", QStringLiteral("Start dictation"), "focus"));
    QTest::qWait(500);
    EXPECT_EQ(framesDrawn(window, 1500), 0) << "the page at rest again runs nothing";
}

// A quit signal while a real-size Whisper model is in the middle of a recognition: the recognition
// is stopped where it stands and the app quits at once, with its settings still in the file.
TEST(VoiceInputPageEndToEnd, SigtermDuringATranscriptionOnARealSizeWhisperModelQuitsCleanly)
{
    const QByteArray fifo = qgetenv("PARLENDO_TEST_MIC_FIFO");
    ASSERT_FALSE(fifo.isEmpty());
    QTemporaryDir work;
    const QString raw = speechRaw(work);
    ASSERT_FALSE(raw.isEmpty()) << "espeak-ng and sox";

    AppLauncher app;
    // Generated into the app's model folder under the file name and size that belong to the "base"
    // model chosen in the settings below.
    test::TinyWhisperOptions base;  // random weights: the recognition runs long
    base.size = QStringLiteral("base");
    base.multilingual = true;
    base.fileName = QStringLiteral("ggml-base.bin");
    const Result<QString> model =
        test::generateTinyWhisper(app.home() + QStringLiteral("/data/com.dev.ParlendoAi/models"), base);
    ASSERT_TRUE(model.ok()) << model.error().logText().toStdString();
    app.writeSettings([](DefaultsStore &defaults) {
        defaults.setString(QStringLiteral("interface_language"), QStringLiteral("en"));
        defaults.setString(QStringLiteral("asr_provider"), rawValue(ASRProviderType::whisperLocal));
        defaults.setString(QStringLiteral("local_whisper_model"), QStringLiteral("base"));
        defaults.setString(QStringLiteral("asr_language"), QStringLiteral("en-US"));
    });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("list item"), QStringLiteral("Voice Input"), kWaitMs));
    ASSERT_TRUE(act(app, "list item", QStringLiteral("Voice Input"), "click"));
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("push button"), QStringLiteral("Start dictation"), kWaitMs));
    ASSERT_TRUE(act(app, "push button", QStringLiteral("Start dictation"), "click"));
    ASSERT_TRUE(QTest::qWaitFor(recordStreamOpen, kWaitMs)) << app.output().toStdString();
    ASSERT_TRUE(run(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("cat '%1' > '%2'").arg(raw, QString::fromLocal8Bit(fifo))}));
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("push button"), QStringLiteral("Stop dictation"), kWaitMs));
    ASSERT_TRUE(act(app, "push button", QStringLiteral("Stop dictation"), "click"));
    // Waits for the app's log line at the start of the recognition, so that the signal arrives
    // while it is running and not before.
    ASSERT_TRUE(app.waitForOutput(QStringLiteral("fullTranscribe 开始"), kWaitMs)) << app.output().toStdString();

    QElapsedTimer quitting;
    quitting.start();
    // 0 is the exit code of a regular quit; a process killed by the signal would not give it. The
    // app has 2000 ms to end.
    EXPECT_EQ(app.terminate(SIGTERM, 2000), 0) << app.output().toStdString();
    EXPECT_LT(quitting.elapsed(), 2000);
    // If the recognition had finished before the signal, the quick exit would prove nothing, so
    // its completion line must be absent.
    EXPECT_FALSE(app.output().contains(QStringLiteral("whisper_full 完成"))) << "the recognition ended first";
    EXPECT_TRUE(app.output().contains(QStringLiteral("[ParlendoAi] quitting on signal %1").arg(SIGTERM)));
    // Read back after the app has ended: the quit has neither lost nor reset the stored settings.
    EXPECT_EQ(app.storedSetting(QStringLiteral("local_whisper_model")), QVariant(QStringLiteral("base")));
}

}  // namespace
}  // namespace parlendo
