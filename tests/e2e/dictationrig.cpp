/*
 * Drives the real dictation app through its outside: key events and window queries over X11, audio
 * through a fifo, trace lines in its output, text through accessibility and the history database.
 * A rig is prepared by its constructor, then start() runs the app and takes the number of its idle
 * windows as a baseline. After that, dictate() counts trace lines, lets speakAs() press, feed and
 * release, and waits for the counts to grow. An indicator is noticed solely as a mapped window
 * above that baseline, so steps that change the idle windows must renew it.
 */
#include "dictationrig.h"

#include "accessibilityswitch.h"

#include "monotonicclock.h"
#include "settings/asrsettings.h"
#include "sherpamodels.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace parlendo::test {

namespace {

constexpr unsigned kRightControl = 105;  // xdotool's "keydown Control_R" would press 37 as well

using DisplayPtr = std::unique_ptr<Display, int (*)(Display *)>;
// Null when the display cannot be opened, so callers check before use. The helpers here open a
// connection per call and share no X state.
DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

::testing::AssertionResult failure(const QString &what) { return ::testing::AssertionFailure() << qPrintable(what); }

// The tiny models, generated once per process.
const SherpaModels &models()
{
    // Declared before the models, as their files are generated in it. The folder stays until the
    // process ends.
    static QTemporaryDir dir;
    static const SherpaModels generated = [] {
        Result<SherpaModels> made = generateSherpaModels(dir.path(), SherpaModelMode::Fixed);
        // A failed generation is reported but does not stop here: empty paths go out, and the
        // copies made from them fail in turn.
        EXPECT_TRUE(made.ok()) << (made ? "" : qPrintable(made.error().logText()));
        return made ? made.value() : SherpaModels{};
    }();
    return generated;
}

// The tiny recogniser's words become Mandarin ones: its token table names "你好" and "世界" where
// it named "hello" and "world", so the app hears Mandarin whatever the audio holds.
void renameWords(const QString &tokensFile, const QByteArray &hello, const QByteArray &world)
{
    // Rewrites the table in place. The trailing space in the patterns ends the token, so a longer
    // token that merely begins with the same letters keeps its name, and the id after the space is
    // kept.
    QFile tokens(tokensFile);
    ASSERT_TRUE(tokens.open(QIODevice::ReadOnly));
    QByteArray table = tokens.readAll();
    tokens.close();
    table.replace("▁hello ", hello + ' ').replace("▁HELLO ", hello + ' ').replace("▁world ", world + ' ');
    ASSERT_TRUE(tokens.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(tokens.write(table), table.size());
}

// Without the leading "▁", the word-start mark of the token table, the two words follow each other
// with no space between them.
void speakMandarin(const QString &tokensFile) { renameWords(tokensFile, "你好", "世界"); }

// The second token alone carries Chinese, accented Latin and an emoji, so a text of two tokens
// covers the mixed scripts.
void speakMixed(const QString &tokensFile) { renameWords(tokensFile, "▁Hello", "▁世界café😀"); }

QString spoken(const QString &voice, const QString &text)
{
    // Static, so a path handed out earlier still has its file in later tests of the process; the
    // UUID keeps the recordings apart.
    static QTemporaryDir dir;
    const QString file = dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav"));
    QStringList arguments{QStringLiteral("-w"), file};
    if (!voice.isEmpty())
        arguments << QStringLiteral("-v") << voice;
    EXPECT_EQ(QProcess::execute(QStringLiteral("espeak-ng"), arguments << text), 0);
    return file;
}

// The most windows of a process mapped at once, sampled while the test's event loop turns: a
// window that maps at any moment of a dictation stays for hundreds of milliseconds.
class MappedWindowSampler {
public:
    // The first count is taken here, before the timer's first tick, so windows already mapped are
    // part of the maximum.
    explicit MappedWindowSampler(qint64 pid) : m_pid(pid), m_most(mappedWindowsOf(pid))
    {
        // Ticks arrive only while events are processed, as QTest's waits do; a blocking wait in
        // the test takes no samples.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_most = std::max(m_most, mappedWindowsOf(m_pid)); });
        m_timer.start(10);
    }
    int most() const { return m_most; }

private:
    QTimer m_timer;
    qint64 m_pid;
    int m_most;
};

// The bytes fed into the fifo microphone that its source has not read yet; -1 when they cannot be
// counted.
int unreadMicBytes()
{
    // The source holds the fifo open, so a writer opens it without blocking.
    const int fifo = ::open(qPrintable(qEnvironmentVariable("PARLENDO_TEST_MIC_FIFO")), O_WRONLY | O_NONBLOCK);
    // A non-blocking open for writing fails when nobody has the fifo open for reading.
    if (fifo < 0)
        return -1;
    int unread = -1;
    // The kernel reports what is still queued in the pipe, whoever wrote it, so this descriptor
    // can count what sox left there.
    if (::ioctl(fifo, FIONREAD, &unread) != 0)
        unread = -1;
    ::close(fifo);
    return unread;
}

void copyInto(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).path());
    // QFile::copy refuses to overwrite, so an earlier file has to go first.
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to)) << qPrintable(from) << " → " << qPrintable(to);
}

}  // namespace

