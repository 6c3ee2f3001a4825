#include "platform/accessibility/linux/atspielement.h"

#include <atspi/atspi.h>

#include <memory>

namespace parlendo {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

std::optional<AtspiRole> roleOf(AtspiAccessible *accessible)
{
    GError *rawError = nullptr;
    const AtspiRole role = atspi_accessible_get_role(accessible, &rawError);
    const GErrorPtr error(rawError);
    return error ? std::nullopt : std::optional<AtspiRole>(role);
}

}  // namespace

AtspiElement::AtspiElement(AtspiAccessible *accessible, qint64 processId)
    : m_accessible(ATSPI_ACCESSIBLE(g_object_ref(accessible))),
      m_processId(processId)
{}

AtspiElement::~AtspiElement() { g_object_unref(m_accessible); }

std::optional<QRect> AtspiElement::frame() const
{
    const GObjectPtr<AtspiComponent> component(atspi_accessible_get_component_iface(m_accessible));
    if (!component)
        return std::nullopt;
    GError *rawError = nullptr;
    const std::unique_ptr<AtspiRect, GFree> rect(
        atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &rawError));
    const GErrorPtr error(rawError);
    if (error || !rect || rect->width < 0 || rect->height < 0)
        return std::nullopt;
    return QRect(rect->x, rect->y, rect->width, rect->height);
}

Result<std::optional<QString>> AtspiElement::readText() const
{
    switch (secrecy()) {
    case Secrecy::plain:
        break;
    case Secrecy::password:
        return std::optional<QString>();
    case Secrecy::unknown:
        return Error::make(QStringLiteral("accessibility.read-failed"), QStringLiteral("role unreadable"));
    }
    const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(m_accessible));
    if (!text)
        return std::optional<QString>();
    GError *rawError = nullptr;
    const std::unique_ptr<gchar, GFree> value(atspi_text_get_text(text.get(), 0, -1, &rawError));
    const GErrorPtr error(rawError);
    if (error)
        return Error::make(QStringLiteral("accessibility.read-failed"), QString::fromUtf8(error->message));
    if (!value)
        return Error::make(QStringLiteral("accessibility.read-failed"), QStringLiteral("no answer"));
    return std::optional<QString>(QString::fromUtf8(value.get()));
}

AccessibleElement::Secrecy AtspiElement::secrecy() const
{
    const std::optional<AtspiRole> role = roleOf(m_accessible);
    if (!role)
        return Secrecy::unknown;
    return *role == ATSPI_ROLE_PASSWORD_TEXT ? Secrecy::password : Secrecy::plain;
}

QString AtspiElement::role() const
{
    GError *rawError = nullptr;
    const std::unique_ptr<gchar, GFree> name(atspi_accessible_get_role_name(m_accessible, &rawError));
    const GErrorPtr error(rawError);
    return error || !name ? QString() : QString::fromUtf8(name.get());
}

Result<void> AtspiElement::setTextValue(const QString &value)
{
    if (isPassword())
        return Error::make(QStringLiteral("accessibility.password"));
    const GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(m_accessible));
    if (!editable)
        return Error::make(QStringLiteral("accessibility.not-editable"), role());
    GError *rawError = nullptr;
    const gboolean taken = atspi_editable_text_set_text_contents(editable.get(), value.toUtf8().constData(), &rawError);
    const GErrorPtr error(rawError);
    if (error)
        return Error::make(QStringLiteral("accessibility.write-failed"), QString::fromUtf8(error->message));
    if (!taken)
        return Error::make(QStringLiteral("accessibility.write-failed"), QStringLiteral("refused"));
    return {};
}

}  // namespace parlendo
