/*
 * Stores the new text before emitting, so listeners read it already changed.
 */
#include "app/recordingstatus.h"

namespace parlendo {

void RecordingStatus::setStateText(const QString &text)
{
    if (text == m_stateText)
        return;
    m_stateText = text;
    emit stateTextChanged();
}

}  // namespace parlendo
