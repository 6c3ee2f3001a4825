/*
 * Gives each kind of object the sherpa-onnx C API hands out a unique_ptr type whose deleter calls
 * the matching release function. The object is then freed on every way out of a scope, early
 * returns included. A null from a failed creation never reaches the library, since unique_ptr
 * skips its deleter for null.
 */
#pragma once

#include "recognition/sherpa/sherpaonnxapi.h"

#include <memory>

namespace parlendo {

// Owners of sherpa-onnx handles. A recogniser must outlive its streams: declare it first.
struct SherpaRecognizerFree {
    void operator()(const SherpaOnnxOfflineRecognizer *r) const { SherpaOnnxDestroyOfflineRecognizer(r); }
};
struct SherpaStreamFree {
    void operator()(const SherpaOnnxOfflineStream *s) const { SherpaOnnxDestroyOfflineStream(s); }
};
struct SherpaResultFree {
    void operator()(const SherpaOnnxOfflineRecognizerResult *r) const { SherpaOnnxDestroyOfflineRecognizerResult(r); }
};
struct SherpaResultJsonFree {
    // Both this string and the punctuated text are const char pointers, but each has its own
    // release function, so their owners must stay distinct types.
    void operator()(const char *json) const { SherpaOnnxDestroyOfflineStreamResultJson(json); }
};
struct SherpaPunctuationFree {
    void operator()(const SherpaOnnxOfflinePunctuation *p) const { SherpaOnnxDestroyOfflinePunctuation(p); }
};
struct SherpaPunctuatedTextFree {
    void operator()(const char *text) const { SherpaOfflinePunctuationFreeText(text); }
};

using SherpaRecognizerPtr = std::unique_ptr<const SherpaOnnxOfflineRecognizer, SherpaRecognizerFree>;
using SherpaStreamPtr = std::unique_ptr<const SherpaOnnxOfflineStream, SherpaStreamFree>;
using SherpaResultPtr = std::unique_ptr<const SherpaOnnxOfflineRecognizerResult, SherpaResultFree>;
using SherpaResultJsonPtr = std::unique_ptr<const char, SherpaResultJsonFree>;
using SherpaPunctuationPtr = std::unique_ptr<const SherpaOnnxOfflinePunctuation, SherpaPunctuationFree>;
using SherpaPunctuatedTextPtr = std::unique_ptr<const char, SherpaPunctuatedTextFree>;

}  // namespace parlendo
