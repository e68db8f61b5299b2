// Start-up wiring of the translator options record.
#include "app/startup/TranslatorOptions.h"

#include "foundation/SpTprogressMETER.h"

void connectTranslatorOptions()
{
    progressMeter.setStitchOptionQuery([] { return translatorOptions.stitchOnImport != 0; });
}
