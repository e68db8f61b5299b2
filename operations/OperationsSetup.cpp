// What the operations register at start-up.
#include "operations/OperationsSetup.h"

#include "display/pick/SpToperMANAGER.h"
#include "operations/create/PointCreation.h"
#include "operations/edit/AssemblyOperations.h"
#include "operations/edit/LcsOperations.h"
#include "operations/edit/SpTblankENTITIES.h"
#include "operations/edit/SpTchangeCOA.h"
#include "operations/edit/SpTchangeDIR.h"
#include "operations/edit/SpTdeleteENT.h"
#include "operations/edit/SpTfaceVIEW.h"
#include "operations/edit/SpTmotionOPER.h"
#include "operations/edit/SpTsetACTIVElcs.h"
#include "operations/edit/SpTsetENTcolOP.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "operations/inspect/EntityReport.h"
#include "operations/inspect/ExactBoxReports.h"
#include "operations/section/SectionPlaneOperations.h"

// Connects the operations to the rest of the program at start-up. The operation manager is
// connected and the hook that makes an operation from its id is filled first, then the command
// families register one after another. A new family needs its own call here, since nothing in this
// function discovers families by itself.
void connectOperations()
{
    connectOperationManager();
    // The hook holds a plain function, so code that has only the id can create an operation
    // without knowing its class.
    operationHooks.createOperationForId = createOperationForId;
    registerFrameworkCommands();
    registerMotionCommands();
    registerBlankCommands();
    registerReversalCommands();
    registerColorCommands();
    registerDrawModeCommands();
    registerViewTurnCommands();
    registerActiveLcsCommands();
    registerPointCreationCommands();
    registerSectionPlaneCommands();
    registerExactBoxCommands();
    registerDeleteCommands();
    registerAssemblyCommands();
    registerLcsCommands();
    registerEntityReportCommands();
}
