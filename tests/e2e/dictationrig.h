#pragma once

#include "applauncher.h"
#include "gtktextwindow.h"
#include "platform/accessibility/linux/atspiaccessibility.h"

#include <QString>

#include <gtest/gtest.h>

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
    static constexpr int kWaitMs = 30000;

    enum class WindowManager { none, openbox };
    struct Options {
        WindowManager windowManager = WindowManager::none;
        bool typewriter = false;
    };

    explicit DictationRig(Options options);
    ~DictationRig();

    AppLauncher &app() { return m_app; }
    QString dataDir() const;

    // Starts the app and waits for its window, then presses and releases Right Control until the
    // key listener has seen it (each probe is an empty recording).
    ::testing::AssertionResult start();
    // Gives the target window the X input focus (openbox: activates it).
    ::testing::AssertionResult focus(const QString &title);

    // One dictation: press, feed the WAV once the app's record stream exists, release, and wait
    // for the commit. Checks along the way that another window of the app (the indicator) maps
    // while recording, and that the X input focus stays where it was.
    ::testing::AssertionResult dictate(const QString &wav);
    // A press of `pressMs` with no audio fed; waits for the release's recording to stop.
    ::testing::AssertionResult pressWithoutAudio();

    // The focused accessible field's text, read through AT-SPI.
    QString focusedText() const;
    // The texts the app's history database holds, oldest first.
    QStringList historyTexts() const;
    int count(const QString &text) { return m_app.output().count(text); }
    bool waitForCount(const QString &text, int atLeast, int timeoutMs = kWaitMs);

    // The spoken WAVs, made once per process with espeak-ng.
    static QString englishWav();
    static QString mandarinWav();

private:
    void installModels();
    void writeSettings();

    Options m_options;
    AppLauncher m_app;
    AtspiAccessibility m_accessibility;
    std::unique_ptr<QProcess> m_windowManager;
};

// Presses or releases an X key code with XTest.
void pressKeycode(unsigned keycode, bool down);
// The X input focus, as a window id.
quint64 inputFocus();
// The mapped windows whose _NET_WM_PID is `pid`.
int mappedWindowsOf(qint64 pid);
// How many record streams the sound server has.
int recordStreams();

}  // namespace parlendo::test
