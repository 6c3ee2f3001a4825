#pragma once

#include "platform/accessibility/accessibleelement.h"

struct _AtspiAccessible;

namespace parlendo {

// An element of another application's accessibility tree, read over AT-SPI. Every read is a
// D-Bus call to that application, bounded by the library's call time-out (set by
// AtspiAccessibility). Never build one for an element of this process: its bridge answers on
// the GUI thread, which would be blocked waiting for it.
//
// A password field's text is never read: readText() asks the role first, and an element whose
// role cannot be read is neither read nor written.
class AtspiElement final : public AccessibleElement {
public:
    // Takes a reference of its own on the accessible.
    AtspiElement(_AtspiAccessible *accessible, qint64 processId);
    ~AtspiElement() override;
    AtspiElement(const AtspiElement &) = delete;
    AtspiElement &operator=(const AtspiElement &) = delete;

    std::optional<qint64> processId() const override { return m_processId; }
    std::optional<QRect> frame() const override;
    Result<std::optional<QString>> readText() const override;
    Secrecy secrecy() const override;
    QString role() const override;
    // Through the EditableText interface. Qt Quick fields (6.4) expose none.
    Result<void> setTextValue(const QString &value) override;

private:
    _AtspiAccessible *m_accessible;
    qint64 m_processId;
};

}  // namespace parlendo
