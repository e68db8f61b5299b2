// Set Active Local Coordinate System: a picked coordinate system becomes the active one (Pick LCS
// in the View menu and in the view's background menu).
#pragma once
#include "display/pick/SpToper.h"

class SpTsetACTIVElcs : public SpToper {
public:
    SpTsetACTIVElcs();
    bool execute() override;
};

// Pick LCS (33157, 33165) and the operation's title id for Repeat Last.
void registerActiveLcsCommands();
