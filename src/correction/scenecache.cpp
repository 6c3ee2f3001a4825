/*
 * Mirrors the stored scene names in a map that is filled once at construction and answers lookups
 * without reading the defaults again. A store updates the map first and then writes the whole of
 * it out, so scenes remembered earlier are kept.
 */
#include "correction/scenecache.h"

#include "correction/scenename.h"

namespace parlendo {

SceneCache::SceneCache(DefaultsStore &defaults) : m_defaults(defaults)
{
    const std::optional<QVariantMap> stored = m_defaults.dictionary(QLatin1String(kDefaultsKey));
    if (!stored)
        return;
    // Filled separately, so a value that is not text leaves m_memory empty rather than half
    // loaded.
    QMap<QString, QString> memory;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return;
        memory.insert(it.key(), it.value().toString());
    }
    m_memory = memory;
}

std::optional<SceneType> SceneCache::cachedScene(const QString &bundleId) const
{
    const auto it = m_memory.constFind(bundleId);
    if (it == m_memory.cend())
        return std::nullopt;
    const SceneType scene = parseSceneType(*it);
    if (scene == SceneType::general)
        return std::nullopt;
    return scene;
}

void SceneCache::storeScene(const QString &bundleId, SceneType scene)
{
    if (scene == SceneType::general || bundleId.isEmpty())
        return;
    m_memory.insert(bundleId, sceneName(scene));
    QVariantMap stored;
    for (auto it = m_memory.cbegin(); it != m_memory.cend(); ++it)
        stored.insert(it.key(), it.value());
    m_defaults.setObject(QLatin1String(kDefaultsKey), stored);
}

}  // namespace parlendo
