// libFuzzer entry point of the native model file reader: every input is read into a fresh
// current model from a memory buffer; any outcome but a crash, a leak or a hang is fine.
#include "foundation/SpTdbSTREAM.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    newModel();
    SpTdbREADstream in(data, size);
    docData.readNativeFile(in, u"fuzz input");
    // A file that reads must also write.
    SpTdbWRITEstream out(nullptr, docData.currentModel);
    docData.writeNativeFile(out, nullptr);
    // And whatever it linked must survive its entities leaving one by one, groups taking their
    // members along, and a second write of what is left.
    SpTdbMODEL* model = docData.currentModel;
    for (int32_t i = model->entities.count - 1; i > 0; --i)
        if (SpTdbTOPent* entity = model->entityAt(i)) model->removeEntity(entity);
    SpTdbWRITEstream again(nullptr, model);
    docData.writeNativeFile(again, nullptr);
    return 0;
}
