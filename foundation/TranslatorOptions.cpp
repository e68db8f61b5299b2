// The program-wide translator options record.
#include "foundation/TranslatorOptions.h"

TranslatorOptions translatorOptions;
