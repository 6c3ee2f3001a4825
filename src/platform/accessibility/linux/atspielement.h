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
// The role, the interfaces and the application's toolkit are asked once and kept. A password
// field's text is never read: readText() asks the role first, and an element whose role cannot
// be read is neither read nor written.
class AtspiElement final : public AccessibleElement {
public:
    AtspiElement(std::shared_ptr<const AtspiBus> bus, QString service, QString path, qint64 processId);

    std::optional<qint64> processId() const override { return m_processId; }
    // The bus name the element was found under: its application's.
    QString applicationId() const override { return m_service; }
    std::optional<QRect> frame() const override;
    Result<std::optional<QString>> readText() const override;
    Secrecy secrecy() const override;
    QString role() const override;
    // Through the EditableText interface. Qt Quick fields (6.4) expose none. A call the
    // application does not answer within the time-out fails with accessibility.write-unknown
    // while the application is still on the bus (it applies the write once it runs again), and
    // with accessibility.write-failed once it is gone.
    Result<void> setTextValue(const QString &value) override;
    // InsertText's offset and length are counted as the application's toolkit counts (told by
    // its ToolkitName): Qt in UTF-16 units, GTK and the others as AT-SPI defines them, the
    // offset in characters and the length in UTF-8 bytes. In a Qt application the text is read
    // first to find the offset (unless it is 0); that read failing fails the write, unsent.
    Result<void> insertText(int position, const QString &text) override;
    // Ranges and the caret in characters, converted to and from Qt's UTF-16 offsets as
    // insertText() does.
    Result<void> deleteText(int position, int length) override;
    Result<int> caretOffset() const override;
    Result<void> setCaretOffset(int position) override;

    // Whether the element still reports the focused state; false when it does not answer.
    bool isFocused() const;

private:
    enum class Toolkit { qt, other };

    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &arguments = {}) const;
    bool describe() const;
    bool hasInterface(const QString &interface) const;
    QDBusMessage toolkitNameCall() const;
    void noteToolkit(const QDBusMessage &reply) const;
    std::optional<Toolkit> toolkit() const;
    QDBusMessage textPropertyCall(const QString &name) const;
    Result<void> checkWritable() const;
    Result<void> checkReadable() const;
    Result<Toolkit> knownToolkit() const;
    // The text as the toolkit counts its offsets: read only where they are not characters (Qt).
    Result<QString> offsetText(Toolkit toolkit) const;
    static Result<int> toolkitOffset(const QString &offsetText, int position, Toolkit toolkit);
    // The toolkit's offsets for these character positions, from one reading of the text.
    Result<QList<int>> toolkitOffsets(const QList<int> &positions) const;
    Result<void> writeAnswer(const QDBusMessage &reply) const;

    std::shared_ptr<const AtspiBus> m_bus;
    QString m_service;
    QString m_path;
    qint64 m_processId;
    // Asked once, on first need.
    mutable std::optional<uint> m_role;
    mutable QString m_roleName;
    mutable QStringList m_interfaces;
    mutable std::optional<Toolkit> m_toolkit;
};

}  // namespace parlendo
