#pragma once

class QQmlEngine;

namespace parlendo {

class ASRSettings;
class Localizer;
class ThemeColors;

// The services every view binds to, handed to one QML engine as the singletons Settings, Localizer
// and ThemeColors of the module ParlendoAi.Services, plus the symbol image provider. Each engine
// gets its own instances (tests make several); the objects must outlive the engine.
struct QmlServices {
    ASRSettings *settings;
    Localizer *localizer;
    ThemeColors *colors;
};

void provideToQml(QQmlEngine &engine, const QmlServices &services);

}  // namespace parlendo
