// STEP annotation into model annotation: annotation curves, texts as notes, leader-directed
// callouts as notes with leaders and arrows, linear dimensions, and drawing sheets as drawings.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"

class SpTcolor;
class SpTdbDRAWING;
class SpTdbLEADERdata;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTgeomBSPLcrv;
class SpTstepAent;
class SpTstepREADctx;
class SpTtextSTRING;

// 26 annotation curve, 27 annotation text, 164 linear dimension, 159 leader-directed callout,
// 322 styled item, 279 a text literal, 79 a composite text; 0 for anything else.
int32_t annotationKind(const SpTstepAent* e);
// Appends the entities made from one annotation instance; each handled instance is marked
// converted so the dispatcher passes over it later.
void convertAnnotation(SpTstepAent* e, SpTdbMODEL* model, SpTstepREADctx& ctx, SpTbasicARRAY<SpTdbTOPent*>& out,
                       int32_t number);
// A new drawing of the sheet's annotation, or null when the usage names no sheet revision.
SpTdbDRAWING* convertDrawingSheet(SpTstepAent* usage, SpTdbMODEL* model, SpTstepREADctx& ctx);
// The text records of a literal or composite text; true when any was added.
bool textRecordsOf(SpTstepAent* text, SpTstepREADctx& ctx, SpTbasicARRAY<SpTtextSTRING>& out);
