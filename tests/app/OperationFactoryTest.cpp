// Repeat Last Operation's vocabulary: each title id makes a new operation of the class and with
// the argument that the id stands for, and nothing for ids nobody owns.
#include "app/frame/RepeatableOperations.h"
#include "app/driver/WriterOperations.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "measure/OrdinateDimension.h"
#include "operations/DriveFixture.h"
#include "operations/framework/OperationFactory.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

std::string className(const SpToper& operation)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(operation).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(operation).name();
    std::free(name);
    return out;
}

// One row per title id: the class, the writers' pick argument count (-1: not looked at), the
// STEP protocol or the STL binary flag (-1: none). Each operation carries the id it was made for
// as its title.
struct Row {
    int32_t id;
    const char* cls;
    int32_t pickArgs;
    int32_t value;
};

// The writers' kind-5 titles write all with no argument; the by-picking ones ask for one pick
// argument.
const Row kRows[] = {
    {61204, "SpTopenFILE", -1, -1},
    {61205, "SpTopenFILE", -1, -1},
    {61206, "SpTwQVX", -1, -1},
    {61207, "SpTwIGES", 0, -1},
    {61208, "SpTwIGES", 0, -1},
    {61209, "SpTwIGES", 1, -1},
    {61210, "SpTwSTEP", 0, 203},
    {61211, "SpTwSTEP", 1, 203},
    {61212, "SpTwSTEP", 0, 203},
    {61213, "SpTwSTEP", 0, 214},
    {61214, "SpTwSTEP", 1, 214},
    {61215, "SpTwSTEP", 0, 214},
    {61216, "SpTwVDA", 0, -1},
    {61217, "SpTwVDA", 0, -1},
    {61218, "SpTwVDA", 1, -1},
    {61219, "SpTwSAT", -1, -1},
    {61220, "SpTwSAT", -1, -1},
    {61221, "SpTwSAT", -1, -1},
    {61222, "SpTwSAT", -1, -1},
    {61223, "SpTwXT", -1, -1},
    {61224, "SpTwXT", -1, -1},
    {61225, "SpTwXT", -1, -1},
    {61226, "SpTwVRML", 0, -1},
    {61227, "SpTwVRML", 0, -1},
    {61228, "SpTwVRML", 1, -1},
    {61229, "SpTwSTL", -1, 1},
    {61230, "SpTwSTL", -1, 0},
    {61231, "SpTsetENTcolOP", -1, -1},
    {61232, "SpTsetENTcolOP", -1, -1},
    {61233, "SpTcolorBYname", -1, -1},
    {61234, "SpTcolorBYsourceID", -1, -1},
    {61235, "SpTblankENTITIES", -1, -1},
    {61236, "SpTblankENTITIES", -1, -1},
    {61237, "SpTchangeCOA", -1, -1},
    {61238, "SpTinstantiateOP", -1, -1},
    {61239, "SpTcopyASSEMBLYop", -1, -1},
    {61240, "SpTextractPARTSop", -1, -1},
    {61241, "SpTcrXYZpnt", -1, -1},
    {61242, "SpTcrMIDpnt", -1, -1},
    {61243, "SpTcrFILExyzPNT", -1, -1},
    {61244, "SpTcrCRVEDGEpnt", -1, -1},
    {61245, "SpTcrCRVEDGEmidPNT", -1, -1},
    {61246, "SpTcrCRVEDGEperPNT", -1, -1},
    {61247, "SpTcrCRVEDGEctrPNT", -1, -1},
    {61248, "SpTcrCRVEDGEextplPNT", -1, -1},
    {61249, "SpTcrCRVEDGEextnrmPNT", -1, -1},
    {61250, "SpTcrCRVEDGEextxyzPNT", -1, -1},
    {61251, "SpTcrSRFFACEpnt", -1, -1},
    {61252, "SpTcrSRFFACEctrPNT", -1, -1},
    {61253, "SpTcrSRFFACEisoctrPNT", -1, -1},
    {61254, "SpTcrSRFFACEextplPNT", -1, -1},
    {61255, "SpTcrSRFFACEextnrmPNT", -1, -1},
    {61256, "SpTcrSRFFACEextxyzPNT", -1, -1},
    {61257, "SpTcrCLOSEpnt", -1, -1},
    {61258, "SpTcrCLOSEpntPICK", -1, -1},
    {61259, "SpTcrCLOSEpntPICKcrv", -1, -1},
    {61260, "SpTcrFILExyzCLOSEST", -1, -1},
    {61261, "SpTcrINTcrvPNT", -1, -1},
    {61262, "SpTcrCENTROIDpnt", -1, -1},
    {61263, "SpTcrLINE2pts", -1, -1},
    {61264, "SpTcrCRVfrmEDGE", -1, -1},
    {61265, "SpTcrSRFfrmFACE", -1, -1},
    {61266, "SpTchangeDIR", -1, -1},
    {61267, "SpTchangeDIR", -1, -1},
    {61268, "SpTchangeDIR", -1, -1},
    {61269, "SpTchangeBREPdir", -1, -1},
    {61270, "SpTdeleteENT", -1, -1},
    {61271, "SpTautoSTITCHpick", -1, -1},
    {61272, "SpTpickSTITCH", -1, -1},
    {61274, "SpTclipPLANEcurrentVIEW", -1, -1},
    {61275, "SpTclipPLANEdefinePLANE", -1, -1},
    {61276, "SpTclipPLANEptAXIS", -1, -1},
    {61277, "SpTclipPLANEptAXIS", -1, -1},
    {61278, "SpTclipPLANEptAXIS", -1, -1},
    {61279, "SpTclipPLANEenterXYZ", -1, -1},
    {61280, "SpTshowFACEinfo", -1, -1},
    {61281, "SpTshowSOURCE", -1, -1},
    {61282, "SpTshowSOURCE", -1, -1},
    {61283, "SpTptMEASURE", -1, -1},
    {61284, "SpTptDISTmeasure", -1, -1},
    {61285, "SpTpntORDINATEmeas", -1, -1},
    {61286, "SpTpntORDINATEmeas", -1, -1},
    {61287, "SpTpntORDINATEmeas", -1, -1},
    {61288, "SpTcrvedgeCTRpntMEAS", -1, -1},
    {61289, "SpTsrffaceISOCTRpntMEAS", -1, -1},
    {61290, "SpTsrffaceCTRpntMEAS", -1, -1},
    {61291, "SpTclosestPNTmeasure", -1, -1},
    {61292, "SpTclosestPNTpickMEASURE", -1, -1},
    {61293, "SpTclosestPNTpickcrvMEASURE", -1, -1},
    {61294, "SpTsrfPARALdistMEAS", -1, -1},
    {61295, "SpTcrvsrfPARALdistMEAS", -1, -1},
    {61296, "SpTcrvPARALdistMEAS", -1, -1},
    {61297, "SpTsrfplPARALdistMEAS", -1, -1},
    {61298, "SpTcrvplPARALdistMEAS", -1, -1},
    {61299, "SpTpntplPARALdistMEAS", -1, -1},
    {61300, "SpTthreePNTangleMEAS", -1, -1},
    {61301, "SpTsrfANGLEmeas", -1, -1},
    {61302, "SpTcrvANGLEmeas", -1, -1},
    {61303, "SpTplsrfANGLEmeas", -1, -1},
    {61304, "SpTplANGLEmeas", -1, -1},
    {61305, "SpTedgeLENmeasure", -1, -1},
    {61306, "SpTbodyAREAmeasure", -1, -1},
    {61307, "SpTfaceAREAmeasure", -1, -1},
    {61308, "SpTvolumeMEASURE", -1, -1},
    {61309, "SpTcentroidMEASURE", -1, -1},
    {61310, "SpTmomentXYZorigMEASURE", -1, -1},
    {61312, "SpTptLOCdim", -1, -1},
    {61313, "SpTptDISTdim", -1, -1},
    {61314, "SpTpntORDINATEdim", -1, -1},
    {61315, "SpTpntORDINATEdim", -1, -1},
    {61316, "SpTpntORDINATEdim", -1, -1},
    {61317, "SpTsrfPARALdistDIM", -1, -1},
    {61318, "SpTcrvsrfPARALdistDIM", -1, -1},
    {61319, "SpTcrvPARALdistDIM", -1, -1},
    {61320, "SpTsrfplPARALdistDIM", -1, -1},
    {61321, "SpTcrvplPARALdistDIM", -1, -1},
    {61322, "SpTpntplPARALdistDIM", -1, -1},
    {61323, "SpTcrvCTRdim", -1, -1},
    {61324, "SpTsrfISOCTRdim", -1, -1},
    {61325, "SpTcrvANGLEdim", -1, -1},
    {61326, "SpTcrvLENGTHdim", -1, -1},
    {61327, "SpTmoveDIM", -1, -1},
    {61328, "SpTscreenMARKUP", -1, -1},
    {61329, "SpTptMARKUP", -1, -1},
    {61330, "SpTcrvMARKUP", -1, -1},
    {61331, "SpTsrfMARKUP", -1, -1},
    {61332, "SpTmoveMARKUP", -1, -1},
    {61333, "SpTmodifyMARKUP", -1, -1},
    {62881, "SpTptDIRmeasure", -1, -1},
    {62887, "SpTedgeDIRmeasure", -1, -1},
    {62888, "SpTfaceNORMALmeasure", -1, -1},
    {62891, "SpTfaceAXISmeasure", -1, -1},
    {62897, "SpTinspectMODELbbox", -1, -1},
    {62898, "SpTinspectOBJECTbbox", -1, -1},
    {62899, "SpTfaceVIEW", -1, -1},
    {62900, "SpTaxisVIEW", -1, -1},
    {62910, "SpTtranslateENT", -1, -1},
    {62911, "SpTrotateENT", -1, -1},
    {62912, "SpTscaleENT", -1, -1},
    {62929, "SpTmodelBOXdim", -1, -1},
    {62930, "SpTobjectBOXdim", -1, -1},
    {62935, "SpT3ptCTRdim", -1, -1},
    {62938, "SpT3pntCTRmeasure", -1, -1},
    {62958, "SpTcornerMARKUP", -1, -1},
    {62959, "SpTcornerMARKUP", -1, -1},
    {62960, "SpTcornerMARKUP", -1, -1},
    {62961, "SpTcornerMARKUP", -1, -1},
    {62962, "SpTcolorHOLES", -1, -1},
    {62968, "SpTautoFILLholes", -1, -1},
    {62971, "SpTfillAHOLE", -1, -1},
    {62977, "SpTfillGENERAL", -1, -1},
    {62980, "SpTxsecPLANEdefinePLANE", -1, -1},
    {62981, "SpTxsecPLANEptAXIS", -1, -1},
    {62982, "SpTxsecPLANEptAXIS", -1, -1},
    {62983, "SpTxsecPLANEptAXIS", -1, -1},
    {62985, "SpTxsecPLANEenterXYZ", -1, -1},
    {62987, "SpTcrLCSpick", -1, -1},
    {62992, "SpTsetACTIVElcs", -1, -1},
    {62994, "SpTdeleteLCS", -1, -1},
    {63000, "SpTchamferDIM", -1, -1},
    {63004, "SpTcrLCSpart", -1, -1},
    {63015, "SpTcrINTrayBODY", -1, -1},
    {63021, "SpT2pntORDINATEdim", -1, -1},
    {63022, "SpT2pntORDINATEdim", -1, -1},
    {63023, "SpT2pntORDINATEdim", -1, -1},
    {63031, "SpTpickpolySTITCH", -1, -1},
    {63046, "SpTdeleteFACE", -1, -1},
    {63048, "SpTfacetMEASURE", -1, -1},
    {63054, "SpTlistHOLES", -1, -1},
    {63061, "SpTupdateHOLElist", -1, -1},
};

