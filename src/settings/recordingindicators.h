#pragma once

namespace parlendo {

// What the settings object needs of the recording indicators: hiding every one of them, whatever
// style is current, after the style changes. GUI thread; cannot fail.
class RecordingIndicators {
public:
    virtual ~RecordingIndicators() = default;
    virtual void hideAll() = 0;
};

// Stands in until the indicators exist.
class NoRecordingIndicators final : public RecordingIndicators {
public:
    void hideAll() override {}
};

}  // namespace parlendo
