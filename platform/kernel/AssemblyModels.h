// Assembly models: models owning entity lists, references to other models with a transform and a
// component name and colour, and their own file form (".asat" text, ".asab" binary entity blocks).
#pragma once
#include "platform/kernel/AcisFile.h"
#include "platform/kernel/ENTITY.h"
#include "platform/kernel/KernelOutcome.h"
#include "platform/kernel/KernelValues.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class asm_model_info {
public:
    const char* get_model_name() const { return name_.c_str(); }
    void set_model_name(const char* name) { name_ = name ? name : ""; }
    // Millimetres per unit of the model's lengths.
    double get_unit_factor() const { return units_; }
    void set_unit_factor(double mm_per_unit) { units_ = mm_per_unit; }
    // Set for a model made to hold references to others.
    int get_assembly_indicator() const { return assembly_; }
    void set_assembly_indicator(int flag) { assembly_ = flag ? 1 : 0; }
    double get_resabs() const { return resabs_; }
    double get_resnor() const { return resnor_; }
    void set_resolutions(double resabs, double resnor)
    {
        resabs_ = resabs;
        resnor_ = resnor;
    }

private:
    std::string name_;
    double units_ = 1.0;
    int assembly_ = 0;
    double resabs_ = 1e-6;
    double resnor_ = 1e-10;
};

class asm_model;

// A placed use of a model inside another; it is also the component its name belongs to.
class asm_model_ref {
public:
    asm_model* model = nullptr;
    SPAtransf transf;
    std::string name;
};

// A colour given to one occurrence below a model: the references from that model down.
struct asm_component_color {
    std::vector<asm_model_ref*> path;
    double rgb[3] = {0, 0, 0};
};

class asm_model {
public:
    const asm_model_info& get_model_info() const { return info; }

    asm_model_info info;
    ENTITY_LIST entities;
    std::vector<std::unique_ptr<asm_model_ref>> refs;
    std::vector<asm_component_color> colors;
};

// The models of one file or one save. The listed models are the roots; every model they reach
// belongs to the list too and is freed with it.
class asm_model_list {
public:
    asm_model_list() = default;
    ~asm_model_list();
    asm_model_list(const asm_model_list&) = delete;
    asm_model_list& operator=(const asm_model_list&) = delete;

    void add(asm_model* model, logical check = 1);
    int count() const { return int(roots_.size()); }
    asm_model* operator[](int i) const { return i >= 0 && i < count() ? roots_[size_t(i)] : nullptr; }
    // Every model reached from the roots, each once, roots first.
    std::vector<asm_model*> reachable() const;

private:
    friend outcome asmi_model_cleanup_tree(asm_model_list&, int, AcisOptions*, void*);
    std::vector<asm_model*> roots_;
};

// A new model owning the entities (they leave the caller).
outcome asmi_model_create_for_export(const ENTITY_LIST& entities, const asm_model_info& info, asm_model*& model,
                                     AcisOptions* ao = nullptr);
outcome asmi_model_add_model_ref(asm_model* model, const SPAtransf& transf, asm_model* sub, asm_model_ref*& ref,
                                 AcisOptions* ao = nullptr);
// The model's entities, handed over: the caller deletes them.
outcome asmi_model_get_entities(asm_model* model, ENTITY_LIST& entities, AcisOptions* ao = nullptr);
outcome asmi_model_get_model_refs(asm_model* model, std::vector<asm_model_ref*>& refs, AcisOptions* ao = nullptr);
outcome asmi_model_ref_get_model(asm_model_ref* ref, asm_model*& model, AcisOptions* ao = nullptr);
outcome asmi_model_ref_get_transform(asm_model_ref* ref, SPAtransf& transf, AcisOptions* ao = nullptr);
outcome asmi_component_find_name(asm_model_ref* component, std::string& name, AcisOptions* ao = nullptr);
outcome asmi_component_set_name(asm_model_ref* component, const char* name, AcisOptions* ao = nullptr);
// Colours the occurrence the path of references reaches from the model (each reference one of
// the previous one's model's); refused for a broken path. Components are clamped to [0, 1].
outcome asmi_component_set_color(asm_model* model, const std::vector<asm_model_ref*>& path, const double rgb[3],
                                 AcisOptions* ao = nullptr);
// Frees every model of the list and the entities they still own; the list is left empty.
outcome asmi_model_cleanup_tree(asm_model_list& models, int mode = 1, AcisOptions* ao = nullptr, void* reserved = nullptr);

// Saves the models reached from the list, each entity block in the save version and header set
// by api_save_version and api_set_file_info, as SAT blocks (text) or SAB blocks.
outcome asmi_save_model_list(std::FILE* file, logical text, const asm_model_list& models, AcisOptions* ao = nullptr);
// Restores a file saved by asmi_save_model_list into models (the file's roots listed). A damaged
// file gives a failed outcome and no model. References may form loops: walkers must guard.
outcome asmi_restore_model_list(std::FILE* file, logical text, asm_model_list& models, AcisOptions* ao = nullptr,
                                void* reserved = nullptr);
