#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace parlendo {

// textColorOn() for the views: TextContrast.colorOn([fills], alpha).
class TextContrast : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QColor colorOn(const QVariantList &backgrounds, qreal alpha = 1) const;
};

}  // namespace parlendo
