// How an entity an operation creates joins the display: the current colour, and the shown view or
// drawing when only one is shown.
#pragma once

class SpTdbTOPent;

constexpr int kMsgAddedInto = 62602;

// Gives the entity the current colour; while only a view (or a drawing) is shown, adds it to that
// view (moves it into that drawing), logging the addition when announce is set.
void registerCreatedEntity(SpTdbTOPent* entity, bool announce);
