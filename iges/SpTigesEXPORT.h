// Writing the model as IGES: the colour numbers of model colours, the curve entities built from
// model curves, and the per-class conversions the model's slot 9 is connected to.
#pragma once
#include <cstdint>
#include <string>

class SpTanalyCRV;
class SpTcircle;
class SpTcolor;
class SpTdbENTITY;
class SpTdbMODEL;
class SpTgeomBSPLcrv;
class SpTigesAcrv;
class SpTigesAent;
class SpTigesBSPLcrv;
class SpTigesCIRCULARarc;
class SpTigesCOLORdefinition;
class SpTigesFILEctx;
class SpTigesLINE;
class SpTview;

// The IGES colour number of a colour: 0 to 8 for the default and the eight IGES colours, else
// 0 with a colour definition (one per colour and file) in definition.
int32_t igesColorFor(SpTcolor* color, SpTigesFILEctx& context, SpTigesCOLORdefinition*& definition);

// A name split for the directory entry: an 8-character label and a subscript, or (name property)
// the whole name as 8-bit text when the label cannot hold it.
struct SpTigesNAMEfields {
    std::string label;
    int32_t subscript = 0;
    bool needsProperty = false;
    std::string wholeName;
};
SpTigesNAMEfields igesNameFields(const char16_t* name, int32_t modelType);

// How a curve entity built from the model stands in the file.
enum class SpTigesCURVEuse {
    // Part of another entity: physically dependent, only an initialised directory entry.
    bare,
    // A segment of a model composite: from the segment's entity, physically dependent.
    segment,
    // A top-level model curve: from its entity, its line font, blanked when the curve is.
    topLevel,
};

SpTigesLINE* makeIgesLine(SpTigesFILEctx& context, const double* p1, const double* p2);
// From the curve's first and last control points.
SpTigesLINE* makeIgesLine(SpTigesFILEctx& context, const SpTgeomBSPLcrv& curve);
// The arc in its own plane (start at (r, 0)), placed by a new 124; a closed curve is a full circle.
SpTigesCIRCULARarc* makeIgesArc(SpTigesFILEctx& context, const SpTgeomBSPLcrv& curve, const SpTcircle& circle);
// The curve shared, not copied; closed only when allowed and the curve is closed.
SpTigesBSPLcrv* makeIgesBspline(SpTigesFILEctx& context, SpTgeomBSPLcrv* curve, bool closedAllowed);
// Fills the directory entry of a curve entity built for a model entity, by its use.
void standForModelCurve(SpTigesAent& entity, SpTdbENTITY& model, SpTigesFILEctx& context, SpTcolor* color,
                        SpTigesCURVEuse use);

// A line or a circular arc when the recogniser sees one in the curve (the form handed back with
// a reference the caller releases), else null.
SpTigesAcrv* analyticCurveToIges(SpTgeomBSPLcrv& curve, SpTigesFILEctx& context, SpTanalyCRV*& recognised);
// A line, a circular arc or (anything else) a B-spline curve for a bare curve, as the recogniser
// sees it; the recognised form is handed back (a reference the caller releases), else null.
SpTigesAcrv* curveToIges(SpTgeomBSPLcrv* curve, SpTigesFILEctx& context, SpTdbMODEL* model, SpTanalyCRV*& recognised);

class SpTanalySRF;
class SpTgeomBSPLsrf;
class SpTigesAsrf;
// The physically dependent plane (190), sphere (196), torus (198), cylinder (192), cone (194) or
// surface of revolution (120) of a recognised form of the surface, or null for forms (and values)
// none of them holds; *reversed: the entity's normal runs against the surface's.
SpTigesAsrf* analyticSurfaceToIges(const SpTgeomBSPLsrf& surface, const SpTanalySRF& form, SpTigesFILEctx& file,
                                   bool* reversed);
// A solid face's surface: an offset surface (140), the analytic surface of its form (unless
// splines are asked for; a face marked degenerate takes a plane only), else a B-spline surface
// (128); *reversed as above.
class SpTdbFACE;
SpTigesAent* faceSurfaceToIges(SpTdbFACE& face, SpTigesFILEctx& file, bool* reversed);

class SpTdbBODY;
// A face of a body written face by face: a trimmed surface (144) on its base surface entity.
class SpTigesTRIMMEDparametricSURFACE;
SpTigesTRIMMEDparametricSURFACE* trimmedSurfaceToIges(SpTdbFACE& face, SpTdbBODY& body, SpTigesFILEctx& file,
                                                      SpTcolor* color);

// The 410 of a saved view, the entities it shows written first where they were not; null (and
// no 410 left behind) when it shows nothing. Converted once per write.
SpTigesAent* viewToIges(SpTview& view, SpTigesFILEctx& context, SpTdbMODEL* model);

// Connects the conversion slot of the model classes written here.
void installIgesExport();
