// SAT (text) and SAB (binary) files: restoring a file into a list of entities, saving a list, the
// file header information and the save version.
//
// Restore reads the whole stream, recognises SAB by its signature (whatever the text flag says),
// checks every count, string length, pointer and link of the file, and hands back the entities
// that nothing else in the file owns. Records of unknown types are kept and written back; links
// to them from known fields read as null. A damaged file gives a failed outcome whose message
// names the record, and no entity. What a restore made is not undone by an API block around it:
// the caller owns the entities it was handed.
//
// Save versions are given as major.minor: 7.0 to 19.99 are written as major x 100 + minor (7.0 is
// 700, 16.0 is 1600); from 20.0 on as major x 1000 + minor x 100 (21.8 is 21800, 31.0 is 31000),
// with the version record ("asmheader") those files start with. Every version is written with
// the record layout of 7.0. Versions below 7.0 are not written.
#pragma once
#include "platform/kernel/ENTITY.h"

#include <cstddef>
#include <cstdio>
#include <string>

class FileInfo {
public:
    const char* product_id() const { return productId_.c_str(); }
    const char* acis_version() const { return acisVersion_.c_str(); }
    const char* date() const { return date_.c_str(); }
    // Millimetres per unit of the file's lengths.
    double units() const { return units_; }
    void set_product_id(const char* id) { productId_ = id ? id : ""; }
    void set_units(double mm_per_unit) { units_ = mm_per_unit; }
    void reset();

private:
    friend struct FileInfoAccess;
    std::string productId_;
    std::string acisVersion_;
    std::string date_;
    double units_ = 1.0;
};

// Bits of the api_set_file_info mask.
constexpr unsigned long FileId = 1;
constexpr unsigned long FileUnits = 2;

// The header of the file last restored, with what api_set_file_info changed since.
outcome api_get_file_info(FileInfo& info);
outcome api_set_file_info(unsigned long mask, const FileInfo& info);
outcome api_save_version(int major_version, int minor_version);

outcome api_restore_entity_list(std::FILE* file, logical text_mode, ENTITY_LIST& entities, AcisOptions* ao = nullptr);
outcome api_save_entity_list(std::FILE* file, logical text_mode, const ENTITY_LIST& entities, AcisOptions* ao = nullptr);

// A source of file bytes for api_restore_entity_list_file.
class FileInterface {
public:
    virtual ~FileInterface() = default;
    // Up to size bytes into buffer; 0 at the end.
    virtual std::size_t read(void* buffer, std::size_t size) = 0;
};
outcome api_restore_entity_list_file(FileInterface* file, ENTITY_LIST& entities, AcisOptions* ao = nullptr);

class SPA_progress_info {
public:
    explicit SPA_progress_info(int percent) : percent_(percent) {}
    int percentage() const { return percent_; }

private:
    int percent_;
};
// Called during a restore each time the part read grows by a percent; a nonzero answer stops it.
using SPA_progress_callback = int (*)(SPA_progress_info*);
void set_progress_callback(SPA_progress_callback callback, int kind = 1);

// The number a save version is written with; 0 when the kernel does not write it.
int save_version_number(int major_version, int minor_version);
