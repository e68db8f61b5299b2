// The fixture of the loop and face tests: a model whose registry names what a test builds, a
// tolerance record, the counted objects kept to the end, and the algorithm hooks installed.
#pragma once
#include "HeldObjects.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbMODEL.h"

#include <gtest/gtest.h>

namespace qvxtest {

class TopologyTest : public ::testing::Test {
protected:
    SpTdbMODEL model;
    SpTdbNAMEregistry* names = &model.names;
    SpTtolerances tol;
    HeldObjects held;

    // The curve attributes ("fterr", "nrCrv") go with their curves through the hooks.
    void SetUp() override { installAlgorithmHooks(); }

    template <class T>
    T* keep(T* x)
    {
        return held.keep(x);
    }
};

} // namespace qvxtest
