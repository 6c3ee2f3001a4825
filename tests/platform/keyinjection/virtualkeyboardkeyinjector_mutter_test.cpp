#include "platform/keyinjection/wayland/virtualkeyboardkeyinjector.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// mutter offers no virtual keyboard: every key says so, and none is taken for sent.
TEST(VirtualKeyboardKeyInjectorUnderMutter, ACompositorWithoutTheProtocolIsAClearError)
{
    VirtualKeyboardKeyInjector keys;
    for (const Result<void> &sent : {keys.open(), keys.typeCharacter(QStringLiteral("a"), {}), keys.postBackspace(),
                                     keys.postPaste(PasteChord::control, {})}) {
        ASSERT_FALSE(sent.ok());
        EXPECT_EQ(sent.error().code, "keyinjection.no-virtual-keyboard");
        EXPECT_FALSE(sent.error().message.isEmpty());
    }
}

}  // namespace
}  // namespace parlendo
