// The cosmetic point markers and the cosmetic list of the display settings.
#include "display/paths/SpTcosmeticGRAPHIC.h"

#include "display/DisplaySettings.h"

#include <algorithm>

SpTcosmeticPOINT::SpTcosmeticPOINT(const double* at, int32_t graphicKind) : SpTcosmeticGRAPHIC(graphicKind)
{
    std::copy(at, at + 3, point);
}

void appendCosmetic(SpTcosmeticGRAPHIC* item)
{
    if (!item) return;
    SpTrCOUNT::addRef(item);
    displaySettings.cosmeticItems->append(item);
}

bool removeLastCosmetic()
{
    SpTbasicARRAY<SpTcosmeticGRAPHIC*>& list = *displaySettings.cosmeticItems;
    if (list.count == 0) return false;
    list.releaseAt(list.count - 1);
    return true;
}

void clearCosmetics()
{
    displaySettings.cosmeticItems->releaseAll();
}

int32_t cosmeticCount()
{
    return displaySettings.cosmeticItems->count;
}
