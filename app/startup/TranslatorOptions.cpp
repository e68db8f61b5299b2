// The program-wide translator options record.
#include "app/startup/TranslatorOptions.h"

TranslatorOptions translatorOptions;
