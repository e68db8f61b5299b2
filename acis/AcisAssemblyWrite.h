// Writing the model's instance tree as one ACIS assembly file (".asat" text, ".asab" binary): a
// kernel model per part definition, a model reference per placed instance.
#pragma once

class SpTdbMODEL;

// The top-level instances and what they reach, through a temporary beside the target. Top-level
// entities that are not instances are not written. Saved at version 18.0 or later.
bool writeAcisAssemblyModel(SpTdbMODEL* model, const char16_t* path);
