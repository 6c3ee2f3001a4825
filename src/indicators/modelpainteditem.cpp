/*
 * Swaps the model an item draws, moving the frameChanged() connection to the new one, then
 * announces it and requests a frame.
 */
#include "indicators/modelpainteditem.h"

namespace parlendo {

void ModelPaintedItem::setModel(QObject *model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model)
        connect(m_model, SIGNAL(frameChanged()), this, SLOT(requestFrame()));
    emit modelChanged();
    requestFrame();
}

}  // namespace parlendo
