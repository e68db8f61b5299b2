// The test drive for the radius, angular, point and ordinate dimensions: a label clicked at a model
// position of the headless view, the dimensions of a subtype in the order they were made, their
// pieces mapped into the model, and the native round trip of the whole model.
#pragma once
#include "foundation/SpTdbSTREAM.h"
#include "measure/DimensionText.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/framework/ScriptPicks.h"
#include "tests/measure/MeasureDriveFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qvxtest {

class LabelDimensionTest : public MeasureDriveTest {
protected:
    void SetUp() override
    {
        MeasureDriveTest::SetUp();
        savedDigits = nativeDimensionDigits();
        setNativeDimensionDigits(2);
    }
    void TearDown() override
    {
        setNativeDimensionDigits(savedDigits);
        MeasureDriveTest::TearDown();
    }
    // The model's largest extent, as reading a file leaves it: how far from what they measure labels
    // may be placed.
    static void sizeTheModel()
    {
        docData.modelSize = docData.currentModel->getLargestExtents(docData.surfaceSize);
    }
    // The click line of the pixel nearest the model point (x, y) of the headless view as it is now.
    static std::string clickAt(double x, double y)
    {
        double origin[11], step[11];
        headlessClickRecord(0, 0, origin);
        headlessClickRecord(1, 1, step);
        const long px = std::lround((x - origin[0]) / (step[0] - origin[0]));
        const long py = std::lround((y - origin[1]) / (step[1] - origin[1]));
        return "click " + std::to_string(px) + " " + std::to_string(py);
    }
    template <class T>
    std::vector<T*> dimensions(int32_t subtype) const
    {
        std::vector<T*> found;
        for (int32_t i = 0; i < docData.currentModel->entities.count; ++i) {
            SpTdbTOPent* e = docData.currentModel->entities.items[i];
            if (e && e->type == kTypeDimension && static_cast<SpTdbDIMENSION*>(e)->subtype == subtype)
                found.push_back(static_cast<T*>(e));
        }
        return found;
    }
    int32_t savedDigits = 2;
};

inline std::string textOf(const SpTdbDIMENSION* d, int32_t i = 0)
{
    return d && d->texts.count > i ? d->texts.items[i].text.toUtf8() : std::string();
}

// A point of the dimension's own frame in the model.
inline std::vector<double> placed(const SpTdbDIMENSION& d, const double* p)
{
    double q[3] = {p[0], p[1], p[2]};
    d.placement.transformPoint(q);
    return {q[0], q[1], q[2]};
}

inline void expectNear(const std::vector<double>& got, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << "coordinate " << i;
}

inline std::vector<uint8_t> writeCurrentModel()
{
    SpTdbWRITEstream out(nullptr, docData.currentModel);
    EXPECT_TRUE(docData.writeNativeFile(out, nullptr));
    return std::vector<uint8_t>(out.buffer().begin(), out.buffer().end());
}

// Read into a fresh current model, then written again: the same bytes.
inline void expectRoundTrip()
{
    const std::vector<uint8_t> first = writeCurrentModel();
    newModel();
    SpTdbREADstream in(first.data(), first.size());
    ASSERT_TRUE(docData.readNativeFile(in, u"dims.qvx"));
    EXPECT_EQ(in.offset(), first.size());
    EXPECT_TRUE(writeCurrentModel() == first);
}

} // namespace qvxtest
