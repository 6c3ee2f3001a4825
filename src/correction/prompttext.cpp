/*
 * Keeps a prompt as an ordered list of segments marked fixed or user, so that the user's parts can
 * still be told apart after the prompt is put together. Each append ends in appendSegment, which
 * keeps the list free of empty segments and of neighbours of the same kind.
 */
#include "correction/prompttext.h"

#include <QStringList>

namespace parlendo {

PromptText PromptText::fixed(const QString &text) { return PromptText().appendFixed(text); }

PromptText PromptText::user(const QString &text) { return PromptText().appendUser(text); }

PromptText &PromptText::appendFixed(const QString &text)
{
    appendSegment(PromptSegment::Kind::fixed, text);
    return *this;
}

PromptText &PromptText::appendUser(const QString &text)
{
    appendSegment(PromptSegment::Kind::user, text);
    return *this;
}

PromptText &PromptText::append(const PromptText &other)
{
    for (const PromptSegment &segment : other.m_segments)
        appendSegment(segment.kind, segment.text);
    return *this;
}

QString PromptText::toString() const
{
    QString text;
    for (const PromptSegment &segment : m_segments)
        text += segment.text;
    return text;
}

// Returns merged segments, not single appends: "a" and "b" appended in a row come back as one
// "ab".
QStringList PromptText::userTexts() const
{
    QStringList texts;
    for (const PromptSegment &segment : m_segments) {
        if (segment.kind == PromptSegment::Kind::user)
            texts.append(segment.text);
    }
    return texts;
}

void PromptText::appendSegment(PromptSegment::Kind kind, const QString &text)
{
    // Skipping empty text also lets the segments on either side of it merge.
    if (text.isEmpty())
        return;
    if (!m_segments.isEmpty() && m_segments.last().kind == kind)
        m_segments.last().text += text;
    else
        m_segments.append(PromptSegment{kind, text});
}

}  // namespace parlendo