HelperProcess::HelperProcess(const QString &program, const QStringList &arguments)
{
    // Errors go to the test's own stderr, which leaves standard output for the lines that
    // firstLine() and laterOutput() read.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
}

ForeignClipboard::ForeignClipboard() : m_owner(QStringLiteral(PARLENDO_CLIPBOARD_OWNER))
{
    // Waiting for the helper's line first makes sure it owns the clipboard before the image is
    // read from it.
    EXPECT_EQ(m_owner.firstLine(), QByteArray("owned"));
    // Kept as the reference against which awaitClipboardWhole() compares the image byte for byte.
    m_png = clipboardAs(QStringLiteral("image/png"));
    EXPECT_TRUE(m_png.startsWith("\x89PNG"));
}

bool ForeignClipboard::awaitClipboardWhole()
{
    return QTest::qWaitFor(
        [&] {
            // The formats are fetched one after another in one pass; a mismatch in one ends the
            // pass, and the next poll starts again with the text.
            return clipboardAs(QStringLiteral("text/plain")) == "old"
                   && clipboardAs(QStringLiteral("text/html")) == "<b>old</b>"
                   && clipboardAs(QStringLiteral("image/png")) == m_png;
        },
        DictationRig::kWaitMs);
}

// Judged by what the helper has printed up to this call. laterOutput() accumulates, so a loss seen
// once stays seen.
bool ForeignClipboard::clipboardUntouched() { return !m_owner.laterOutput().contains("lost"); }

bool ForeignClipboard::ownerQuits()
{
    // The end of the process is not enough: the wait goes on until a reader gets no text any more.
    return m_owner.quit()
           && QTest::qWaitFor([] { return clipboardAs(QStringLiteral("text/plain")).isEmpty(); },
                              DictationRig::kWaitMs);
}

bool HelperProcess::quit()
{
    // The helper gets the chance to end by itself; if it is still running after the wait, this
    // returns false and the destructor kills it.
    m_process.terminate();
    return m_process.waitForFinished(DictationRig::kWaitMs);
}

HelperProcess::~HelperProcess()
{
    // Waiting after the kill reaps the process before its QProcess is destroyed.
    m_process.kill();
    m_process.waitForFinished(10000);
}

QByteArray HelperProcess::firstLine()
{
    // Empty when no whole line came in time. To be called before laterOutput(), which takes
    // whatever has arrived, the first line included.
    if (!QTest::qWaitFor([&] { return m_process.canReadLine(); }, DictationRig::kWaitMs))
        return {};
    return m_process.readLine().trimmed();
}

QByteArray HelperProcess::laterOutput()
{
    m_later += m_process.readAllStandardOutput();
    return m_later;
}

QByteArray clipboardAs(const QString &type)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"), type});
    // Polls with the event loop turning instead of blocking in waitForFinished(), so the test
    // process still handles its own events while xclip waits for the owner. A timeout, a non-zero
    // exit and an empty clipboard all give an empty result.
    return QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000) && xclip.exitCode() == 0
               ? xclip.readAllStandardOutput()
               : QByteArray();
}

bool removeWindowProperty(const QString &title, const QString &property)
{
    return runToEnd(QStringLiteral("xprop"), {QStringLiteral("-name"), title, QStringLiteral("-remove"), property});
}

void pressKeycode(unsigned keycode, bool down)
{
    const DisplayPtr display = openDisplay();
    ASSERT_TRUE(display);
    // The key stays down after this connection closes, so a press needs its own call for the
    // release.
    XTestFakeKeyEvent(display.get(), keycode, down ? True : False, CurrentTime);
    // The round trip makes the server take the event before the display is closed and the function
    // returns.
    XSync(display.get(), False);
}

