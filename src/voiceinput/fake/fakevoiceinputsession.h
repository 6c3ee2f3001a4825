/*
 * Stands in for a session by noting start and stop requests in call order and keeping the latest
 * level handler, which deliverLevel() calls directly.
 */
#pragma once

#include "voiceinput/voiceinputsession.h"

#include <QStringList>

namespace parlendo {

// Records the page's calls; deliverLevel() plays a captured buffer's level.
class FakeVoiceInputSession final : public VoiceInputSession {
public:
    void manualStart() override { calls << QStringLiteral("manualStart"); }
    void manualStop() override { calls << QStringLiteral("manualStop"); }
    void setAudioLevelHandler(LevelHandler handler) override
    {
        levelHandler = std::move(handler);
        // Replacements count too, so installing twice gives 2.
        ++handlerInstalls;
    }

    void deliverLevel(float level)
    {
        // Calling an empty std::function would throw.
        if (levelHandler)
            levelHandler(level);
    }

    QStringList calls;
    LevelHandler levelHandler;
    int handlerInstalls = 0;
};

}  // namespace parlendo