class OperationFactory : public qvxtest::DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        registerRepeatableOperations();
    }
};

} // namespace

TEST_F(OperationFactory, EveryTitleIdMakesItsClassWithItsArgument)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.id);
        std::unique_ptr<SpToper> made(createOperationForId(row.id));
        if (!*row.cls) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        if (!made) {
            ADD_FAILURE() << "no operation for " << row.cls;
            continue;
        }
        // The ordinate dimensions register a small subclass per axis; it is still the class.
        const bool ordinate = std::string(row.cls) == "SpTpntORDINATEdim" && dynamic_cast<SpTpntORDINATEdim*>(made.get());
        if (!ordinate) EXPECT_EQ(className(*made), row.cls);
        EXPECT_EQ(made->titleId, row.id);
        if (row.pickArgs >= 0) EXPECT_EQ(made->argumentCount(), row.pickArgs);
        if (auto* step = dynamic_cast<SpTwSTEP*>(made.get())) EXPECT_EQ(step->protocol, row.value);
        if (auto* stl = dynamic_cast<SpTwSTL*>(made.get())) EXPECT_EQ(stl->binary ? 1 : 0, row.value);
        EXPECT_EQ(made->currentArg, 0);
        EXPECT_EQ(made->sequenceNumber, 0);
    }
}

