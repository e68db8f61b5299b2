// Registering a created entity with the display settings' current colour and shown item.
#include "display/CreatedEntity.h"

#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTlayer.h"

#include <string>

namespace {

void announceAddition(const SpTdbTOPent* entity, const std::u16string& holder)
{
    char16_t label[SpTmsgLOG::scratchSize];
    msgLog.formatEntityLabelTo(entity, label);
    msgLog.appendInfoTag().appendText(formatMessage(kMsgAddedInto, label, holder.c_str()));
    msgLog.endLine();
}

} // namespace

void registerCreatedEntity(SpTdbTOPent* entity, bool announce)
{
    if (!entity) return;
    if (colorTable.currentColor) entity->setColor(colorTable.currentColor);
    if (displaySettings.displayMode == kShowView) {
        auto* shown = static_cast<SpTdrawVIEW*>(findModelDrawItem(kItemView));
        if (!shown || !shown->target) return;
        shown->target->addMember(entity);
        if (announce) announceAddition(entity, u"View " + std::u16string(shown->target->getName() ? shown->target->getName() : u""));
        return;
    }
    if (displaySettings.displayMode == kShowDrawing) {
        auto* shown = static_cast<SpTdrawDRAWING*>(findModelDrawItem(kItemDrawing));
        if (!shown || !shown->target) return;
        shown->target->addEntity(entity);
        if (announce) announceAddition(entity, std::u16string(msgLog.formatEntityLabel(shown->target)));
    }
}
