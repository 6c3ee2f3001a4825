/*
 * Steps a WaveRippleModel by hand, one advance() per frame, and compares its levels, energy and
 * waves with values worked out in the tests. setTargetLevel() feeds the input, advance() moves the
 * state on and stop() ends it. Each test builds its own model, so no state carries over.
 */
#include "indicators/waveripplemodel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace parlendo;

TEST(WaveRippleModel, LevelDecaysByItselfAndSmoothingFollowsIt)
{
    WaveRippleModel model(QSizeF(320, 60));
    model.setTargetLevel(1);
    struct Frame {
        float smooth;
        float target;
    };
    // advance() smooths toward the target first and decays the target afterwards: 0 + 1 * 0.35,
    // then 0.35 + (0.82 - 0.35) * 0.35 = 0.5145.
    const Frame frames[] = {{0.35f, 0.82f}, {0.35f + 0.47f * 0.35f, 0.82f * 0.82f}};
    for (const Frame &frame : frames) {
        model.advance();
        EXPECT_NEAR(model.smoothLevel(), frame.smooth, 1e-6);
        EXPECT_NEAR(model.targetLevel(), frame.target, 1e-6);
    }
}

TEST(WaveRippleModel, EnergyNeverFallsBelowItsBreathingFloor)
{
    WaveRippleModel model(QSizeF(320, 60));
    for (int i = 0; i < 120; ++i)
        model.advance();
    const qreal t = model.tick() / 60.0;
    EXPECT_NEAR(model.energy(), 0.1 + 0.05 * std::sin(1.2 * t), 1e-9);
    for (const WaveRippleModel::Wave &wave : model.waves())
        EXPECT_FALSE(wave.path.isEmpty());

    model.setTargetLevel(0.8f);
    for (int i = 0; i < 3; ++i)
        model.advance();
    // Three frames take the level through 0.28 and 0.4116 to about 0.456, where the energy is
    // capped at exactly 1.
    ASSERT_GE(model.smoothLevel(), 0.125f);
    EXPECT_EQ(model.energy(), 1);
}

TEST(WaveRippleModel, StoppingHidesEveryWaveAndDropsTheLevel)
{
    WaveRippleModel model(QSizeF(320, 60));
    model.setTargetLevel(0.5f);
    model.advance();
    EXPECT_EQ(model.waves().at(0).opacity, 0.8);
    EXPECT_EQ(model.waves().at(3).opacity, 0.38);
    model.stop();
    EXPECT_EQ(model.targetLevel(), 0);
    for (const WaveRippleModel::Wave &wave : model.waves())
        EXPECT_EQ(wave.opacity, 0);
}