TEST_F(OperationFactory, IdsWithoutAnOperationMakeNothing)
{
    // 63027 is the title of the intersection points with a plane, which is not to be repeated.
    const int32_t ids[] = {61273, 61311, 62882, 62883, 62884, 62885, 62886, 63027,
                           61203, 61334, 62880, 63062, 0,     -1,    32820};
    for (int32_t id : ids) {
        SCOPED_TRACE(id);
        std::unique_ptr<SpToper> made(createOperationForId(id));
        EXPECT_EQ(made, nullptr);
    }
    // Every id of the two ranges that no row names makes nothing as well.
    for (int32_t id = 61204; id <= 63061; ++id) {
        if (id > 61333 && id < 62881) continue;
        bool listed = false;
        for (const Row& row : kRows) listed = listed || (row.id == id && *row.cls);
        if (listed) continue;
        SCOPED_TRACE(id);
        std::unique_ptr<SpToper> made(createOperationForId(id));
        EXPECT_EQ(made, nullptr);
    }
}

TEST_F(OperationFactory, RepeatAfterAMeasureStartsTheSameMeasureAgain)
{
    // Measure Point Location (32924), given up before its point, then Repeat (32820) and the R
    // key's road: each makes a new operation of the same title.
    drive({"command 32924", "cancel", "command 32820"});
    SpToper* repeated = operationManager.currentOperation();
    ASSERT_NE(repeated, nullptr);
    EXPECT_EQ(className(*repeated), "SpTptMEASURE");
    EXPECT_EQ(repeated->titleId, 61283);
    drive({"cancel", "repeat"});
    ASSERT_NE(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(operationManager.currentOperation()->titleId, 61283);
}
