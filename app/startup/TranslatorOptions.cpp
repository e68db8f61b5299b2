// The program-wide translator options record.
#include "app/startup/TranslatorOptions.h"

#include "foundation/SpTprogressMETER.h"

TranslatorOptions translatorOptions;

void connectTranslatorOptions()
{
    progressMeter.setStitchOptionQuery([] { return translatorOptions.stitchOnImport != 0; });
}
