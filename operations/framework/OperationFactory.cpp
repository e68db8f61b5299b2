// The title-id table of the operations that Repeat Last Operation can make again.
#include "operations/framework/OperationFactory.h"

#include <map>

namespace {

std::map<int32_t, SpToperCREATOR>& creators()
{
    static std::map<int32_t, SpToperCREATOR> table;
    return table;
}

} // namespace

void registerOperationForId(int32_t titleId, SpToperCREATOR creator)
{
    creators()[titleId] = creator;
}

SpToper* createOperationForId(int32_t titleId)
{
    const auto found = creators().find(titleId);
    return found == creators().end() || !found->second ? nullptr : found->second();
}
