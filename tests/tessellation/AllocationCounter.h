// Counts the program's calls of operator new, so that tests can show a path allocates nothing.
#pragma once

long allocationCount();
