// Opening files from the window: the Open and Open Append operation with its filter order, the
// choice of an open entry by the file's type, the entry that reads on the worker thread behind
// the progress dialog, and the display of what a read added.
#pragma once
#include "display/pick/SpToper.h"
#include "foundation/SpTgenLIST.h"
#include "modeldb/SpTdbENTITY.h"

#include <cstdint>
#include <string>

class SpTdbMODEL;

using SpTtopLIST = SpTrefLIST<SpTdbTOPent>;

// What the open reaches in the window above it; filled by the main frame.
struct SpTdocumentHOOKS {
    // Closes the model's dialogs, replaces the model by an empty one, forgets the saved file name
    // and empties the title's file part.
    void (*resetDocument)() = nullptr;
    // Closes the dialogs that show the model's contents, before an Open Append adds to it.
    void (*closeModelDialogs)() = nullptr;
    // The main window's title names the path.
    void (*setTitle)(const char16_t* path) = nullptr;
    // The File Processing Options dialog, which the open dialog's "Options" button runs.
    void (*fileOptions)() = nullptr;
};
extern SpTdocumentHOOKS documentHooks;

constexpr int32_t kOpenFileTitle = 61204;
constexpr int32_t kAppendFileTitle = 61205;
constexpr int32_t kOpenFilterCount = 9;

// The open dialog's filters: the remembered type's first, wrapping round the table, the native
// one left out when appending, then one closing bar. A remembered index outside the table
// counts as 0.
std::u16string openFileFilter(int32_t remembered, bool append);

class SpTopenFILE : public SpToper {
public:
    explicit SpTopenFILE(bool append) : SpToper(append ? kAppendFileTitle : kOpenFileTitle, 0) {}
    // True when a file was read into the model.
    bool execute() override;

    // The top-level entities the read added, each held.
    SpTtopLIST results;
};

void startOpenFileOperation(bool append);
// The operation's work once a path is chosen: Open resets the document and names the file in the
// title first; Open Append refuses a native file.
bool openChosenFile(const char16_t* path, bool append, SpTtopLIST& results);

// Reads the file into the current model by its extension and shows what it added; true on
// success. Every type but the unknown one becomes the remembered type.
bool openFileByType(const char16_t* path, SpTtopLIST& results);
// The entry of every format but the native one: the read on the worker thread behind the
// progress dialog with the model kept from the renderer, then the new entities' display lists.
// With igesHidden, an IGES read tells whether the file holds entities that stay blanked.
bool openFileOnWorker(const char16_t* path, int32_t type, SpTtopLIST& results, bool* igesHidden = nullptr);
// The native model file, read on this thread; the whole model's lists built again and the view
// refitted.
bool openNativeFile(const char16_t* path);
// The new entities' lists on the view's context, the whole model shown and the view refitted.
void generateDisplayLists(SpTtopLIST& entities);
// A model holding only drawings shows its first non-empty one alone; one that also holds
// drawings says so.
void checkDrawingsAfterRead(SpTdbMODEL* model);
