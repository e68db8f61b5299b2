// Colouring one occurrence of an instance and everything below it.
#pragma once

class SpTcolor;
class SpTdbTOPent;
class SpTdrawPATH;

// The colour on one occurrence of an instance (path: the instances above it) and on everything
// below it, a body's faces included; with alsoWhole each entity's own colour too. A null colour
// changes nothing; the path comes back as it went in.
void colorOccurrenceTree(SpTdbTOPent* instance, SpTdrawPATH& path, SpTcolor* color, bool alsoWhole);
