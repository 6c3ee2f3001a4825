// Focus target capture of VoiceInputSessionController: where the session's text will go.

#include "correction/scenedetection.h"
#include "session/context/sessiondiagnostics.h"
#include "session/sessionsettings.h"
#include "session/voiceinputsessioncontroller.h"

namespace parlendo {

void VoiceInputSessionController::captureFocusTarget()
{
    m_targetElement.reset();
    m_capturedElementFrame.reset();
    m_capturedFocusPID.reset();
    m_baseText.clear();
    m_canRealtimeInject = false;
    m_capturedPasswordField = false;
    m_capturedWindowPID = m_services.accessibility.activeProcessId();

    if (!m_services.accessibility.isTrusted()) {
        onLog(QStringLiteral("realtime: accessibility not trusted, skip AX capture"));
        return;
    }
    const AccessibleElementPtr element = m_services.accessibility.focusedElement();
    if (!element) {
        onLog(QStringLiteral("realtime: no focused element"));
        return;
    }
    if (const std::optional<qint64> pid = element->processId()) {
        m_capturedFocusPID = pid;
        if (m_services.settings.sceneAwarenessEnabled()) {
            m_currentScene = m_services.scenes.detectScene(*pid);
            if (m_currentScene == SceneType::coding)
                onLog(QStringLiteral("scene: 检测到编程场景（pid=%1）").arg(*pid));
        } else {
            m_currentScene = SceneType::general;
        }
    }
    m_capturedElementFrame = element->frame();
    m_capturedPasswordField = element->secrecy() == AccessibleElement::Secrecy::password;

    // A password field never yields its text, so it is treated like a field without a value.
    const std::optional<QString> value = element->textValue();
    if (!value) {
        dupTrace(QStringLiteral("capture 无 AX kAXValue，将用键盘粘贴 fallback"));
        onLog(QStringLiteral("realtime: target has no writable AXValue, will use clipboard fallback"));
        return;
    }
    m_targetElement = element;
    m_baseText = *value;
    m_canRealtimeInject = true;
    dupTrace(QStringLiteral("capture AX baseText len=%1 preview=").arg(graphemeCount(*value))
             + graphemePrefix(*value, 48));
    onLog(QStringLiteral("realtime: captured target, baseText='") + graphemePrefix(*value, 30) + QStringLiteral("'"));
}

bool VoiceInputSessionController::hasFocusedElement() const
{
    return m_services.accessibility.focusedElement() != nullptr;
}

QString VoiceInputSessionController::focusSnapshot() const
{
    if (!m_services.accessibility.isTrusted())
        return QStringLiteral("focus=ax-untrusted");
    const AccessibleElementPtr element = m_services.accessibility.focusedElement();
    if (!element)
        return QStringLiteral("focus=no");
    const std::optional<qint64> pid = element->processId();
    const std::optional<QString> value = element->textValue();
    return QStringLiteral("focusPid=") + (pid ? QString::number(*pid) : QStringLiteral("unknown"))
           + (value ? QStringLiteral(" value=") + logPreview(*value) : QStringLiteral(" value=unreadable"));
}

}  // namespace parlendo
