// Rebuilding a dimension in place from its generation record: the generator of the record's kind
// makes a stand-in whose graphics replace the dimension's own.
#pragma once

class SpTdbDIMENSION;
class SpTdbTOPent;
class SpTdimGENinfo;

// Rebuilds the dimension's graphics from the record; false (graphics as they were) for a subtype
// the kind does not make, a missing "lndim" where the kind needs it, or a failed build. The
// regeneration hook of the model database.
bool regenerateDimension(SpTdimGENinfo& record, SpTdbTOPent& dimension);
// Copies a freshly generated dimension's placement, texts and pieces into the target of the same
// subtype; placement and texts only when the subtypes differ.
void copyDimensionGraphics(SpTdbDIMENSION& target, SpTdbDIMENSION& source);
