// The program's print settings.
#include "app/view/PrintSettings.h"

PrintSettings printSettings;
