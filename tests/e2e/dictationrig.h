#pragma once

#include "applauncher.h"
#include "gtktextwindow.h"
#include "openbox.h"
#include "platform/accessibility/linux/atspiaccessibility.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace parlendo::test {

// The real parlendoai with SenseVoice and punctuation on tiny fixed-output models, dictating a
// spoken WAV fed into the fifo microphone while XTest holds Right Control. The app's home is
// written through the typed settings before start. GUI thread of a test process with the x11,
// atspi and pulse services (the fifo source at PARLENDO_TEST_MIC_RATE).
class DictationRig {
public:
    // What SenseVoice's fixed model says with its normalisation on, after the punctuation model.
    static inline const QString kDictatedText = QStringLiteral("HELLO，world。");
    // What it says with Options::mandarin.
    static inline const QString kDictatedMandarin = QStringLiteral("你好，世界。");
    // What it says with Options::mixed, once the punctuation model has been over it.
    static inline const QString kDictatedMixed = QStringLiteral("Hello，世界。café😀。");
    static constexpr int kWaitMs = 30000;

    enum class WindowManager { none, openbox };
    // kwin, mutter, sway: the app runs under the XWayland of that compositor's service in a
    // Wayland session, its target a native Wayland window.
    enum class Session { x11, kwin, mutter, sway };
    struct Options {
        WindowManager windowManager = WindowManager::none;
        bool typewriter = false;
        Session session = Session::x11;
        // SenseVoice's fixed model says Mandarin, whatever the audio holds.
        bool mandarin = false;
        // It says English, Chinese, an accented word and an emoji in one text.
        bool mixed = false;
    };

    explicit DictationRig(Options options);

    AppLauncher &app() { return m_app; }
    QString dataDir() const;

    // Starts the app and waits until its key listener runs and its main window is mapped.
    ::testing::AssertionResult start();
    // Closes the app's main window as a window manager's close button does and waits until it has
    // gone (with a tray host) or is minimised (without one); the app's windows left count as idle.
    ::testing::AssertionResult closeMainWindow();
    // Gives the target window the X input focus (openbox: activates it) and waits until
    // accessibility sees its focused field.
    ::testing::AssertionResult focus(const QString &title);
    // The same without asking accessibility (for windows it cannot tell, e.g. with no process id).
    ::testing::AssertionResult focusWindow(const QString &title);
    // Gives the app's own window with that title the X input focus (openbox: activates it), with
    // no field of it asked for through accessibility.
    ::testing::AssertionResult focusAppWindow(const QString &title);

    // One dictation: press, feed the WAV once the app's record stream exists, release, and wait
    // for the commit. Checks along the way that another window of the app (the indicator) maps
    // while recording, and that the X input focus stays where it was.
    // `from` is the state the press finds ("Idle", or "Committed" right after an earlier one).
    ::testing::AssertionResult dictate(const QString &wav, const QString &from = QStringLiteral("Idle"));
    // What a dictation checks beyond the defaults of the call above.
    struct Dictation {
        QString from = QStringLiteral("Idle");
        // The trace line that ends the insertion road (the own window's road has no "→ committed").
        QString committedLine = QStringLiteral("→ committed");
        // suppressed: no window of the app may map from the press to the commit (the in-app page).
        enum class Indicator { shown, suppressed } indicator = Indicator::shown;
        // False: returns at the commit, while its indicator may still be fading out.
        bool awaitIndicatorGone = true;
        // An indicator of an earlier dictation must still be mapped when the key goes down.
        bool pressedWhileIndicatorFades = false;
        // The recording runs at least this long after the press before the WAV is fed, and an
        // indicator must be mapped then: one still fading from an earlier dictation is gone by then.
        int indicatorHeldMs = 0;
        // The key stays down at least this long from the press, as a speaking user's would (the
        // WAV itself arrives at once).
        std::chrono::milliseconds holdFor = std::chrono::milliseconds::zero();
        // Runs once the WAV is in, right before the release (the recording still runs).
        std::function<void()> beforeRelease;
        // toggle: `parlendoai --toggle` run to its end stands in for the press and for the release.
        // keyboard: `holdKey` presses (true) and releases (false) the hotkey, as a keyboard the
        // test brings (a compositor's own) does.
        enum class Trigger { hotkey, toggle, keyboard } trigger = Trigger::hotkey;
        std::function<void(bool down)> holdKey;
    };
    ::testing::AssertionResult dictate(const QString &wav, const Dictation &dictation);
    // Milliseconds since the last dictate() saw its commit line.
    qint64 msSinceCommit() const { return m_commitSeen.isValid() ? m_commitSeen.elapsed() : -1; }
    // The speaking part of a dictation alone: press, feed the WAV once the record stream exists,
    // release. What it saw while recording goes into `speech`, with the moments the X server had
    // taken the press and the release (CLOCK_MONOTONIC, as monotonicNs() reads it).
    struct Speech {
        bool indicatorShown = false;
        quint64 focusWhileRecording = 0;
        qint64 pressedAtNs = 0;
        qint64 releasedAtNs = 0;
    };
    // With `holdFor`, the key stays down at least that long from the press, as a speaking user's
    // would (the WAV itself arrives at once).
    ::testing::AssertionResult speak(const QString &wav, const Dictation &dictation)
    {
        return speakAs(wav, dictation, nullptr);
    }
    ::testing::AssertionResult speak(const QString &wav, Speech *speech = nullptr,
                                     const QString &from = QStringLiteral("Idle"),
                                     std::chrono::milliseconds holdFor = std::chrono::milliseconds::zero());
    // The fifo microphone's rate.
    static int micRate();
    // A short press with no audio fed; waits until its recording stopped and its indicator went.
    ::testing::AssertionResult pressWithoutAudio();

