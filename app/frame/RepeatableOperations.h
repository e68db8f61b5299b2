// Start-up of Repeat Last Operation's vocabulary: every operation library registers the title
// ids of its classes, batch runs and the window alike.
#pragma once

void registerRepeatableOperations();
