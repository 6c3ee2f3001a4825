#include "indicators/screenedgeglowitem.h"

#include "indicators/screenedgeglowmodel.h"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>

#include <memory>

namespace parlendo {

namespace {

// Keeps the texture it shows, and frees it once the next one is shown or the node goes.
class FieldNode final : public QSGSimpleTextureNode {
public:
    void show(std::unique_ptr<QSGTexture> texture)
    {
        setTexture(texture.get());
        m_texture = std::move(texture);
    }

private:
    std::unique_ptr<QSGTexture> m_texture;
};

}  // namespace

ScreenEdgeGlowItem::ScreenEdgeGlowItem(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

QObject *ScreenEdgeGlowItem::model() const { return m_model; }

void ScreenEdgeGlowItem::setModel(QObject *model)
{
    auto *glow = qobject_cast<ScreenEdgeGlowModel *>(model);
    if (glow == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = glow;
    if (m_model)
        connect(m_model, &ScreenEdgeGlowModel::frameChanged, this, [this] { update(); });
    emit modelChanged();
    update();
}

QSGNode *ScreenEdgeGlowItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<FieldNode *>(old);
    if (!m_model || m_model->field().isNull()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new FieldNode;
        node->setFiltering(QSGTexture::Linear);
    }
    const QImage &field = m_model->field();
    node->show(
        std::unique_ptr<QSGTexture>(window()->createTextureFromImage(field, QQuickWindow::TextureHasAlphaChannel)));
    // One texel per cell, its centre on the cell's centre: the field may reach past the item.
    const int cell = ScreenEdgeGlowModel::kCell;
    node->setRect(QRectF(0, 0, field.width() * cell, field.height() * cell));
    return node;
}

}  // namespace parlendo
