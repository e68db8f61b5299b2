// The hole list window's texts follow the active coordinate system: a change of the active system
// reaches the window's refresh once it is connected to the frame, and nothing after it goes.
#include "app/dialogs/SpTholeLIST.h"
#include "modeldb/SpTdbLCS.h"
#include "operations/edit/LcsOperations.h"

#include <gtest/gtest.h>

namespace {

int changes = 0;

TEST(HoleListRefresh, ActiveSystemChangesReachTheWindowWhileItIsConnected)
{
    ASSERT_EQ(activeSystemChangedHook, nullptr);
    connectHoleWindows(nullptr);
    ASSERT_NE(activeSystemChangedHook, nullptr);
    // No window open: the refresh has nothing to redo and says so.
    EXPECT_FALSE(refreshHoleListTexts());
    setActiveSystem(nullptr);
    disconnectHoleWindows();
    EXPECT_EQ(activeSystemChangedHook, nullptr);

    // Every way the operations change the active system goes through the hook.
    activeSystemChangedHook = [] { ++changes; };
    setActiveSystem(nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(getActiveLcs(), nullptr);
    activeSystemChangedHook = nullptr;
}

} // namespace
