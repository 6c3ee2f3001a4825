#pragma once

#include "core/log.h"
#include "sessiondoubles.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace parlendo {

// A controller wired to doubles on a virtual clock. Every callback lands in `events` in call
// order ("state: Armed", "log: …", "error: …", "interim: …", "final: …", "level: …"); standard
// output lands in `printed`.
class SessionHarness : public ::testing::Test, protected SessionDoubles {
protected:
    SessionHarness()
    {
        setPrintSink([this](const QString &line) { printed << line; });
        controller.onStateChanged = [this](const QString &s) { events << QStringLiteral("state: ") + s; };
        controller.onInterim = [this](const QString &s) { events << QStringLiteral("interim: ") + s; };
        controller.onFinal = [this](const QString &s) { events << QStringLiteral("final: ") + s; };
        controller.onError = [this](const QString &s) { events << QStringLiteral("error: ") + s; };
        controller.onLog = [this](const QString &s) { events << QStringLiteral("log: ") + s; };
        controller.onAudioLevel = [this](float l) { events << QStringLiteral("level: %1").arg(l); };
        accessibility.setTrusted(true);
        controller.registerSystemObservers();
    }
    ~SessionHarness() override { setPrintSink(nullptr); }

    // Events and printed lines so far, cleared for the next step.
    QStringList takeEvents() { return std::exchange(events, {}); }
    QStringList takePrinted() { return std::exchange(printed, {}); }
    QStringList logs() const
    {
        QStringList out;
        for (const QString &e : events)
            if (e.startsWith(QLatin1String("log: ")))
                out << e.mid(5);
        return out;
    }

    // The right Control key going down and up, with extra modifiers held.
    void press(quint64 extra = 0) { keys.change(ModifierKey::RightControl, ModifierFlag::Control | extra); }
    void release(quint64 extra = 0) { keys.change(ModifierKey::RightControl, extra); }

    // A focused text field of another process.
    std::shared_ptr<FakeAccessibleElement> focusField(const QString &text, qint64 pid = 4242)
    {
        auto element = std::make_shared<FakeAccessibleElement>();
        element->pid = pid;
        element->rect = QRect(100, 200, 300, 30);
        element->text = text;
        accessibility.setFocused(element);
        return element;
    }

    VoiceInputSessionController controller{services()};
    QStringList events;
    QStringList printed;
};

}  // namespace parlendo
