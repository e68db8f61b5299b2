// The Create menu's hooks into the layers above it.
#include "operations/create/CreationHooks.h"

SpTcreateHOOKS createHooks;

void runCreationJob(void (*task)(void*), void* job, const char16_t* caption)
{
    if (createHooks.run)
        createHooks.run(task, job, caption);
    else
        task(job);
}
