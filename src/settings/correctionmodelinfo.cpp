/*
 * Holds a fixed table of downloadable language models and answers questions about them by id. The
 * table is converted once into the public records that lists show, while download paths, MLX
 * repositories and text keys stay behind in the table and are fetched by id on demand. A record's
 * id is therefore its link back to its row and must match it exactly. Unknown ids do not fail:
 * each lookup has its own fallback, be it another record, an empty optional, a default repository
 * or the caller's text.
 */
#include "correctionmodelinfo.h"

#include "hub/hubbase.h"
#include "localization.h"

namespace parlendo {

namespace {

// Plain pointers and bools let the whole table be constexpr. Entries are initialised by position,
// so inserting or reordering a field means changing every entry; two neighbouring strings swapped
// by mistake would still compile.
struct Row {
    const char *id;
    const char *name;
    const char *languageFocus;
    const char *paramSize;
    const char *ggufSize;
    const char *mlxSize;
    const char *memory;
    const char *description;
    bool recommended;
    // Split at bare commas without trimming, so a space after a comma would become part of the
    // language code.
    const char *suitableLanguages;  // comma-separated
    bool supportsMLX;
    // Starts with a slash because it is appended directly to the hub base.
    const char *ggufPath;
    // Null selects kDefaultMlxRepo in mlxRepoId().
    const char *mlxRepo;
    // A key for localizedText(), not text to show; the same holds for descriptionKey.
    const char *focusKey;
    const char *descriptionKey;
};

// Row order matters twice: it is the order of availableModels(), and the first recommended row is
// what find() returns for an unknown id. Two rows are recommended, and qwen2.5-1.5b-q4 wins
// because it precedes qwen2.5-3b-q4. Changing an id makes a setting that still holds the old one
// resolve to that fallback.
constexpr Row kRows[] = {
    {"qwen2.5-0.5b-q4", "Qwen2.5-0.5B Q4", "中/韩", "0.5B", "~470 MB", "~265 MB", "~600 MB",
     "最省内存与磁盘，适合老机器", false, "zh,ko", true,
     "/Qwen/Qwen2.5-0.5B-Instruct-GGUF/resolve/main/qwen2.5-0.5b-instruct-q4_k_m.gguf",
     "mlx-community/Qwen2.5-0.5B-Instruct-4bit", textKey("correction.focus.zh_ko"),
     textKey("correction.description.qwen25_05b_q4")},
    {"qwen2.5-0.5b-q8", "Qwen2.5-0.5B Q8", "中/韩", "0.5B", "~645 MB", "~265 MB", "~750 MB",
     "轻量但 Q8 略准于 Q4，速度仍快", false, "zh,ko", true,
     "/Qwen/Qwen2.5-0.5B-Instruct-GGUF/resolve/main/qwen2.5-0.5b-instruct-q8_0.gguf",
     "mlx-community/Qwen2.5-0.5B-Instruct-4bit", textKey("correction.focus.zh_ko"),
     textKey("correction.description.qwen25_05b_q8")},
    {"qwen2.5-1.5b-q4", "Qwen2.5-1.5B Q4", "中/韩", "1.5B", "~1.05 GB", "~900 MB", "~1.2 GB",
     "速度与质量平衡，中韩首选入门", true, "zh,ko", true,
     "/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/qwen2.5-1.5b-instruct-q4_k_m.gguf",
     "mlx-community/Qwen2.5-1.5B-Instruct-4bit", textKey("correction.focus.zh_ko"),
     textKey("correction.description.qwen25_15b_q4")},
    {"qwen2.5-1.5b-q8", "Qwen2.5-1.5B Q8", "中/韩", "1.5B", "~1.8 GB", "~1.6 GB", "~2.0 GB",
     "同参数量下更高精度，纠错更稳", false, "zh,ko", true,
     "/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/qwen2.5-1.5b-instruct-q8_0.gguf",
     "mlx-community/Qwen2.5-1.5B-Instruct-8bit", textKey("correction.focus.zh_ko"),
     textKey("correction.description.qwen25_15b_q8")},
    {"qwen2.5-3b-q4", "Qwen2.5-3B Q4", "中/韩", "3B", "~1.9 GB", "~1.8 GB", "~2.5 GB", "更强语义，长句书面语润色更好",
     true, "zh,ko", true, "/Qwen/Qwen2.5-3B-Instruct-GGUF/resolve/main/qwen2.5-3b-instruct-q4_k_m.gguf",
     "mlx-community/Qwen2.5-3B-Instruct-4bit", textKey("correction.focus.zh_ko"),
     textKey("correction.description.qwen25_3b_q4")},
    {"qwen2.5-3b-q8", "Qwen2.5-3B Q8", "中/韩", "3B", "~3.2 GB", "~3.0 GB", "~4.0 GB", "3B 档最高质量，适合内存充裕",
     false, "zh,ko", true, "/Qwen/Qwen2.5-3B-Instruct-GGUF/resolve/main/qwen2.5-3b-instruct-q8_0.gguf",
     "mlx-community/Qwen2.5-3B-Instruct-8bit", textKey("correction.focus.zh_ko"),
     textKey("correction.description.qwen25_3b_q8")},
    {"llama-3.2-1b-q4", "Llama 3.2 1B Q4", "英文", "1B", "~770 MB", "~750 MB", "~1.1 GB",
     "轻量英文模型，速度快，英文口语纠错", false, "en", true,
     "/quillane/Llama-3.2-1B-Instruct-GGUF/resolve/main/Llama-3.2-1B-Instruct-Q4_K_M.gguf",
     "mlx-community/Llama-3.2-1B-Instruct-4bit", textKey("correction.focus.en"),
     textKey("correction.description.llama32_1b_q4")},
    {"llama-3.2-3b-q4", "Llama 3.2 3B Q4", "英/欧语", "3B", "~2.0 GB", "~1.9 GB", "~3.0 GB",
     "英文及德/法/西/意语 ASR 纠错，官方多语支持", false, "en,de,fr,es,it,pt", true,
     "/quillane/Llama-3.2-3B-Instruct-GGUF/resolve/main/Llama-3.2-3B-Instruct-Q4_K_M.gguf",
     "mlx-community/Llama-3.2-3B-Instruct-4bit", textKey("correction.focus.en_eu"),
     textKey("correction.description.llama32_3b_q4")},
    {"gemma-2-2b-jpn-q4", "Gemma 2 2B JPN Q4", "日文", "2B", "~1.4 GB", "~1.3 GB", "~1.8 GB",
     "日语文本特化（Stockmark 系），日语识别后纠错", false, "ja", true,
     "/quillane/gemma-2-2b-jpn-it-GGUF/resolve/main/gemma-2-2b-jpn-it-Q4_K_M.gguf",
     "mlx-community/gemma-2-2b-jpn-it-4bit", textKey("correction.focus.ja"),
     textKey("correction.description.gemma2_2b_jpn_q4")},
    {"eurollm-1.7b-q4", "EuroLLM 1.7B Q4", "欧洲语", "1.7B", "~1.0 GB", "—", "~1.5 GB",
     "专为欧盟 24 种语言训练，德/法/西/意/荷/波等", false, "de,fr,es,it,pt,nl,pl,ko", false,
     "/QuantFactory/EuroLLM-1.7B-Instruct-GGUF/resolve/main/EuroLLM-1.7B-Instruct.Q4_K_M.gguf",
     nullptr /* no MLX form: the default repository below */, textKey("correction.focus.eu"),
     textKey("correction.description.eurollm_17b_q4")},
};

// The same repository as in the qwen2.5-1.5b-q4 row, which is also the record find() falls back
// to, so both fallbacks agree for an unknown id. Keep them in step when the recommended rows
// change.
constexpr const char kDefaultMlxRepo[] = "mlx-community/Qwen2.5-1.5B-Instruct-4bit";

// Linear scan with an exact, case-sensitive match. The pointer refers to the static table, so it
// stays valid and nobody owns it; callers must handle null for an unknown id.
const Row *rowFor(const QString &id)
{
    for (const Row &row : kRows) {
        if (id == QString::fromUtf8(row.id))
            return &row;
    }
    return nullptr;
}

QList<CorrectionModelInfo> buildCatalogue()
{
    QList<CorrectionModelInfo> list;
    for (const Row &row : kRows) {
        CorrectionModelInfo info;
        info.id = QString::fromUtf8(row.id);
        info.name = QString::fromUtf8(row.name);
        // The table holds Chinese text, so the conversion has to be from UTF-8; a Latin-1 one
        // would garble it.
        info.languageFocus = QString::fromUtf8(row.languageFocus);
        info.paramSize = QString::fromUtf8(row.paramSize);
        info.ggufSize = QString::fromUtf8(row.ggufSize);
        info.mlxSize = QString::fromUtf8(row.mlxSize);
        info.memory = QString::fromUtf8(row.memory);
        info.description = QString::fromUtf8(row.description);
        info.recommended = row.recommended;
        // "zh,ko" becomes the two entries zh and ko; "ja" becomes a list of one.
        info.suitableLanguages = QString::fromUtf8(row.suitableLanguages).split(QLatin1Char(','));
        info.supportsMLX = row.supportsMLX;
        list.append(info);
    }
    return list;
}

}  // namespace

const QList<CorrectionModelInfo> &CorrectionModelInfo::availableModels()
{
    // Built on the first call; C++ guarantees that concurrent first calls still initialise it
    // once. Later calls return the same list, so references to it remain valid.
    static const QList<CorrectionModelInfo> catalogue = buildCatalogue();
    return catalogue;
}

CorrectionModelInfo CorrectionModelInfo::find(const QString &id)
{
    const QList<CorrectionModelInfo> &models = availableModels();
    for (const CorrectionModelInfo &model : models) {
        if (model.id == id)
            return model;
    }
    // A separate pass, run only after no id matched. Testing both conditions in one loop would
    // return qwen2.5-1.5b-q4 for qwen2.5-3b-q8, because the recommended row comes earlier.
    for (const CorrectionModelInfo &model : models) {
        if (model.recommended)
            return model;
    }
    // Reached only if no row is recommended; front() needs a non-empty list, which the non-empty
    // table ensures.
    return models.front();
}

std::optional<QUrl> CorrectionModelInfo::ggufDownloadURL() const
{
    // Only the id of this record is used, so its other fields may be unset.
    const Row *row = rowFor(id);
    if (!row)
        return std::nullopt;
    // Strict parsing leaves a malformed hub base as an invalid URL instead of repairing it, and
    // the caller then gets nothing rather than a guessed address.
    const QUrl url(currentHubBaseURL() + QString::fromUtf8(row->ggufPath), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString CorrectionModelInfo::mlxRepoId() const
{
    const Row *row = rowFor(id);
    // Covers two cases with one default: no row for the id, and a row without an MLX form such as
    // eurollm-1.7b-q4. The row test must come first, as it guards the dereference.
    return QString::fromUtf8(row && row->mlxRepo ? row->mlxRepo : kDefaultMlxRepo);
}

QString localizedCorrectionFocus(const QString &modelId, const QString &fallback, AppSupportedLocale locale)
{
    const Row *row = rowFor(modelId);
    // The fallback is used only when no row has this id; for a known id the result is whatever
    // localizedText() gives for the key.
    return row ? localizedText(QString::fromUtf8(row->focusKey), locale) : fallback;
}

QString localizedCorrectionDescription(const QString &modelId, const QString &fallback, AppSupportedLocale locale)
{
    const Row *row = rowFor(modelId);
    return row ? localizedText(QString::fromUtf8(row->descriptionKey), locale) : fallback;
}

}  // namespace parlendo
