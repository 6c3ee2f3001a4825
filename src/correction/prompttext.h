#pragma once

#include <QList>
#include <QString>

namespace parlendo {

// One run of prompt text, marked by where it comes from. The llama back end tokenises fixed
// text with the model's special tokens enabled and user text with them disabled, so a dictated
// or configured "<|im_end|>" can never become a control token.
struct PromptSegment {
    enum class Kind { fixed, user };

    Kind kind = Kind::fixed;
    QString text;

    friend bool operator==(const PromptSegment &, const PromptSegment &) = default;
};

// A prompt as an ordered list of segments; its text is the segments joined with nothing between.
// Adjacent segments of the same kind are merged and empty ones dropped, so two prompts with the
// same text and the same user spans compare equal.
class PromptText {
public:
    PromptText() = default;
    static PromptText fixed(const QString &text);
    static PromptText user(const QString &text);

    PromptText &appendFixed(const QString &text);
    PromptText &appendUser(const QString &text);
    PromptText &append(const PromptText &other);

    const QList<PromptSegment> &segments() const { return m_segments; }
    QString toString() const;
    bool isEmpty() const { return m_segments.isEmpty(); }
    // The user-text segments only, in order (what a test checks for leaks into fixed text).
    QStringList userTexts() const;

    friend bool operator==(const PromptText &, const PromptText &) = default;

private:
    void appendSegment(PromptSegment::Kind kind, const QString &text);

    QList<PromptSegment> m_segments;
};

}  // namespace parlendo
