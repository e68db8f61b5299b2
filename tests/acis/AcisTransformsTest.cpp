// Model matrices into kernel transforms: the kernel transform moves points where the matrix does,
// with the parts the decomposition finds; a shear is left out with a warning naming the entity.
#include "acis/AcisTransforms.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/EntityNames.h"
#include "modeldb/SpTdbGROUP.h"
#include "platform/kernel/Kernel.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

SpTviewMATRIX then(const SpTviewMATRIX& first, const SpTviewMATRIX& second) { return second.premultiplied(first); }

} // namespace

// Each matrix moves the corners of a box where its kernel transform moves them, and the transform
// holds the parts the matrix has: none but a translation, a quarter turn and a translation, a
// scaling of 2, a reflection; a turn of under 1e-5 radians is left out.
TEST(AcisTransforms, PointsGoWhereTheMatrixTakesThem)
{
    const double pi = std::numbers::pi;
    const struct {
        const char* what;
        SpTviewMATRIX matrix;
        bool rotates, reflects;
        double scaling;
        double tolerance;
    } cases[] = {
        {"translation", SpTviewMATRIX::makeTranslation(1, -2, 3), false, false, 1, 1e-12},
        {"quarter turn and translation", then(SpTviewMATRIX(pi / 2, 2), SpTviewMATRIX::makeTranslation(5, 0, -1)),
         true, false, 1, 1e-12},
        {"uniform scale of 2", SpTviewMATRIX(2, 2, 2), false, false, 2, 1e-12},
        {"mirror in x, turned about y", then(SpTviewMATRIX(-1, 1, 1), SpTviewMATRIX(0.7, 1)), true, true, 1, 1e-12},
        {"turn of 5e-6 about x", SpTviewMATRIX(5e-6, 0), false, false, 1, 1e-4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SPAtransf t = matrixToAcisTransf(c.matrix);
        EXPECT_EQ(bool(t.rotate()), c.rotates);
        EXPECT_EQ(bool(t.reflect()), c.reflects);
        EXPECT_FALSE(t.shear());
        EXPECT_NEAR(t.scaling() * std::cbrt(std::fabs(t.affine().determinant())), c.scaling, 1e-12);
        for (int corner = 0; corner < 8; ++corner) {
            double p[3] = {corner & 1 ? 2.0 : -1.0, corner & 2 ? 3.0 : 0.5, corner & 4 ? 4.0 : -2.0};
            const SPAposition moved = SPAposition(p[0], p[1], p[2]) * t;
            c.matrix.transformPoint(p);
            EXPECT_LT((moved - SPAposition(p[0], p[1], p[2])).len(), c.tolerance) << corner;
        }
    }
    // The uniform scale stays a scaling, with no stretch in the affine part.
    const SPAtransf two = matrixToAcisTransf(SpTviewMATRIX(2, 2, 2));
    EXPECT_EQ(two.scaling(), 2);
    EXPECT_EQ(two.affine().element(0, 0), 1);
    EXPECT_TRUE(matrixToAcisTransf(SpTviewMATRIX()).identity());
}

// A shear has no kernel form: the transform keeps the rest (the sheared point differs from the
// matrix's by the shear alone) and the log names the entity. The TRANSFORM entity holds the same.
TEST(AcisTransforms, AShearIsLeftOutWithAWarning)
{
    qvxtest::LogToString log;
    SpTviewMATRIX shear;
    shear.m[1][0] = 0.5; // y moves x
    shear.m[3][2] = 7;
    SpTdbNAMEregistry names;
    SpTrefHOLDER<SpTdbGROUP> owner(new SpTdbGROUP(&names, u"Bracket", 4));
    const SPAtransf t = matrixToAcisTransf(shear, owner.get());
    const SPAposition moved = SPAposition(1, 2, 3) * t;
    EXPECT_NEAR(moved.x(), 1, 1e-12); // the shear would give 2
    EXPECT_NEAR(moved.y(), 2, 1e-12);
    EXPECT_NEAR(moved.z(), 10, 1e-12);
    EXPECT_NE(log.str().find("[Warning]"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("Bracket"), std::string::npos) << log.str();
    EXPECT_EQ(matrixToAcisTransform(nullptr), nullptr);
    TRANSFORM* entity = matrixToAcisTransform(&shear, owner.get());
    ASSERT_NE(entity, nullptr);
    EXPECT_LT((SPAposition(1, 2, 3) * entity->transform() - moved).len(), 1e-12);
    api_del_entity(entity);
}
