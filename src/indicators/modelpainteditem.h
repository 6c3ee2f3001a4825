#pragma once

#include "ui/painting/offthreadpainteditem.h"

#include <QPointer>

namespace parlendo {

// A painted item that draws one of the indicators' models: it takes the model as a property and
// draws a new frame (off the GUI thread) whenever the model emits frameChanged(). Subclasses read
// it through modelAs<T>().
class ModelPaintedItem : public OffThreadPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged)
public:
    using OffThreadPaintedItem::OffThreadPaintedItem;

    QObject *model() const { return m_model; }
    void setModel(QObject *model);

signals:
    void modelChanged();

protected:
    // The model as the subclass expects it; null when there is none or it is of another kind.
    template <typename Model>
    Model *modelAs() const
    {
        return qobject_cast<Model *>(m_model.data());
    }

private:
    QPointer<QObject> m_model;
};

}  // namespace parlendo
