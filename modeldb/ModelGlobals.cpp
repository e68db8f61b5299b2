// The model database's program-wide objects, defined together so that the colour table is
// built before the document record and outlives the model it holds.
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdocDATA.h"

SpTcolorTABLE colorTable;
SpTdocDATA docData;