    // Waits until the app has `extra` windows more than it had idle (an alert that stays up) and
    // counts them as idle from then on.
    ::testing::AssertionResult addIdleWindows(int extra);
    // The text of the field focus() found, read through AT-SPI.
    QString targetText() const;
    // The texts the app's history database holds, oldest first.
    QStringList historyTexts() const;
    int count(const QString &text) { return m_app.output().count(text); }
    bool waitForCount(const QString &text, int atLeast, int timeoutMs = kWaitMs);

    // The spoken WAVs, made once per process with espeak-ng.
    static QString englishWav();
    static QString mandarinWav();
    // The frames a WAV gives at `rate`.
    static qint64 framesAt(const QString &wav, int rate);

private:
    void installModels();
    void writeSettings();
    void enterWaylandSession();
    ::testing::AssertionResult speakAs(const QString &wav, const Dictation &dictation, Speech *speech);
    // Presses or releases the hotkey, or runs `parlendoai --toggle` for either; false when that
    // did not end with status 0.
    bool setHotkey(const Dictation &dictation, bool down);

    Options m_options;
    AppLauncher m_app;
    AtspiAccessibility m_accessibility;
    std::unique_ptr<Openbox> m_windowManager;
    AccessibleElementPtr m_target;
    int m_idleWindows = 0;  // the app's mapped windows while nothing records
    QElapsedTimer m_commitSeen;
};

// A helper program of tests/support/windows, ended by its pid when dropped; its first line says
// it is ready.
class HelperProcess {
public:
    explicit HelperProcess(const QString &program, const QStringList &arguments = {});
    ~HelperProcess();
    QByteArray firstLine();
    // Everything it printed after the first line.
    QByteArray laterOutput();
    qint64 pid() const { return m_process.processId(); }
    // Asks it to quit (SIGTERM) and waits until it has.
    bool quit();

private:
    QProcess m_process;
    QByteArray m_later;
};

// Another application owning the clipboard with text ("old"), HTML and an image, as long as it
// lives (tests/support/windows' clipboard owner).
class ForeignClipboard {
public:
    ForeignClipboard();
    // Every format is there again as the owner offered it.
    bool awaitClipboardWhole();
    // The owner never lost the clipboard to anyone.
    bool clipboardUntouched();
    // The owner quits, and its content goes with it.
    bool ownerQuits();

private:
    HelperProcess m_owner;
    QByteArray m_png;
};

// The clipboard's content of that MIME type, through xclip; empty when there is none.
QByteArray clipboardAs(const QString &type);
// Removes a property from the window of exactly that title (e.g. _NET_WM_PID, as windows of
// plain Xlib programs and some toolkits never set it).
bool removeWindowProperty(const QString &title, const QString &property);

// Presses or releases an X key code with XTest.
void pressKeycode(unsigned keycode, bool down);
// The X input focus, as a window id.
quint64 inputFocus();
// The window is mapped and all its ancestors are.
bool isViewable(quint64 window);
// The mapped windows whose _NET_WM_PID is `pid`.
int mappedWindowsOf(qint64 pid);
// How many record streams the sound server has.
int recordStreams();
// Whether the X server holds the key down.
bool isKeyDown(unsigned keycode);

}  // namespace parlendo::test
