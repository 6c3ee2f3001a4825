#include "platform/keys/ownkeyevents.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

constexpr unsigned kControlR = 105;
constexpr unsigned kShiftL = 50;

// The user lets go of the hotkey after our re-press of it: our device's hold must end too.
TEST(OwnKeyEvents, TheUsersReleaseOfAKeyOurDeviceHoldsIsFollowed)
{
    OwnKeyEvents own;
    std::vector<unsigned> followed;
    own.setReleaseFollower(&followed, [&](unsigned keycode) {
        followed.push_back(keycode);
        own.note(keycode, false);
    });
    own.startListening();
    own.userKey(kControlR, true);
    own.note(kControlR, false);
    own.note(kControlR, true);  // our re-press
    EXPECT_TRUE(own.heldOnlyByUs().empty());

    own.userKey(kShiftL, false);  // a key our device does not hold
    own.userKey(kControlR, false);
    EXPECT_EQ(followed, std::vector<unsigned>{kControlR});
    EXPECT_FALSE(own.weHold(kControlR));
    EXPECT_FALSE(own.userHolds(kControlR));
}

TEST(OwnKeyEvents, KeysOnlyOurDeviceHoldsAreKnownOnlyWhileASourceListens)
{
    OwnKeyEvents own;
    own.note(kControlR, true);
    EXPECT_TRUE(own.heldOnlyByUs().empty());  // whose the key is cannot be told
    own.startListening();
    EXPECT_EQ(own.heldOnlyByUs(), std::vector<unsigned>{kControlR});
    own.userKey(kControlR, true);
    EXPECT_TRUE(own.heldOnlyByUs().empty());
}

TEST(OwnKeyEvents, AFollowerIsDroppedOnlyByItsOwner)
{
    OwnKeyEvents own;
    int calls = 0;
    int older = 0;
    own.setReleaseFollower(&older, [](unsigned) {});
    own.setReleaseFollower(&calls, [&](unsigned) { ++calls; });
    own.dropReleaseFollower(&older);
    own.startListening();
    own.note(kControlR, true);
    own.userKey(kControlR, false);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace parlendo
