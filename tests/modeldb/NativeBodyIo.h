// Writing a model's body to bytes and reading bytes into a model, holding what the read made, for
// the tests of entity records.
#pragma once
#include "foundation/SpTdbSTREAM.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"

#include <gtest/gtest.h>

#include <vector>

namespace qvxtest {

using Bytes = std::vector<uint8_t>;
using Held = std::vector<SpTrefHOLDER<SpTdbENTITY>>;

inline Bytes writeBody(SpTdbMODEL& model, bool expectOk = true)
{
    SpTdbWRITEstream out(nullptr, &model);
    EXPECT_EQ(model.writeBody(out, kNativeVersion), expectOk);
    return Bytes(out.buffer().begin(), out.buffer().end());
}

// Reads the body into the model and holds every entity the read made (nothing else would).
inline bool readBody(const Bytes& bytes, SpTdbMODEL& model, Held& held)
{
    SpTdbREADstream in(bytes.data(), bytes.size());
    SpTnativeREADcontext context(in);
    if (!model.readBody(in, kNativeVersion, nullptr) || in.offset() != bytes.size()) return false;
    for (SpTdbENTITY* e : context.made()) held.emplace_back(e);
    return true;
}

} // namespace qvxtest
