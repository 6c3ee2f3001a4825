#pragma once

#include "../sessiondoubles.h"
#include "core/log.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/keyinjection/fake/fakekeyinjector.h"
#include "session/fake/fakefinaltextports.h"
#include "session/insertion/finaltextprocessor.h"
#include "session/insertion/textinserter.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace parlendo {

// A controller with the real pipeline and insertion, every platform part a double, on a virtual
// clock. Callbacks land in `events` ("state: …", "log: …", "debug: …" for the diagnostic lines,
// "error: …", "interim: …", "final: …");
// standard output in `printed`.
class InsertionHarness : public ::testing::Test, protected SessionDoubles {
protected:
    static constexpr qint64 kOtherPid = 4242;
    static constexpr qint64 kOwnPid = 777;
    // The window in front unless a test moves the focus to another one.
    static constexpr quint64 kTargetWindow = 1;

    InsertionHarness()
    {
        setPrintSink([this](const QString &line) { printed << line; });
        controller.onStateChanged = [this](const QString &s) { events << QStringLiteral("state: ") + s; };
        controller.onInterim = [this](const QString &s) { events << QStringLiteral("interim: ") + s; };
        controller.onFinal = [this](const QString &s) { events << QStringLiteral("final: ") + s; };
        controller.onError = [this](const QString &s) { events << QStringLiteral("error: ") + s; };
        controller.onLog = [this](const QString &s) {
            const bool debug = s.startsWith(QLatin1String("[DupDebug]"));
            events << (debug ? QStringLiteral("debug: ") : QStringLiteral("log: ")) + s;
        };
        controller.setOwnProcessId(kOwnPid);
        inserter.attach(controller);
        processor.attach(controller);
        accessibility.setTrusted(true);
        accessibility.activeWindowId = kTargetWindow;
        // Steady-clock time is never zero in a running app.
        scheduler.advance(std::chrono::seconds(10));
    }
    ~InsertionHarness() override { setPrintSink(nullptr); }

    std::shared_ptr<FakeAccessibleElement> focusField(const QString &text, qint64 pid = kOtherPid)
    {
        auto element = std::make_shared<FakeAccessibleElement>();
        element->pid = pid;
        element->rect = QRect(100, 200, 300, 30);
        element->text = text;
        accessibility.setFocused(element);
        return element;
    }

    // A session captured on whatever has the focus now, released and waiting for its text.
    void startFinalizing()
    {
        controller.startSession();
        controller.finishSession();
        scheduler.advance(std::chrono::seconds(1));
        ASSERT_EQ(controller.state(), VoiceSessionState::finalizing);
        events.clear();
        printed.clear();
    }

    // Commits a final text directly and runs the clock until the commit is done.
    void commit(const QString &text, std::chrono::milliseconds runFor = std::chrono::seconds(1))
    {
        committed = false;
        inserter.commitFinal(text, [this] { committed = true; });
        scheduler.advance(runFor);
    }

    QStringList logs() const { return withPrefix(QStringLiteral("log: ")); }
    QStringList withoutDebug() const
    {
        QStringList out;
        for (const QString &e : events)
            if (!e.startsWith(QLatin1String("debug: ")))
                out << e;
        return out;
    }
    QStringList states() const { return withPrefix(QStringLiteral("state: ")); }
    QStringList errors() const { return withPrefix(QStringLiteral("error: ")); }
    QStringList withPrefix(const QString &prefix) const
    {
        QStringList out;
        for (const QString &e : events)
            if (e.startsWith(prefix))
                out << e.mid(prefix.size());
        return out;
    }
    bool printedContains(const QString &piece) const
    {
        return std::any_of(printed.cbegin(), printed.cend(), [&](const QString &l) { return l.contains(piece); });
    }

    // The pipeline's settings, in place of the session's of the same name.
    FakeFinalTextSettings settings;
    FakeClipboard clipboard;
    FakeKeyInjector keyInjector;
    FakePunctuationRestorer punctuation;
    FakeTextCorrector corrector;
    TextInserter inserter{
        InsertionServices{settings, scheduler, accessibility, clipboard, keyInjector, indicators, kOwnPid}};
    FinalTextProcessor processor{FinalTextServices{settings, punctuation, corrector, inserter, indicators}};
    VoiceInputSessionController controller{services({.finalText = &processor})};
    QStringList events;
    QStringList printed;
    bool committed = false;
};

}  // namespace parlendo
