// The test drive with the measures registered and the hooks they use connected; the cosmetic
// figures and the active coordinate system cleared around each test.
#pragma once
#include "algorithms/AlgorithmSetup.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "measure/FaceMassProperties.h"
#include "measure/MeasureFrame.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tests/operations/DriveFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvxtest {

class MeasureDriveTest : public DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
        connectMeasureHooks();
        registerMeasureCommands();
        clearCosmetics();
    }
    void TearDown() override
    {
        setActiveLcs(nullptr);
        clearCosmetics();
        DriveTest::TearDown();
    }
};

// The member, named, alone in a part placed at twice its size and moved along x.
inline void placeTwiceTheSize(SpTdbMODEL* model, SpTdbTOPent* member, const char16_t* name, double moveX)
{
    auto* part = new SpTdbINSTgroup(&model->names, u"Part");
    member->setName(&model->names, name);
    part->addMember(member);
    auto* placed = new SpTdbINSTANCE(part, model, u"Placed");
    SpTviewMATRIX scale;
    for (int i = 0; i < 3; ++i) scale.m[i][i] = 2;
    scale.m[3][0] = moveX;
    placed->setTransform(new SpTviewMATRIX(scale));
}

// Every line appears somewhere in the log.
inline void expectLines(const std::string& log, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << log;
}

} // namespace qvxtest
