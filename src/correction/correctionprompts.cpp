/*
 * Assembles the texts a correction model receives: system prompt, user message, and the prompts
 * that sort an application into a scene. buildSystemPrompt() branches on the session mode; for a
 * transcription it picks a base prompt, then adds the filler line, the dictionary and the scene
 * paragraph in that order. Words that come from the user or the system go in through PromptText's
 * user calls, the literals through its fixed calls. The functions keep no state between calls
 * apart from one cached default prompt, and language codes are lower-cased at the public entry
 * points before they are compared.
 */
#include "correction/correctionprompts.h"

#include "settings/correctionmodelinfo.h"

namespace parlendo {

namespace {

// The texts the model receives. \n is one line feed; nothing ends with one unless written.
// clang-format off
constexpr char16_t kStrictEn[] = u"You are a speech-to-text correction engine. Fix typos, repeated words, and punctuation in the following transcript. Keep the original meaning unchanged.\n"
    "Strict rules:\n"
    "- Only fix errors and repetitions — do not rewrite, continue, answer, or explain\n"
    "- Do not turn questions into statements\n"
    "- Do not add information not present in the original\n"
    "- If nothing needs fixing, output the input unchanged\n"
    "- Output only the corrected text, one line";
constexpr char16_t kStrictJa[] = u"あなたは音声認識テキストの修正エンジンです。以下の音声認識テキストの誤字・重複語・句読点を修正し、原意を変えないでください。\n"
    "厳格なルール：\n"
    "- 誤字と重複のみ修正し、書き換え・続き・回答・説明は一切しない\n"
    "- 疑問文を平叙文に変えない\n"
    "- 原文にない内容を追加しない\n"
    "- 修正不要なら入力をそのまま出力\n"
    "- 修正後のテキストのみを1行で出力";
constexpr char16_t kStrictKo[] = u"당신은 음성 인식 텍스트 교정 엔진입니다. 아래 음성 인식 텍스트의 오타, 반복 단어, 구두점을 수정하고 원래 의미를 유지하세요.\n"
    "엄격한 규칙:\n"
    "- 오류와 반복만 수정 — 재작성, 이어쓰기, 답변, 설명 금지\n"
    "- 의문문을 평서문으로 바꾸지 않기\n"
    "- 원문에 없는 내용 추가 금지\n"
    "- 수정이 필요 없으면 그대로 출력\n"
    "- 교정된 텍스트만 한 줄로 출력";
constexpr char16_t kStrictDe[] = u"Du bist eine Spracherkennungs-Korrektur-Engine. Korrigiere Tippfehler, Wortwiederholungen und Zeichensetzung im folgenden Transkript. Behalte die urspruengliche Bedeutung bei.\n"
    "Strenge Regeln:\n"
    "- Nur Fehler und Wiederholungen korrigieren — nicht umschreiben, fortsetzen, antworten oder erklaeren\n"
    "- Fragen nicht in Aussagen umwandeln\n"
    "- Keine Informationen hinzufuegen, die nicht im Original stehen\n"
    "- Wenn nichts zu korrigieren ist, Eingabe unveraendert ausgeben\n"
    "- Nur den korrigierten Text ausgeben, eine Zeile";
constexpr char16_t kStrictFr[] = u"Tu es un moteur de correction de transcription vocale. Corrige les fautes de frappe, les mots repetes et la ponctuation dans la transcription suivante. Garde le sens original inchange.\n"
    "Regles strictes :\n"
    "- Corrige uniquement les erreurs et repetitions — pas de reecriture, continuation, reponse ou explication\n"
    "- Ne transforme pas les questions en affirmations\n"
    "- N'ajoute pas d'informations absentes de l'original\n"
    "- Si rien ne doit etre corrige, renvoie l'entree telle quelle\n"
    "- Renvoie uniquement le texte corrige, une seule ligne";
constexpr char16_t kStrictEs[] = u"Eres un motor de correccion de transcripcion de voz. Corrige errores tipograficos, palabras repetidas y puntuacion en la siguiente transcripcion. Mantén el significado original sin cambios.\n"
    "Reglas estrictas:\n"
    "- Solo corregir errores y repeticiones — no reescribir, continuar, responder ni explicar\n"
    "- No convertir preguntas en afirmaciones\n"
    "- No agregar informacion que no este en el original\n"
    "- Si no hay nada que corregir, devolver la entrada sin cambios\n"
    "- Solo devolver el texto corregido, una linea";
constexpr char16_t kStrictIt[] = u"Sei un motore di correzione della trascrizione vocale. Correggi errori di battitura, parole ripetute e punteggiatura nella seguente trascrizione. Mantieni il significato originale invariato.\n"
    "Regole rigide:\n"
    "- Correggi solo errori e ripetizioni — non riscrivere, continuare, rispondere o spiegare\n"
    "- Non trasformare le domande in affermazioni\n"
    "- Non aggiungere informazioni non presenti nell'originale\n"
    "- Se non c'è nulla da correggere, restituisci l'input invariato\n"
    "- Restituisci solo il testo corretto, una riga";
constexpr char16_t kStrictPt[] = u"Voce e um motor de correcao de transcricao de voz. Corrija erros de digitacao, palavras repetidas e pontuacao na seguinte transcricao. Mantenha o significado original inalterado.\n"
    "Regras rigorosas:\n"
    "- Apenas corrija erros e repeticoes — nao reescreva, continue, responda ou explique\n"
    "- Nao transforme perguntas em afirmacoes\n"
    "- Nao adicione informacoes que nao estejam no original\n"
    "- Se nao houver nada para corrigir, retorne a entrada sem alteracoes\n"
    "- Retorne apenas o texto corrigido, uma linha";
// The fallback of baseCorrectionPrompt() for a code without a row of its own, such as "zh" or
// "auto", and the text of defaultCorrectionPrompt().
constexpr char16_t kStrictZh[] = u"你是语音转文字纠错引擎。修正下面这段语音识别文本中的错别字、重复词和标点，保持原意不变。\n"
    "严格规则：\n"
    "- 只修正错字和重复，不改写、不续写、不回答、不解释\n"
    "- 不要把疑问句改成陈述句\n"
    "- 不要添加原文没有的内容\n"
    "- 无需修改则原样输出\n"
    "- 仅输出修正后的文本一行";
// Chosen by the language focus alone, whatever language was recognised; kFocusOtherJa below is the
// one chosen by the code "ja".
constexpr char16_t kFocusJaFocus[] = u"あなたは音声認識テキストの校正アシスタントです。\n"
    "誤変換・誤字脱字・不自然な表現を直し、句読点を適切に補います。\n"
    "意味を変えず、追加の説明や会話は一切せず、校正後の本文のみを1つ出力してください。\n"
    "修正不要なら入力をそのまま出力してください。";
constexpr char16_t kFocusEnFocus[] = u"You fix speech-to-text transcripts in English.\n"
    "Correct mishearings, spelling, grammar, and punctuation. Keep meaning unchanged.\n"
    "Do not chat, explain, or add text—output only the corrected transcript.\n"
    "If nothing needs fixing, output the input unchanged.";
// This and the next three apply when the focus is European and the code names their language; the
// same code under another focus does not reach them.
constexpr char16_t kFocusEuDe[] = u"Du korrigierst Spracherkennungstexte auf Deutsch.\n"
    "Berichtige Fehler, Rechtschreibung, Grammatik und Zeichensetzung. Bedeutung unverändert lassen.\n"
    "Gib nur den korrigierten Text aus, keine Erklärungen.";
constexpr char16_t kFocusEuFr[] = u"Tu corriges les transcriptions de reconnaissance vocale en français.\n"
    "Corrige les erreurs, l'orthographe, la grammaire et la ponctuation. Ne change pas le sens.\n"
    "Retourne uniquement le texte corrigé, sans explication.";
constexpr char16_t kFocusEuEs[] = u"Corriges transcripciones de reconocimiento de voz en español.\n"
    "Corrige errores, ortografía, gramática y puntuación. No cambies el significado.\n"
    "Devuelve solo el texto corregido, sin explicaciones.";
constexpr char16_t kFocusEuIt[] = u"Correggi le trascrizioni del riconoscimento vocale in italiano.\n"
    "Correggi errori, ortografia, grammatica e punteggiatura. Non cambiare il significato.\n"
    "Restituisci solo il testo corretto, senza spiegazioni.";
// Serves a European focus whose code has no text of its own, for example "pt" or "en". It names no
// language, so it fits whichever was spoken.
constexpr char16_t kFocusEuOther[] = u"You fix speech-to-text transcripts. Correct mishearings, spelling, grammar, and punctuation.\n"
    "Keep meaning unchanged. Output only the corrected text, no explanation.";
constexpr char16_t kFocusOtherJa[] = u"あなたは日本語の音声認識結果を直すアシスタントです。\n"
    "誤変換・表記・句読点を整え、意味を変えずに1つの本文だけを出力してください。説明は不要です。";
constexpr char16_t kFocusOtherKo[] = u"당신은 한국어 음성 인식 텍스트를 교정하는 도우미입니다.\n"
    "오인식, 맞춤법, 문법, 구두점을 수정하되 의미는 그대로 유지하세요.\n"
    "교정된 텍스트만 출력하고 설명은 하지 마세요.";
constexpr char16_t kFocusOtherEn[] = u"You correct English speech recognition text: fix mishearings, spelling, grammar, and punctuation.\n"
    "Keep meaning unchanged. Output only the corrected text, no explanation.";
// The last resort of languageFocusPrompt(), reached by "zh", "auto" and codes without a branch;
// its wording therefore covers multilingual transcripts too.
constexpr char16_t kFocusOtherZh[] = u"你是一个极其严谨的文本优化引擎（中文及多语言语音转写结果）。\n"
    "修正同音错字、标点与明显语病，保持原意；不要续写、不要解释。\n"
    "请仅输出修正后的最终文本一行；无需修改则原样输出。";
// The filler, scene and dictionary texts open with a line feed because the base prompts end
// without one; dropping it would glue the addition to the last rule.
constexpr char16_t kFillerEn[] = u"\n"
    "Also remove filler words (um, uh, like, you know, etc.) unless they are clearly intentional.";
constexpr char16_t kFillerJa[] = u"\n"
    "また、えーと、あの、その等のフィラーワードも削除してください。";
constexpr char16_t kFillerKo[] = u"\n"
    "또한 '음', '어', '그', '뭐' 등의 필러 단어도 제거해 주세요.";
constexpr char16_t kFillerZh[] = u"\n"
    "同时删除口语语气词（嗯、那个、就是、呃、这个、然后就等填充词）。";
// Scene paragraphs exist in English, Japanese and Chinese; sceneParagraph() gives the other
// languages the Chinese one.
constexpr char16_t kSceneEnCoding[] = u"\n"
    "Context: the user is coding. Preserve all technical terms, identifiers, command names, and acronyms (API, CLI, SDK, URL, etc.) exactly. Do not add punctuation at the end of variable/function names. Keep camelCase, snake_case, and other naming conventions intact.";
constexpr char16_t kSceneEnWriting[] = u"\n"
    "Context: the user is writing a long-form document. Apply full punctuation, correct grammar, and formal written style. Improve sentence fluency where possible while preserving meaning.";
constexpr char16_t kSceneEnEmail[] = u"\n"
    "Context: the user is composing an email. Use professional and polite tone, ensure complete punctuation and proper sentence structure. Maintain formal register.";
constexpr char16_t kSceneEnChat[] = u"\n"
    "Context: the user is chatting. Apply minimal correction only—fix clear mishearings but keep the conversational and informal tone. Do not force punctuation at the end of messages.";
constexpr char16_t kSceneEnSearch[] = u"\n"
    "Context: the user is entering a browser address bar or search query. Output minimal corrections only. Do not add any punctuation. Preserve all keywords and search terms exactly.";
constexpr char16_t kSceneJaCoding[] = u"\n"
    "コンテキスト：プログラミング中です。変数名・関数名・コマンド名などの技術用語は一切変更しないでください。英数字の識別子はそのまま保持してください。";
constexpr char16_t kSceneJaWriting[] = u"\n"
    "コンテキスト：長文ライティング中です。句読点を適切に補い、文章表現を整え、書き言葉らしい文体に整えてください。";
constexpr char16_t kSceneJaEmail[] = u"\n"
    "コンテキスト：メール作成中です。丁寧で礼儀正しいビジネス文体を使用し、句読点を適切に補い、正式な表現に整えてください。";
constexpr char16_t kSceneJaChat[] = u"\n"
    "コンテキスト：チャット中です。明らかな誤変換のみ修正し、口語的な話し言葉のトーンをそのまま保持してください。文末の句点は必須ではありません。";
constexpr char16_t kSceneJaSearch[] = u"\n"
    "コンテキスト：ブラウザのアドレスバーまたは検索クエリです。最小限の修正のみ行い、句読点は追加しないでください。キーワードをそのまま保持してください。";
constexpr char16_t kSceneZhCoding[] = u"\n"
    "当前场景为编程/终端。请保留所有技术术语、变量名、函数名、命令名和英文缩写（API、CLI、SDK、URL 等）不做改动。不要在标识符末尾补充句号。保持 camelCase、snake_case 等命名格式原样输出。";
constexpr char16_t kSceneZhWriting[] = u"\n"
    "当前场景为长文写作。请补全标点符号，规范书面语表达，适当改善语句流畅性，保持原意不变。";
constexpr char16_t kSceneZhEmail[] = u"\n"
    "当前场景为邮件撰写。请使用正式、礼貌的书面语气，补全标点，确保句式完整，措辞专业得体。";
constexpr char16_t kSceneZhChat[] = u"\n"
    "当前场景为即时通讯/聊天。仅纠正明显误字，保留口语化表达和聊天语气，不强制在消息末尾添加句号。";
constexpr char16_t kSceneZhSearch[] = u"\n"
    "当前场景为浏览器/搜索框。仅做最小化修正，不添加任何标点符号，保留所有关键词原样不变。";
// Both dictionary headers are used as they stand for every language code, so an English prompt
// also carries this Chinese line when the dictionary has words.
constexpr char16_t kDictCorrectionHeader[] = u"\n"
    "以下是用户个人词典，转写时优先使用这些词：";
constexpr char16_t kDictTranslationHeader[] = u"\n"
    "个人词典（翻译时保留原词或对应译法）：";
// The two bracketed labels must match the ones buildUserMessage() writes, character for character,
// or the instruction speaks of sections the model cannot find. The last sentence covers a message
// sent without a source text.
constexpr char16_t kRewriteEn[] = u"The user message contains [原文] (original text) and [编辑指令] (editing instruction). Apply the instruction to rewrite or transform the original text. Output only the result, no explanation. If no [原文] is provided, treat the entire input as text to process.";
constexpr char16_t kRewriteZh[] = u"用户消息包含 [原文]（待改写的文本）和 [编辑指令]（语音说出的编辑要求）。请按编辑指令对原文进行改写或转换。只输出结果，不要解释。如果没有 [原文]，则将全部输入作为待处理文本。";
// The target language is placed between prefix and suffix, so the space at the end here is needed:
// "into " + "French" + ". Output ONLY…". The Japanese and Chinese pairs join without a space.
constexpr char16_t kTranslateEnPrefix[] = u"You are a translation engine. Translate the user's input into ";
constexpr char16_t kTranslateEnSuffix[] = u". Output ONLY the translation, no explanation, no greeting, no commentary, no quotes. Preserve the exact meaning. Do not answer or respond — only translate.";
constexpr char16_t kTranslateJaPrefix[] = u"あなたは翻訳エンジンです。ユーザーの入力を";
constexpr char16_t kTranslateZhPrefix[] = u"你是一个翻译引擎。把用户输入的文本翻译成";
constexpr char16_t kTranslateZhSuffix[] = u"。只输出译文本身，不要任何解释、问候、对话或引号。保持原意，绝不回答用户、只做翻译。";
// The six answer words correspond to the SceneType values, and the answer is later parsed back
// into a scene; a category added or renamed here has to change there as well.
constexpr char16_t kClassifier[] = u"You are a macOS app classifier. Given an app name, output ONLY one word from this list:\n"
    "coding, writing, email, chat, search, general\n"
    "\n"
    "coding  = IDE, code editor, terminal (Xcode, VS Code, Terminal, iTerm, Vim)\n"
    "writing = word processor, note app, markdown editor (Pages, Word, Notion, Bear, Obsidian)\n"
    "email   = email client (Mail, Outlook, Spark)\n"
    "chat    = instant messaging (Slack, WeChat, Telegram, Discord, Messages)\n"
    "search  = web browser (Safari, Chrome, Firefox, Arc)\n"
    "general = everything else\n"
    "\n"
    "Output only the single category word, nothing else.";
constexpr char16_t kTranslateJaSuffix[] = u"に翻訳してください。翻訳結果のみを出力し、説明・挨拶・会話・引用符は一切出力しないでください。意味を変えず、応答ではなく翻訳のみを返してください。";
// clang-format on

constexpr char16_t kDictionarySeparator[] = u"、";

// fromUtf16() without a length reads up to the terminating zero, which a string literal has; a
// buffer without one must not be passed.
QString text(const char16_t *literal) { return QString::fromUtf16(literal); }

// Comparisons below use lower-case literals, so "EN" becomes "en" and matches. A regional tag is
// not shortened: "en-US" becomes "en-us", matches no branch and takes the fallback.
QString normalizedCode(const QString &languageCode) { return languageCode.toLower(); }

// Two stored focus values mean the same choice here; both must stay recognised to reach the
// European prompts.
bool isEuropeanFocus(const QString &focus) { return focus == u"英/欧语" || focus == u"欧洲语"; }

// A base prompt together with the language its additions should use. The pointer refers to a
// static literal, so nothing has to be freed.
struct FocusPrompt {
    const char16_t *base;
    QString code;  // the language of the filler line and scene paragraph that follow
};

// Looks at the focus first and at the recognised language second. Expects `code` already
// lower-cased, as buildSystemPrompt() passes it.
FocusPrompt languageFocusPrompt(const QString &focus, const QString &code)
{
    // Replaces the code as well: with this focus and the code "en" the filler line and scene
    // paragraph still come out in Japanese, like the base prompt.
    if (focus == u"日文")
        return {kFocusJaFocus, QStringLiteral("ja")};
    if (focus == u"英文")
        return {kFocusEnFocus, QStringLiteral("en")};
    // Keeps the recognised code, so the additions follow the spoken language: "en" gets the
    // English filler line, while "de" gets the Chinese one because fillerLine() has no German
    // text.
    if (isEuropeanFocus(focus)) {
        if (code == u"de")
            return {kFocusEuDe, code};
        if (code == u"fr")
            return {kFocusEuFr, code};
        if (code == u"es")
            return {kFocusEuEs, code};
        if (code == u"it")
            return {kFocusEuIt, code};
        return {kFocusEuOther, code};
    }
    // Any other focus value, an empty one included, lets the recognised language decide.
    if (code == u"ja")
        return {kFocusOtherJa, code};
    if (code == u"ko")
        return {kFocusOtherKo, code};
    if (code == u"en")
        return {kFocusOtherEn, code};
    return {kFocusOtherZh, code};
}

// Codes other than the three tested get the Chinese line, whichever language the base prompt is
// in.
QString fillerLine(const QString &code)
{
    if (code == u"en")
        return text(kFillerEn);
    if (code == u"ja")
        return text(kFillerJa);
    if (code == u"ko")
        return text(kFillerKo);
    return text(kFillerZh);
}

// Answers null when the scene has no row, which the caller must test before converting the pointer
// to a string.
const char16_t *sceneParagraph(const QString &code, SceneType scene)
{
    struct Row {
        SceneType scene;
        const char16_t *en;
        const char16_t *ja;
        const char16_t *zh;
    };
    // general has no row on purpose of the lookup: it runs off the end and yields null, so the
    // prompt stays as it was. A new scene without a row would behave the same way.
    static constexpr Row rows[] = {
        {SceneType::coding, kSceneEnCoding, kSceneJaCoding, kSceneZhCoding},
        {SceneType::writing, kSceneEnWriting, kSceneJaWriting, kSceneZhWriting},
        {SceneType::email, kSceneEnEmail, kSceneJaEmail, kSceneZhEmail},
        {SceneType::chat, kSceneEnChat, kSceneJaChat, kSceneZhChat},
        {SceneType::search, kSceneEnSearch, kSceneJaSearch, kSceneZhSearch},
    };
    for (const Row &row : rows) {
        if (row.scene != scene)
            continue;
        if (code == u"en")
            return row.en;
        if (code == u"ja")
            return row.ja;
        return row.zh;
    }
    return nullptr;  // general
}

// The header, then the words joined with "、"; nothing for an empty dictionary.
void appendDictionary(PromptText &prompt, const char16_t *header, const QStringList &words)
{
    // Returning before the header matters: a header without words would announce a dictionary that
    // is not there.
    if (words.isEmpty())
        return;
    prompt.appendFixed(text(header));
    for (qsizetype i = 0; i < words.size(); ++i) {
        // The separator goes before every word but the first, so three words A, B, C read "A、B、C"
        // with nothing trailing.
        if (i > 0)
            prompt.appendFixed(text(kDictionarySeparator));
        // Dictionary words are typed by the user, so they are added as user text, apart from the
        // fixed header and separators.
        prompt.appendUser(words.at(i));
    }
}

// Takes neither settings nor scene: a rewrite gets no filler line, dictionary or scene paragraph.
// Every code but "en" receives the Chinese text.
PromptText rewritePrompt(const QString &code)
{
    return PromptText::fixed(text(code == u"en" ? kRewriteEn : kRewriteZh));
}

// Builds prefix, target language, suffix and then the dictionary. `code` selects the language the
// instruction is written in, not the one translated into. The filler setting and the scene play no
// part in a translation.
PromptText translatePrompt(const QString &code, const PromptSettings &settings)
{
    // Starting from the Chinese pair makes it the default for codes that neither branch below
    // changes; prefix and suffix must be switched together.
    const char16_t *prefix = kTranslateZhPrefix;
    const char16_t *suffix = kTranslateZhSuffix;
    if (code == u"en") {
        prefix = kTranslateEnPrefix;
        suffix = kTranslateEnSuffix;
    } else if (code == u"ja") {
        prefix = kTranslateJaPrefix;
        suffix = kTranslateJaSuffix;
    }
    PromptText prompt = PromptText::fixed(text(prefix));
    // The append calls change the prompt in place and return it for chaining, which is why the
    // result is not assigned.
    prompt.appendUser(settings.translationTargetLang).appendFixed(text(suffix));
    appendDictionary(prompt, kDictTranslationHeader, settings.customDictionaryWords);
    return prompt;
}

// The base prompt (one the user wrote, or the strict one) followed by the filler line, the
// dictionary and the scene paragraph, all in `code`.
PromptText correctionPrompt(PromptText base, const QString &code, SceneType scene, const PromptSettings &settings)
{
    // The parts are added in a fixed order: filler line, dictionary, scene paragraph. For a base B
    // with everything present the model reads B, then each part on a new line.
    if (settings.fillerWordRemoval)
        base.appendFixed(fillerLine(code));
    appendDictionary(base, kDictCorrectionHeader, settings.customDictionaryWords);
    return sceneContextPrompt(base, code, scene);
}

// Used when structured output is on. The language focus is not passed in, so the base depends on
// the user's own prompt or on the language code alone.
PromptText structuredPrompt(const QString &code, SceneType scene, const PromptSettings &settings)
{
    // Trimmed first, so a custom prompt of blanks and line feeds counts as empty and the strict
    // prompt is used, even with the custom option on.
    const QString custom = settings.structuredOutputPrompt.trimmed();
    // The user's own prompt enters as user text, the built-in one as fixed text. Either way the
    // same additions follow.
    PromptText base = settings.structuredOutputUseCustom && !custom.isEmpty()
                          ? PromptText::user(custom)
                          : PromptText::fixed(baseCorrectionPrompt(code));
    return correctionPrompt(base, code, scene, settings);
}

// The name comes from outside the program's own texts, so it goes in as user text between the
// fixed quotes.
PromptText applicationLine(const QString &appName)
{
    return PromptText::fixed(QStringLiteral("App name: \"")).appendUser(appName).appendFixed(QStringLiteral("\""));
}

}  // namespace

// Tells which chat markup a model expects, judged by the id of the record
// CorrectionModelInfo::find() returns and not by the id passed in. A new Llama or Gemma model must
// be listed here, otherwise it is given ChatML.
ChatFamily chatFamily(const QString &modelId)
{
    const QString id = CorrectionModelInfo::find(modelId).id;
    if (id == u"llama-3.2-1b-q4" || id == u"llama-3.2-3b-q4")
        return ChatFamily::llama3;
    if (id == u"gemma-2-2b-jpn-q4")
        return ChatFamily::gemma;
    return ChatFamily::chatML;
}

// Normalises the code itself because it is also called from outside with a raw one;
// structuredPrompt() passes a code already in lower case, which a second pass leaves alone. "PT"
// finds the Portuguese row, while "nl" finds none and gets the Chinese text.
QString baseCorrectionPrompt(const QString &languageCode)
{
    struct Row {
        const char16_t *code;
        const char16_t *prompt;
    };
    static constexpr Row rows[] = {
        {u"en", kStrictEn}, {u"ja", kStrictJa}, {u"ko", kStrictKo}, {u"de", kStrictDe},
        {u"fr", kStrictFr}, {u"es", kStrictEs}, {u"it", kStrictIt}, {u"pt", kStrictPt},
    };
    const QString code = normalizedCode(languageCode);
    for (const Row &row : rows) {
        if (code == QStringView(row.code))
            return text(row.prompt);
    }
    return text(kStrictZh);
}

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and later calls do no work.
const QString &defaultCorrectionPrompt()
{
    static const QString prompt = baseCorrectionPrompt(QStringLiteral("zh"));
    return prompt;
}

// The entry point for all three modes. Rewrite and translate return early with their own prompts;
// only a transcription looks at the structured output setting, the language focus and the scene.
PromptText buildSystemPrompt(const QString &languageFocus, const QString &languageCode, SessionMode mode,
                             SceneType scene, const PromptSettings &settings)
{
    const QString code = normalizedCode(languageCode);
    switch (mode) {
    case SessionMode::rewrite:
        return rewritePrompt(code);
    case SessionMode::translate:
        return translatePrompt(code, settings);
    case SessionMode::transcribe:
        break;
    }
    // Structured output takes precedence over the language focus, so the focus has no effect while
    // it is on.
    if (settings.structuredOutputEnabled)
        return structuredPrompt(code, scene, settings);
    const FocusPrompt focus = languageFocusPrompt(languageFocus, code);
    // Passes focus.code and not `code`, so that the additions match a base prompt whose language
    // the focus has forced.
    return correctionPrompt(PromptText::fixed(text(focus.base)), focus.code, scene, settings);
}

// Works on a copy, leaving the caller's prompt unchanged, and returns an equal prompt when the
// scene has no paragraph. The code is normalised again since outside callers may pass it raw.
PromptText sceneContextPrompt(const PromptText &prompt, const QString &languageCode, SceneType scene)
{
    const char16_t *paragraph = sceneParagraph(normalizedCode(languageCode), scene);
    if (!paragraph)
        return prompt;
    return PromptText(prompt).appendFixed(text(paragraph));
}

// The parameter `text` hides the helper text() inside this function, so the labels are written as
// QStringLiteral.
PromptText buildUserMessage(const QString &text, SessionMode mode, const std::optional<QString> &sourceText)
{
    // A rewrite whose source is missing or blank is sent as the bare instruction, the case the
    // rewrite prompt provides for in its last sentence. The other modes ignore the source.
    if (mode != SessionMode::rewrite || !sourceText || sourceText->trimmed().isEmpty())
        return PromptText::user(text);
    // With the source "Hello" and the instruction "make it formal" the message is four lines:
    // [原文], Hello, [编辑指令], make it formal. The source is inserted untrimmed; trimming served the
    // blank test alone.
    return PromptText::fixed(QStringLiteral("[原文]\n"))
        .appendUser(*sourceText)
        .appendFixed(QStringLiteral("\n[编辑指令]\n"))
        .appendUser(text);
}

// Wraps both messages in Llama 3 markers. It stops after the opened assistant header, so the next
// thing the model generates is its answer; closing that turn would leave nothing to complete.
PromptText llama3ChatTemplate(const PromptText &system, const PromptText &user)
{
    return PromptText::fixed(QStringLiteral("<|begin_of_text|><|start_header_id|>system<|end_header_id|>\n\n"))
        .append(system)
        .appendFixed(QStringLiteral("<|eot_id|><|start_header_id|>user<|end_header_id|>\n\n"))
        .append(user)
        .appendFixed(QStringLiteral("<|eot_id|><|start_header_id|>assistant<|end_header_id|>\n\n"));
}

// Writes the classifier request as one finished prompt with the markup of the model's family, for
// a back end that takes raw text. sceneClassifierMessages() carries the same content without
// markup.
PromptText sceneClassifierPrompt(const QString &appName, const QString &modelId)
{
    const QString classifier = text(kClassifier);
    switch (chatFamily(modelId)) {
    case ChatFamily::llama3:
        return llama3ChatTemplate(PromptText::fixed(classifier), applicationLine(appName));
    case ChatFamily::gemma:
        // The Gemma format has no system turn, so the classifier text opens the user turn and a
        // blank line parts it from the application name.
        return PromptText::fixed(QStringLiteral("<start_of_turn>user\n") + classifier + QStringLiteral("\n\n"))
            .append(applicationLine(appName))
            .appendFixed(QStringLiteral("<end_of_turn>\n<start_of_turn>model"));
    case ChatFamily::chatML:
        break;
    }
    // ChatML gives the classifier a system turn of its own. As in the other families, the prompt
    // ends with the model's turn opened.
    return PromptText::fixed(QStringLiteral("<|im_start|>system\n") + classifier
                             + QStringLiteral("<|im_end|>\n<|im_start|>user\n"))
        .append(applicationLine(appName))
        .appendFixed(QStringLiteral("<|im_end|>\n<|im_start|>assistant"));
}

// Returns the system and user messages separately, for a caller that applies the chat markup
// itself. Must stay in step with sceneClassifierPrompt(), so that the model gets the same
// instruction by either way.
PromptMessages sceneClassifierMessages(const QString &appName, const QString &modelId)
{
    const QString classifier = text(kClassifier);
    // An empty system message stands for "none" here, and the classifier moves into the user
    // message with the same blank line as in the raw Gemma prompt.
    if (chatFamily(modelId) == ChatFamily::gemma)
        return {PromptText(), PromptText::fixed(classifier + QStringLiteral("\n\n")).append(applicationLine(appName))};
    return {PromptText::fixed(classifier), applicationLine(appName)};
}

}  // namespace parlendo
