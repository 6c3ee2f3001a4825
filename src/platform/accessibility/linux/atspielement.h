#pragma once

#include "platform/accessibility/accessibleelement.h"
#include "platform/accessibility/linux/atspibus.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace parlendo {

// An element of another application's accessibility tree, asked over the accessibility bus
// (AtspiBus: every call bounded by its time-out, our event loop running meanwhile). Never build
// one for an element of this process: its bridge answers on our GUI thread.
//
// The role and the interfaces are asked once and kept. A password field's text is never read:
// readText() asks the role first, and an element whose role cannot be read is neither read nor
// written.
class AtspiElement final : public AccessibleElement {
public:
    AtspiElement(std::shared_ptr<const AtspiBus> bus, QString service, QString path, qint64 processId);

    std::optional<qint64> processId() const override { return m_processId; }
    std::optional<QRect> frame() const override;
    Result<std::optional<QString>> readText() const override;
    Secrecy secrecy() const override;
    QString role() const override;
    // Through the EditableText interface. Qt Quick fields (6.4) expose none.
    Result<void> setTextValue(const QString &value) override;

    // Whether the element still reports the focused state; false when it does not answer.
    bool isFocused() const;

private:
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &arguments = {}) const;
    bool describe() const;
    bool hasInterface(const QString &interface) const;

    std::shared_ptr<const AtspiBus> m_bus;
    QString m_service;
    QString m_path;
    qint64 m_processId;
    // Asked once, on first need.
    mutable std::optional<uint> m_role;
    mutable QString m_roleName;
    mutable QStringList m_interfaces;
};

}  // namespace parlendo
