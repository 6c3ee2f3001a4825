// Focus target capture of VoiceInputSessionController: where the session's text will go.

#include "correction/scenedetection.h"
#include "session/context/sessiondiagnostics.h"
#include "session/sessionsettings.h"
#include "session/voiceinputsessioncontroller.h"

namespace parlendo {

namespace {

const QString kUntrusted = QStringLiteral("focus=ax-untrusted");
const QString kNoFocus = QStringLiteral("focus=no");

QString describeFocus(const std::optional<qint64> &pid, const std::optional<QString> &value)
{
    return QStringLiteral("focusPid=") + (pid ? QString::number(*pid) : QStringLiteral("unknown"))
           + (value ? QStringLiteral(" value=") + logPreview(*value) : QStringLiteral(" value=unreadable"));
}

}  // namespace

void VoiceInputSessionController::captureFocusTarget() { takeFocusTarget(readFocusTarget()); }

VoiceInputSessionController::FocusCapture VoiceInputSessionController::readFocusTarget()
{
    FocusCapture capture;
    capture.target.window = m_services.accessibility.activeWindow();
    capture.target.processId = m_services.accessibility.activeProcessId();
    if (!m_services.accessibility.isTrusted()) {
        onLog(QStringLiteral("realtime: accessibility not trusted, skip AX capture"));
        capture.description = kUntrusted;
        return capture;
    }
    const AccessibleElementPtr element = m_services.accessibility.focusedElement();
    if (!element) {
        onLog(QStringLiteral("realtime: no focused element"));
        capture.description = kNoFocus;
        return capture;
    }
    capture.focusPID = element->processId();
    capture.target.application = element->applicationId();
    if (capture.focusPID) {
        // Detected whatever the setting: text bound for code keeps its dots and marks either way;
        // the correction service alone decides what scene awareness changes.
        capture.scene = m_services.scenes.detectScene(*capture.focusPID);
        if (m_services.settings.sceneAwarenessEnabled() && capture.scene == SceneType::coding)
            onLog(QStringLiteral("scene: 检测到编程场景（pid=%1）").arg(*capture.focusPID));
    }
    capture.frame = element->frame();
    capture.passwordField = element->secrecy() == AccessibleElement::Secrecy::password;

    // A password field never yields its text, so it is treated like a field without a value.
    const std::optional<QString> value = element->textValue();
    capture.description = describeFocus(capture.focusPID, value);
    if (!value) {
        dupTrace(QStringLiteral("capture 无 AX kAXValue，将用键盘粘贴 fallback"));
        onLog(QStringLiteral("realtime: target has no writable AXValue, will use clipboard fallback"));
        return capture;
    }
    capture.element = element;
    capture.baseText = *value;
    dupTrace(QStringLiteral("capture AX baseText len=%1 preview=").arg(graphemeCount(*value))
             + graphemePrefix(*value, 48));
    onLog(QStringLiteral("realtime: captured target, baseText='") + graphemePrefix(*value, 30) + QStringLiteral("'"));
    return capture;
}

void VoiceInputSessionController::takeFocusTarget(const FocusCapture &capture)
{
    m_targetElement = capture.element;
    m_capturedElementFrame = capture.frame;
    // Without accessibility the focus is known only as far as the window system tells it: the
    // process of the window in front, which is enough to tell our own windows from the rest.
    m_capturedFocusPID = capture.focusPID ? capture.focusPID : capture.target.processId;
    m_capturedTarget = capture.target;
    m_capturedPasswordField = capture.passwordField;
    m_baseText = capture.baseText;
    m_canRealtimeInject = capture.element != nullptr;
    if (capture.scene)
        m_currentScene = *capture.scene;
}

bool VoiceInputSessionController::hasFocusedElement() const
{
    return m_services.accessibility.focusedElement() != nullptr;
}

QString VoiceInputSessionController::focusSnapshot() const
{
    if (!m_services.accessibility.isTrusted())
        return kUntrusted;
    const AccessibleElementPtr element = m_services.accessibility.focusedElement();
    if (!element)
        return kNoFocus;
    const std::optional<qint64> pid = element->processId();
    return describeFocus(pid, element->textValue());
}

}  // namespace parlendo
