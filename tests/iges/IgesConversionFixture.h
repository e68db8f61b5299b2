// A small IGES file converted into a fresh model, with its context and log kept for the test to
// look into.
#pragma once
#include "iges/SpTigesCONVERT.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "foundation/TranslatorOptions.h"
#include "iges/SpTigesFILEctx.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qvxtest {

struct IgesConverted {
    std::unique_ptr<SpTdbMODEL> model = std::make_unique<SpTdbMODEL>();
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> results;
    std::unique_ptr<SpTigesFILEctx> context;
    std::string log;
    // What the read entry answered, where the test reads through it.
    bool read = false;

    std::vector<SpTdbTOPent*> tops(int32_t type) const
    {
        std::vector<SpTdbTOPent*> out;
        for (int32_t i = 1; i < model->entities.count; ++i)
            if (SpTdbTOPent* e = model->entities.items[i]; e && e->type == type) out.push_back(e);
        return out;
    }
    std::vector<std::array<double, 3>> points() const
    {
        std::vector<std::array<double, 3>> out;
        for (SpTdbTOPent* e : tops(kTypePoint)) {
            const double* p = static_cast<SpTdbTOPpt*>(e)->point;
            out.push_back({p[0], p[1], p[2]});
        }
        return out;
    }
    SpTgeomBSPLcrv* curve(size_t i) const { return static_cast<SpTdbTOPbsplCRV*>(tops(kTypeCurve).at(i))->curve; }
    template <class T>
    T* entity(int de) const
    {
        return static_cast<T*>(context->entityForDE(de));
    }
    SpTsummaryROW row(int32_t type) const
    {
        const SpTsummaryROW* r = context->summary.rowOf(type);
        return r ? *r : SpTsummaryROW{};
    }
};

inline IgesConverted convertIgesText(const std::string& text, SpTlengthUNITS units = SpTlengthUNITS{})
{
    // The p-curve refit the reader hands to the geometry, as at start-up.
    installIgesGeometryHooks();
    IgesConverted c;
    c.model->units = units;
    LogToString log;
    std::istringstream in(text);
    c.context = std::make_unique<SpTigesFILEctx>(in, u"test.igs", 512);
    c.results.reset(convertIgesFile(c.model.get(), *c.context, nullptr));
    c.log = log.str();
    return c;
}

// A file read whole and converted as above.
inline IgesConverted convertIgesPath(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return convertIgesText(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// The model written as an IGES file in memory under the solid form given (the option is put back
// afterwards); each entity written is shown to the visitor. Gives the file's text.
inline std::string writeIgesBytes(SpTdbMODEL& model, const char16_t* name, int32_t solidForm,
                                  const std::function<void(SpTigesAent*)>& visit)
{
    const int32_t saved = translatorOptions.igesSolidForm;
    translatorOptions.igesSolidForm = solidForm;
    std::string bytes;
    {
        SpTigesFILEctx file;
        file.fromModel(&model, name);
        std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
        LogToString log;
        file.writeFile(out);
        bytes = out.str();
        for (SpTigesAent* e : file.entities)
            if (e) visit(e);
    }
    translatorOptions.igesSolidForm = saved;
    return bytes;
}

} // namespace qvxtest
