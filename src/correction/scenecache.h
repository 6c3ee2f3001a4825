#pragma once

#include "platform/defaults/defaultsstore.h"
#include "settings/sharedmodels.h"

#include <QMap>
#include <QString>

#include <optional>

namespace parlendo {

// The language model's earlier scene answers, by application identifier, kept in the defaults
// under "scene_llm_cache_v1" as a dictionary of scene names. general is never stored; entries
// never expire. GUI thread; `defaults` must outlive the cache.
class SceneCache {
public:
    static constexpr char kDefaultsKey[] = "scene_llm_cache_v1";

    // Reads the stored dictionary; one that holds anything but texts is ignored whole (and
    // replaced by the next store).
    explicit SceneCache(DefaultsStore &defaults);

    // The stored scene; nothing when there is no entry or it reads as general.
    std::optional<SceneType> cachedScene(const QString &bundleId) const;
    // Stores the scene (replacing an earlier one) and writes the whole dictionary back; nothing
    // for general or an empty identifier.
    void storeScene(const QString &bundleId, SceneType scene);

private:
    DefaultsStore &m_defaults;
    QMap<QString, QString> m_memory;
};

}  // namespace parlendo
