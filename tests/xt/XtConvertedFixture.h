// A hand-written XT file of tests/xt/data read and converted into a model of its own, with the
// faces and edges of the first body it makes.
#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTstr.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "support/LogCapture.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/XtModelConversion.h"
#include "xt/XtReadFile.h"

namespace xttest {

struct ConvertedFixture {
    SpTdbMODEL model;
    SpTgenLIST<SpTdbTOPent*> made;
    std::vector<SpTdbFACE*> faces;
    std::set<SpTdbEDGE*> edges;
    // A millimetre in the model's unit (the files are in metres).
    double mm = 0;
    std::string log;

    // False when the file does not read or makes no body first.
    bool read(const std::string& name)
    {
        qvxtest::LogToString capture;
        SpTxtFILEcontext context;
        const std::filesystem::path file = std::filesystem::path(QVX_TEST_SOURCE_DIR) / "data" / name;
        const bool ok = readXtFile(context, SpTwstr::fromUtf8(file.string()).text());
        mm = 0.001 * model.unitConversionFactor(SpTlengthUNITS(SpTlengthUNITS::Meters));
        if (ok) convertXtModel(&model, context, nullptr, made);
        log = capture.str();
        if (!ok || !made.head || made.head->value->type != kTypeBody) return false;
        auto* body = static_cast<SpTdbBODY*>(made.head->value);
        for (auto* s = body->shells.head; s; s = s->next == body->shells.head ? nullptr : s->next)
            for (auto* f = s->value->faces.head; f; f = f->next == s->value->faces.head ? nullptr : f->next) {
                faces.push_back(f->value);
                for (auto* l = f->value->loops.head; l; l = l->next == f->value->loops.head ? nullptr : l->next)
                    for (auto* u = l->value->uses.head; u; u = u->next == l->value->uses.head ? nullptr : u->next)
                        edges.insert(u->value->edge());
            }
        return true;
    }
};

} // namespace xttest
