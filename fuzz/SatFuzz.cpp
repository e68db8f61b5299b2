// libFuzzer entry point of the kernel's SAT and SAB restore: every input is restored from memory;
// what restores must answer the topology queries, save as SAT at 7.0 and as SAB at 21.8, and
// restore again from what was saved. Any failed outcome is fine; a crash, a leak, a hang or a
// saved file that does not restore is not.
#include "platform/kernel/Kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

outcome restoreMemory(const void* data, std::size_t size, ENTITY_LIST& list)
{
    if (size == 0) return outcome(KERNEL_FILE_FORMAT);
    std::FILE* f = fmemopen(const_cast<void*>(data), size, "rb");
    if (!f) return outcome(KERNEL_FILE_READ);
    outcome r = api_restore_entity_list(f, 1, list);
    std::fclose(f);
    return r;
}

void query(ENTITY* e)
{
    ENTITY_LIST faces, edges, vertices, coedges, one;
    api_get_faces(e, faces);
    api_get_edges(e, edges);
    api_get_vertices(e, vertices);
    api_get_coedges(e, coedges);
    one.add(e);
    SPAposition low, high;
    api_get_entity_box(one, nullptr, low, high);
}

} // namespace

int satFuzzOneInput(const uint8_t* data, size_t size)
{
    ENTITY_LIST list;
    if (!restoreMemory(data, size, list).ok()) return 0;
    for (int i = 0; i < list.count(); ++i) query(list[i]);
    for (const bool text : {true, false}) {
        api_save_version(text ? 7 : 21, text ? 0 : 8);
        char* buffer = nullptr;
        std::size_t length = 0;
        std::FILE* out = open_memstream(&buffer, &length);
        const outcome saved = api_save_entity_list(out, text, list);
        std::fclose(out);
        if (saved.ok()) {
            ENTITY_LIST back;
            if (!restoreMemory(buffer, length, back).ok()) std::abort();
            api_del_entity_list(back);
        }
        std::free(buffer);
    }
    api_del_entity_list(list);
    return 0;
}

#ifndef QVX_SAT_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return satFuzzOneInput(data, size); }
#endif
