// The volume measure run the way the window runs it: the job on the worker thread behind a
// progress dialog, the face-by-face meter reaching the dialog through its queue and closing it.
#include "app/driver/MassJobWorker.h"
#include "foundation/SpTprogressMETER.h"
#include "measure/SpTmassMEASURE.h"
#include "support/LogCapture.h"
#include "support/QueueProgressWindow.h"
#include "tests/measure/MeasureDriveFixture.h"
#include "tests/modeldb/BrepFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

qvxtest::ProgressRecord progress;

std::unique_ptr<SpTprogressWINDOW> makeWindow(const char16_t*)
{
    return std::make_unique<qvxtest::QueueProgressWindow>(progress);
}

class MassJobWorker : public qvxtest::MeasureDriveTest {
protected:
    void SetUp() override
    {
        MeasureDriveTest::SetUp();
        progress = qvxtest::ProgressRecord();
        setProgressWindowFactory(makeWindow);
        connectMassJobWorker();
    }
    void TearDown() override
    {
        massJobHooks.run = nullptr;
        progressMeter.setWorkerProgressCallback(nullptr);
        setProgressWindowFactory(nullptr);
        MeasureDriveTest::TearDown();
    }
};

} // namespace

TEST_F(MassJobWorker, TheMeterMovesTheDialogFaceByFaceAndClosesIt)
{
    qvxtest::boxBody(*model, 2, 3, 4);
    qvxtest::LogToString log;
    drive({"command 32985", "pick #1", "complete"});
    EXPECT_NE(log.str().find("The total volume enclosed by the picked objects is: 24.000000"), std::string::npos)
        << log.str();
    EXPECT_TRUE(progress.ranModal);
    EXPECT_EQ(progress.finishCalls, 1);
    // Six faces of weight 350 each advance by 300: the bar climbs below 100 while they run, and
    // the end of the job takes it to 100.
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
    EXPECT_GT(progress.positions.front(), 0);
    EXPECT_LE(progress.positions[progress.positions.size() > 1 ? progress.positions.size() - 2 : 0], 86);
    EXPECT_EQ(progress.positions.back(), 100);
    EXPECT_FALSE(progressMeter.isActive());
}
