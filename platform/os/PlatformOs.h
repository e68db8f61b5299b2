// Operating-system facilities the program asks for by name: kept here so the rest stays portable.
#pragma once