quint64 inputFocus()
{
    const DisplayPtr display = openDisplay();
    // Zero doubles as X's "no focus", so a caller comparing focus with a real window id sees a
    // mismatch.
    if (!display)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display.get(), &focus, &revert);
    return focus;
}

bool isViewable(quint64 window) { return !viewableRect(window).isEmpty(); }

int mappedWindowsOf(qint64 pid)
{
    const DisplayPtr display = openDisplay();
    if (!display)
        return 0;
    int found = 0;
    // Walks the whole window tree, since a window manager reparents application windows into its
    // frames. A window counts when it is viewable itself and carries the pid, at whatever depth it
    // sits.
    std::function<void(Window)> walk = [&](Window window) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display.get(), window, &attributes) && attributes.map_state == IsViewable
            && windowPid(window) == pid)
            ++found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display.get(), window, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i)
            walk(children[i]);
        // Xlib allocates the list of children, and the caller has to free it at each level of the
        // recursion.
        if (children)
            XFree(children);
    };
    walk(DefaultRootWindow(display.get()));
    return found;
}

int recordStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    // A pactl that hangs reads as no stream at all.
    if (!pactl.waitForFinished(5000))
        return 0;
    // pactl prints one line per stream; skipping empty parts keeps the final line break from
    // counting as another. Streams of other programs on the same sound server count too.
    return QString::fromUtf8(pactl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
}

QString DictationRig::englishWav()
{
    static const QString file = spoken({}, QStringLiteral("hello world"));
    return file;
}

QString DictationRig::mandarinWav()
{
    static const QString file = spoken(QStringLiteral("cmn"), QStringLiteral("你好世界"));
    return file;
}

DictationRig::DictationRig(Options options) : m_options(options)
{
    // Models and settings have to be in the app's home before start(), as the app reads them when
    // it launches.
    installModels();
    writeSettings();
    if (m_options.session != Session::x11)
        enterWaylandSession();
    else
        EXPECT_TRUE(publishAccessibilityBusOnDisplay()) << "the accessibility bus was not named on the display";
    if (m_options.windowManager == WindowManager::openbox) {
        // The window manager is declared after the app in the class, so it is destroyed first,
        // while the app it was given still exists.
        m_windowManager = std::make_unique<Openbox>(m_app);
        EXPECT_TRUE(m_windowManager->waitUntilManaging(kWaitMs)) << "openbox did not take the screen";
    }
}

QString DictationRig::dataDir() const { return m_app.home() + QStringLiteral("/data/com.dev.ParlendoAi"); }

void DictationRig::installModels()
{
    const SherpaModels &made = models();
    // Each rig gets its own copies: the token table may be rewritten below, and the generated set
    // is shared by the whole process.
    copyInto(made.senseVoiceModel, dataDir() + QStringLiteral("/sensevoice/model.int8.onnx"));
    copyInto(made.senseVoiceTokens, dataDir() + QStringLiteral("/sensevoice/tokens.txt"));
    if (m_options.mandarin)
        speakMandarin(dataDir() + QStringLiteral("/sensevoice/tokens.txt"));
    // With both options set the Mandarin words stay, because the first pass has already replaced
    // the tokens this one looks for.
    if (m_options.mixed)
        speakMixed(dataDir() + QStringLiteral("/sensevoice/tokens.txt"));
    copyInto(made.punctuationModel, dataDir() + QStringLiteral("/punctuation/model.onnx"));
}

