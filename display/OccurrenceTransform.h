// The transform of one occurrence of an entity: its instance path's transform, then an extra
// matrix.
#pragma once

class SpTdrawPATH;
class SpTviewMATRIX;

// A new matrix (count 0, the caller deletes or releases it) mapping the occurrence's own
// coordinates to where it is written or drawn; null when that is the identity.
SpTviewMATRIX* makeOccurrenceTransform(const SpTdrawPATH* path, const SpTviewMATRIX* extra);
