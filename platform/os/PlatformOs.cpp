// Operating-system facilities the program asks for by name.
#include "platform/os/PlatformOs.h"
