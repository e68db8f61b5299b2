// The start-up link between the translator options record and the progress meter.
#pragma once
#include "foundation/TranslatorOptions.h"

// Lets the progress meter plan a stitch stage after a read when stitch on import is set.
void connectTranslatorOptions();