void DictationRig::enterWaylandSession()
{
    // The app's own runtime folder does not hold the compositor's socket: it gets its full path.
    const QString socket =
        QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(qEnvironmentVariable("WAYLAND_DISPLAY"));
    // With a runtime folder /run/t and a display named wayland-1, the app gets /run/t/wayland-1. A
    // name that is already an absolute path passes through unchanged.
    m_app.setEnvironmentValue(QStringLiteral("WAYLAND_DISPLAY"), socket);
    m_app.setEnvironmentValue(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // The test main's stand-in platform for tests without an X server: the app picks its own, as
    // a user's would.
    m_app.setEnvironmentValue(QStringLiteral("QT_QPA_PLATFORM"), QString());
    // The compositor's session bus starts the accessibility bus on demand, switched off: the
    // user has switched it on.
    EXPECT_TRUE(setAccessibilityEnabled(true)) << "the session bus has no accessibility bus";
}

void DictationRig::writeSettings()
{
    const bool typewriter = m_options.typewriter;
    m_app.writeAppSettings([typewriter](ASRSettings &settings) {
        settings.setOnboardingCompleted(true);
        // start() recognises the main window by its "Home" entry, so the interface has to be
        // English.
        settings.setInterfaceLanguage(AppInterfaceLanguage::english);
        settings.setProvider(ASRProviderType::senseVoice);
        settings.setPunctuationEnabled(true);
        settings.setCorrectionBackend(CorrectionBackend::disabled);
        // Has to stay the key that kRightControl presses, or the hotkey goes unheard.
        settings.setHotkeyType(HotkeyType::rightControl);
        settings.setTypewriterOutputEnabled(typewriter);
    });
}

::testing::AssertionResult DictationRig::start()
{
    if (!m_app.start())
        return failure(QStringLiteral("parlendoai did not start"));
    if (!m_app.waitForAccessible(QStringLiteral("list item"), QStringLiteral("Home"), kWaitMs))
        return failure(QStringLiteral("no main window"));
    // The launch steps install the key listener of the dictation hotkey, then start the
    // translator's monitor, which prints this line: from then on a press is seen.
    if (!m_app.waitForOutput(QStringLiteral("[ParlendoAi][TranslatorHotkey] start"), kWaitMs))
        return failure(QStringLiteral("the app never ran its launch steps"));
    // A window manager may map the window after its accessible objects appear.
    if (!QTest::qWaitFor([this] { return isViewable(m_app.findWindow(QStringLiteral("ParlendoAi"))); }, kWaitMs))
        return failure(QStringLiteral("the main window never mapped"));
    // Taken only now that the main window is mapped. Counted earlier it would be one too low, and
    // the main window would pass for an indicator.
    m_idleWindows = mappedWindowsOf(m_app.pid());
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DictationRig::closeMainWindow()
{
    const QString title = QStringLiteral("ParlendoAi");
    quint64 window = 0;
    if (!QTest::qWaitFor([&] { return (window = m_app.findWindow(title)) != 0; }, kWaitMs))
        return failure(QStringLiteral("no main window to close"));
    closeWindow(window);
    // The id found before closing is used for the minimised check, since a window that is merely
    // minimised can still be found by its title.
    if (!QTest::qWaitFor([&] { return m_app.findWindow(title) == 0 || isMinimized(window); }, kWaitMs))
        return failure(QStringLiteral("the main window stayed"));
    // Closing can lower the count, say from 1 to 0. With the old baseline of 1, a lone indicator
    // would not exceed it and would go unnoticed.
    m_idleWindows = mappedWindowsOf(m_app.pid());
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DictationRig::focusWindow(const QString &title)
{
    // xdotool ends with an X error when a window it looks at goes meanwhile, as an app starting
    // up opens and drops windows: it asks again.
    const auto activate = [&] {
        return runToEnd(QStringLiteral("xdotool"), {"search", "--sync", "--name", title, "windowactivate", "--sync"});
    };
    // Activation is a request to a window manager, so without openbox the focus is set by the
    // other helper instead.
    const bool focused = m_options.windowManager == WindowManager::openbox ? QTest::qWaitFor(activate, kWaitMs)
                                                                            : focusWindowNamed(title);
    if (!focused)
        return failure(QStringLiteral("could not focus ") + title);
    // The field found earlier belongs to another window; dropping it makes targetText() empty
    // instead of stale until focus() finds a new one.
    m_target.reset();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DictationRig::focus(const QString &title)
{
    if (::testing::AssertionResult focused = focusWindow(title); !focused)
        return focused;
    if (!QTest::qWaitFor([this] { return m_accessibility.focusedElement() != nullptr; }, kWaitMs))
        return failure(QStringLiteral("accessibility sees no focused field"));
    // Held from here on, so targetText() reads this field even if the focus is elsewhere later.
    m_target = m_accessibility.focusedElement();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DictationRig::focusAppWindow(const QString &title)
{
    const quint64 window = m_app.findWindow(title);
    if (!window)
        return failure(QStringLiteral("the app has no window ") + title);
    const QString id = QString::number(window);
    // "windowactivate" needs a window manager to answer it; "windowfocus" sets the X focus
    // directly.
    const bool asked = m_options.windowManager == WindowManager::openbox
                           ? runToEnd(QStringLiteral("xdotool"), {"windowactivate", "--sync", id})
                           : runToEnd(QStringLiteral("xdotool"), {"windowfocus", "--sync", id});
    // xdotool's success is not taken as proof: the server itself has to name the window as
    // focused.
    if (!asked || !QTest::qWaitFor([window] { return inputFocus() == window; }, kWaitMs))
        return failure(QStringLiteral("could not focus the app's window ") + title);
    m_target.reset();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DictationRig::speak(const QString &wav, Speech *speech, const QString &from,
                                               std::chrono::milliseconds holdFor)
{
    // The remaining fields keep their defaults, so this uses the X hotkey. It returns after the
    // release without waiting for a commit.
    Dictation dictation;
    dictation.from = from;
    dictation.holdFor = holdFor;
    return speakAs(wav, dictation, speech);
}

::testing::AssertionResult DictationRig::speakAs(const QString &wav, const Dictation &dictation, Speech *speech)
{
    const QString press = QStringLiteral("hotkey DOWN state=") + dictation.from;
    // The app's output only grows, so a new press shows as one more such line than before; the
    // line may already be there from earlier dictations.
    const int pressesBefore = count(press);
    // Checked before the key goes down, as afterwards the new indicator could be mistaken for the
    // fading one.
    if (dictation.pressedWhileIndicatorFades && mappedWindowsOf(m_app.pid()) <= m_idleWindows)
        return failure(QStringLiteral("the earlier indicator had gone before the press"));
    QElapsedTimer sincePress;
    sincePress.start();
    // Read before the press, while the release time is read after the release, so the two moments
    // enclose the whole time the key was down.
    const qint64 pressedAt = monotonicNs();
    if (!setHotkey(dictation, true))
        return failure(QStringLiteral("parlendoai --toggle did not reach the app"));
    // Failures while the key is held go through here, or Right Control would stay down on the
    // server and disturb later tests.
    const auto released = [&](::testing::AssertionResult result) {
        if (dictation.trigger == Dictation::Trigger::hotkey)
            pressKeycode(kRightControl, false);
        return result;
    };
    if (!waitForCount(press, pressesBefore + 1))
        return released(failure(QStringLiteral("the press did not start a session from ") + dictation.from));
    // Audio is fed only once a stream exists; before that the app would miss the start of the WAV.
    if (!QTest::qWaitFor([] { return recordStreams() > 0; }, kWaitMs))
        return released(failure(QStringLiteral("the app opened no record stream")));
    Speech seen;
    // A missing indicator is only noted here; dictate() turns it into a failure.
    if (dictation.indicator == Dictation::Indicator::shown)
        seen.indicatorShown = QTest::qWaitFor([&] { return mappedWindowsOf(m_app.pid()) > m_idleWindows; }, kWaitMs);
    // Measured from the press: with 2000 ms asked for and 350 already gone, it waits another 1650.
    // If more has passed already, it goes on at once.
    if (dictation.indicatorHeldMs > 0) {
        // The recording runs on without audio meanwhile.
        QTest::qWait(std::max<int>(0, dictation.indicatorHeldMs - int(sincePress.elapsed())));
        if (mappedWindowsOf(m_app.pid()) <= m_idleWindows)
            return released(
                failure(QStringLiteral("no indicator mapped %1 ms into the recording").arg(sincePress.elapsed())));
    }
    // The fifo source passes what it reads at once, at its own rate. sox is done once the last of
    // the WAV is in the fifo; the key comes up once the source has read it, as a speaking user's
    // comes up after the last word.
    const bool fed = runToEnd(QStringLiteral("sh"),
                              {"-c", "exec sox \"$0\" -t raw -r \"$1\" -c 1 -b 16 -e signed-integer - > \"$2\"", wav,
                               QString::number(micRate()), qEnvironmentVariable("PARLENDO_TEST_MIC_FIFO")},
                              kWaitMs)
                     && QTest::qWaitFor([] { return unreadMicBytes() == 0; }, kWaitMs);
    // A feed that failed is kept in `fed` and reported at the end, so the key is released first.
    // The focus is read while the key is still down.
    seen.focusWhileRecording = inputFocus();
    // If the WAV is in after 900 ms and the key is to be held for 1500, this waits the missing
    // 600.
    if (sincePress.elapsed() < dictation.holdFor.count())
        QTest::qWait(int(dictation.holdFor.count() - sincePress.elapsed()));
    if (dictation.beforeRelease)
        dictation.beforeRelease();
    const bool ended = setHotkey(dictation, false);
    seen.pressedAtNs = pressedAt;
    seen.releasedAtNs = monotonicNs();
    // Filled in before the last checks, so a caller has the moments even when the feed or the
    // release failed.
    if (speech)
        *speech = seen;
    if (!ended)
        return failure(QStringLiteral("the second parlendoai --toggle did not reach the app"));
    return fed ? ::testing::AssertionSuccess() : failure(QStringLiteral("the fifo microphone did not take the WAV"));
}

bool DictationRig::setHotkey(const Dictation &dictation, bool down)
{
    if (dictation.trigger == Dictation::Trigger::hotkey) {
        pressKeycode(kRightControl, down);
        return true;
    }
    if (dictation.trigger == Dictation::Trigger::keyboard) {
        // The keyboard trigger requires `holdKey` to be set: calling an empty std::function
        // throws.
        dictation.holdKey(down);
        return true;
    }
    // Press and release run the same command, so `down` plays no part here; the app's own state
    // decides what the toggle does.
    const std::unique_ptr<QProcess> toggle = m_app.startAnother({}, {QStringLiteral("--toggle")});
    const bool asked =
        toggle->waitForFinished(kWaitMs) && toggle->exitStatus() == QProcess::NormalExit && toggle->exitCode() == 0;
    if (!asked)
        std::fprintf(stderr, "parlendoai --toggle: %s\n", toggle->readAll().constData());
    return asked;
}

// Zero when the variable is unset or not a number.
int DictationRig::micRate() { return qEnvironmentVariableIntValue("PARLENDO_TEST_MIC_RATE"); }

::testing::AssertionResult DictationRig::dictate(const QString &wav, const QString &from)
{
    Dictation dictation;
    dictation.from = from;
    return dictate(wav, dictation);
}

::testing::AssertionResult DictationRig::dictate(const QString &wav, const Dictation &dictation)
{
    const QString committed = dictation.committedLine;
    // The baselines are taken before the press, so lines of earlier dictations do not satisfy the
    // waits below.
    const int commitsBefore = count(committed);
    const quint64 focusBefore = inputFocus();
    const int windowsBefore = m_idleWindows;
    const QString stop = QStringLiteral("[ParlendoAi][AudioDiag] stop");
    const int stopsBefore = count(stop);
    std::optional<MappedWindowSampler> windows;
    // Sampling starts before the press and covers the whole recording; a single look at the end
    // would miss a window that came and went.
    if (dictation.indicator == Dictation::Indicator::suppressed)
        windows.emplace(m_app.pid());
    Speech speech;
    if (::testing::AssertionResult spoken = speakAs(wav, dictation, &speech); !spoken)
        return spoken;
    const int rate = micRate();

    if (!waitForCount(committed, commitsBefore + 1))
        return failure(QStringLiteral("no commit after the release"));
    // Started before the remaining checks, so msSinceCommit() includes the time they take, such as
    // the wait for the indicator to go.
    m_commitSeen.start();
    if (dictation.indicator == Dictation::Indicator::shown && !speech.indicatorShown)
        return failure(QStringLiteral("no indicator window mapped while recording"));
    if (windows && windows->most() > windowsBefore)
        return failure(QStringLiteral("another window of the app mapped while recording"));
    // Waits for equality with the baseline, so a main window that vanished fails here just as an
    // indicator that stayed does.
    if (dictation.awaitIndicatorGone
        && !QTest::qWaitFor([&] { return mappedWindowsOf(m_app.pid()) == windowsBefore; }, kWaitMs))
        return failure(QStringLiteral("the indicator stayed after the commit"));
    // Compared twice, during the recording and after the commit, because a focus taken and given
    // back would pass a single check at the end.
    if (speech.focusWhileRecording != focusBefore || inputFocus() != focusBefore)
        return failure(QStringLiteral("the X input focus moved"));
    // The recording holds the whole WAV: its frames, give or take one fragment of the stream.
    const QString output = m_app.output();
    const qsizetype at = output.lastIndexOf(stop);
    // Exactly one new stop line is required: a second one would mean another recording ran, and
    // the frames below might be its own.
    if (count(stop) != stopsBefore + 1 || at < 0)
        return failure(QStringLiteral("no stop line for the recording"));
    // Takes the number between "frames=" and the next space: "frames=15800 x" gives 15800. A line
    // without that field gives 0, which then misses the expected length.
    const qint64 frames =
        output.mid(at).section(QStringLiteral("frames="), 1, 1).section(QLatin1Char(' '), 0, 0).toLongLong();
    const qint64 expected = framesAt(wav, rate);
    // A tenth of a second either way: at a rate of 16000, a WAV of 1.25 s expects 20000 frames,
    // and 18400 to 21600 pass.
    if (qAbs(frames - expected) > rate / 10)
        return failure(QStringLiteral("recorded %1 frames of the WAV's %2").arg(frames).arg(expected));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DictationRig::pressWithoutAudio()
{
    const QString stop = QStringLiteral("[ParlendoAi][AudioDiag] stop");
    const int stopsBefore = count(stop);
    pressKeycode(kRightControl, true);
    const bool recording = QTest::qWaitFor([] { return recordStreams() > 0; }, kWaitMs);
    // Released before the result is looked at, so the key does not stay down when no stream
    // appeared.
    pressKeycode(kRightControl, false);
    if (!recording)
        return failure(QStringLiteral("the app opened no record stream"));
    if (!waitForCount(stop, stopsBefore + 1))
        return failure(QStringLiteral("the recording never stopped"));
    if (!QTest::qWaitFor([] { return recordStreams() == 0; }, kWaitMs))
        return failure(QStringLiteral("the record stream stayed"));
    // Back at the idle count, the next test's baseline comparisons start from a clean state.
    if (!QTest::qWaitFor([this] { return mappedWindowsOf(m_app.pid()) == m_idleWindows; }, kWaitMs))
        return failure(QStringLiteral("the indicator stayed"));
    return ::testing::AssertionSuccess();
}

bool DictationRig::waitForCount(const QString &text, int atLeast, int timeoutMs)
{
    // Counts over the app's whole output, so callers pass an earlier count plus one, not just one.
    return QTest::qWaitFor([&] { return count(text) >= atLeast; }, timeoutMs);
}

// Empty both when focus() has found no field and when the field offers no text.
QString DictationRig::targetText() const { return m_target ? m_target->textValue().value_or(QString()) : QString(); }

::testing::AssertionResult DictationRig::addIdleWindows(int extra)
{
    const int expected = m_idleWindows + extra;
    // Requires that nothing records, so the indicator of a running dictation is not taken for the
    // window expected. With 1 idle window and `extra` 1, it waits for exactly 2.
    if (!QTest::qWaitFor([&] { return recordStreams() == 0 && mappedWindowsOf(m_app.pid()) == expected; }, kWaitMs))
        return failure(
            QStringLiteral("the app has %1 windows, not %2").arg(mappedWindowsOf(m_app.pid())).arg(expected));
    m_idleWindows = expected;
    return ::testing::AssertionSuccess();
}

qint64 DictationRig::framesAt(const QString &wav, int rate)
{
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-D"), wav});
    soxi.waitForFinished(5000);
    // Works from the duration in seconds, since the WAV has a rate of its own: 1.5 s at 16000
    // gives 24000 frames. If soxi prints nothing, the result is 0.
    return qRound64(QString::fromUtf8(soxi.readAllStandardOutput()).trimmed().toDouble() * rate);
}

QStringList DictationRig::historyTexts() const
{
    // A fresh name per call, as Qt keeps connections in a process-wide registry and a reused name
    // would replace the earlier one.
    const QString connection = QUuid::createUuid().toString();
    QStringList texts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dataDir() + QStringLiteral("/history.sqlite"));
        // Read-only, so looking neither creates a missing database nor changes the app's own;
        // without one the list is empty.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT text FROM history_entries ORDER BY timestamp"), db);
            while (query.next())
                texts << query.value(0).toString();
        }
    }
    // The inner scope has ended the query and the database handle by now; Qt warns about a
    // connection still in use if it is removed while they live.
    QSqlDatabase::removeDatabase(connection);
    return texts;
}

bool isKeyDown(unsigned keycode)
{
    const DisplayPtr display = openDisplay();
    if (!display)
        return false;
    char keys[32] = {};
    XQueryKeymap(display.get(), keys);
    // The server returns one bit per key code, 256 in all: code 105 is byte 13, bit 1. The code
    // must therefore be below 256.
    return keys[keycode / 8] & (1 << (keycode % 8));
}

}  // namespace parlendo::test
