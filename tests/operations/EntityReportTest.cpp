// The entity report against hand-written lines: a unit box (body, face, edge, one placed in a
// turned occurrence), the box opened by deleting a face, assemblies top-level and nested, a
// coordinate system, a circle and a B-spline curve.
#include "DriveFixture.h"

#include "foundation/SpTviewMATRIX.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "operations/inspect/EntityReport.h"
#include "support/LogCapture.h"
#include "tests/modeldb/AssemblyFixtures.h"
#include "tests/modeldb/BrepFixtures.h"

#include <cmath>

namespace {

using qvxtest::pathOf;
using qvxtest::putInto;

// The report's lines; a zero printed with a minus sign (a fit's tiny negative) reads as zero.
std::string reportOf(const SpTdrawPATH* path, SpTdbENTITY* entity)
{
    qvxtest::LogToString log;
    reportEntityInfo(path, entity);
    std::string text = log.str();
    for (size_t at; (at = text.find("-0.000000")) != std::string::npos;) text.erase(at, 1);
    return text;
}

std::string label(const SpTdbENTITY* e)
{
    return utf16ToUtf8(e->getName()) + " [" + typeNameOf(e->type) + "]";
}

class EntityReport : public qvxtest::DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        box = qvxtest::boxBody(*model, 1, 2, 3);
        box.body->setName(&model->names, u"Block");
    }
    qvxtest::Polyhedron box;
};

TEST_F(EntityReport, BodyFaceAndEdgeOfABox)
{
    EXPECT_EQ(reportOf(nullptr, box.body),
              "The body has 6 faces\nThe body has 12 edges and 8 vertices.\nIt is a solid.\n");
    // The bottom face z = 0 with its corners (0,0,0), (0,2,0), (1,2,0), (1,0,0).
    const std::string face = reportOf(nullptr, box.faces[0]);
    EXPECT_EQ(face.substr(0, face.find("The underlying surface is:")), "The face has 1 loops and 4 edges.\n");
    EXPECT_NE(face.find("The underlying surface is:\nPlane"), std::string::npos) << face;

    // The edge from corner 0 to corner 3 of the bottom face, shared with the side x = 0.
    SpTdbEDGE* edge = box.edges.at({0, 3});
    SpTdbEDGEuse* first = nullptr;
    SpTdbEDGEuse* partner = nullptr;
    edge->getUses(first, partner);
    const std::string sides = "The edge has 2 sides: " + label(first->getFace()) + " & " + label(partner->getFace()) + "\n";
    const std::string start = "start vertex =  " + label(edge->start) + ", ";
    const std::string report = reportOf(nullptr, edge);
    EXPECT_EQ(report.rfind(sides + "The edge has 2 vertices:\n" + start, 0), 0u) << report;
    EXPECT_NE(report.find("(0.000000 0.000000 0.000000)"), std::string::npos) << report;
    EXPECT_NE(report.find("(0.000000 2.000000 0.000000)"), std::string::npos) << report;
    EXPECT_NE(report.find("The underlying curve is:\nStraight Line\ndirection =  (0.000000 1.000000 0.000000)\n"), std::string::npos) << report;

    // The same edge in an occurrence turned a quarter about z and moved by (10, 0, 0): its ends
    // show at (10, 0, 0) and (8, 0, 0).
    auto* part = new SpTdbINSTgroup(&model->names, u"Part");
    putInto(*model, part, box.body);
    auto* placed = new SpTdbINSTANCE(part, model, u"Placed");
    auto* turn = new SpTviewMATRIX(M_PI / 2, 2);
    turn->m[3][0] = 10;
    placed->setTransform(turn);
    const SpTdrawPATH path = pathOf({placed});
    const std::string moved = reportOf(&path, edge);
    EXPECT_NE(moved.find("(10.000000 0.000000 0.000000)"), std::string::npos) << moved;
    EXPECT_NE(moved.find("(8.000000 0.000000 0.000000)"), std::string::npos) << moved;
}

TEST_F(EntityReport, ABoxOpenedByDeletingAFaceIsAnOpenShell)
{
    drive({"command 33243", "pick #1/face:1", "complete"});
    EXPECT_EQ(reportOf(nullptr, box.body),
              "The body has 5 faces\nThe body has 12 edges and 8 vertices.\nIt is an open shell.\n");
}

TEST_F(EntityReport, AssembliesCoordinateSystemsAndCurves)
{
    // Wheel is placed by Left, Right and Spare: each of them has two others.
    qvxtest::CarAssembly car(*model, true);
    putInto(*model, car.car, new SpTdbINSTANCE(car.wheel, model, u"Spare"));
    const SpTdrawPATH root = pathOf({car.root});
    const double frame[12] = {1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Work");
    model->addLcs(lcs);
    const double c[3] = {0, 0, 0};
    const double p0[3] = {2, 0, 0};
    const double z[3] = {0, 0, 1};
    auto* circle = new SpTdbTOPbsplCRV(makeCircularArc(c, p0, z, 2 * M_PI), model, u"Ring");
    std::vector<double> knots{0, 0, 0, 0, 1, 1, 1, 1};
    std::vector<double> points{0, 0, 0, 1, 1, 0, 2, -1, 0, 3, 0, 0};
    auto* wavy = new SpTdbTOPbsplCRV(new SpTgeomBSPLcrv(3, 3, 1, 0), model, u"Wave");
    std::copy(knots.begin(), knots.end(), wavy->curve->knots());
    std::copy(points.begin(), points.end(), wavy->curve->controlPoint(0));
    const struct Case {
        const char* what;
        const SpTdrawPATH* path;
        SpTdbENTITY* entity;
        std::string lines;
    } cases[] = {
        {"root", nullptr, car.root, "This is an  assembly and has 3 immediate components.\nIt has non-identity transformation\n"},
        {"left", &root, car.left,
         "This is an instance of a subassembly that has 1 immediate components.\nThe subassembly has 2 other instances.\n"
         "It has non-identity transformation\n"},
        {"spare", &root, model->names.findEntityByName(u"Spare"),
         "This is an instance of a subassembly that has 1 immediate components.\nThe subassembly has 2 other instances.\n"
         "It has no transformation\n"},
        {"lcs", nullptr, lcs,
         "Origin is at (1.000000 2.000000 3.000000)\nX direction is at (0.000000 1.000000 0.000000)\n"
         "Y direction is at (-1.000000 0.000000 0.000000)\nZ direction is at (0.000000 0.000000 1.000000)\n"},
        {"circle", nullptr, circle,
         "Circle\nradius = 2.000000\ncenter = (0.000000 0.000000 0.000000)\nnormal =  (0.000000 0.000000 1.000000)\n"},
        {"b-spline", nullptr, wavy,
         "Polynomial (non-rational) B-Spline Curve\ndegree = 3\nnum of knots = 8\nNum of control points = 4\n"},
    };
    for (const Case& k : cases) EXPECT_EQ(reportOf(k.path, k.entity), k.lines) << k.what;
}

} // namespace
