#pragma once

#include <QPointer>
#include <QQuickItem>

namespace parlendo {

class ScreenEdgeGlowModel;

// Draws a ScreenEdgeGlowModel's coarse field as one texture stretched over the display with linear
// filtering, so the scaling itself softens it; no painting on the GUI thread beyond the upload.
class ScreenEdgeGlowItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged)
public:
    explicit ScreenEdgeGlowItem(QQuickItem *parent = nullptr);

    QObject *model() const;
    void setModel(QObject *model);

signals:
    void modelChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QPointer<ScreenEdgeGlowModel> m_model;
};

}  // namespace parlendo
