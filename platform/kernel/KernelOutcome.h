// Kernel errors: the error numbers with their texts, the error information record, the outcome
// every api_ call returns, the kernel exception, and the API block (bulletin board) calls.
//
// A block opened with api_bb_begin records what happens to kernel data until api_bb_end: the
// entities created, the links and values changed on entities that existed before, and the
// entities deleted. api_bb_end with a failed outcome undoes all of it; with a good outcome the
// changes stand (inside an enclosing block they join that block's record). Blocks nest.
#pragma once
#include "platform/kernel/KernelValues.h"

#include <string>

using err_mess_type = int;

// The kernel's own error numbers; 0 is success.
enum KernelErrorNumber : err_mess_type {
    KERNEL_NO_ERROR = 0,
    KERNEL_NULL_ENTITY = 1001,    // an entity argument is null
    KERNEL_WRONG_TYPE,            // an entity argument is of the wrong kind
    KERNEL_FILE_READ,             // the stream could not be read
    KERNEL_FILE_WRITE,            // the stream could not be written
    KERNEL_FILE_FORMAT,           // the file is not a SAT or SAB file we can read
    KERNEL_FILE_DAMAGED,          // a record, count, string or pointer of the file is damaged
    KERNEL_BAD_VERSION,           // a save version the kernel does not write
    KERNEL_NOTHING_FOUND,         // a query found nothing (no box, no attribute)
    KERNEL_STILL_USED,            // geometry still used by topology cannot be deleted
    KERNEL_INTERRUPTED,           // the progress callback asked to stop
    KERNEL_NOT_SUPPORTED,         // the operation is not built for this entity
};

const char* find_err_mess(err_mess_type number);

// Error details shared by outcomes and exceptions; counted, released with remove().
class error_info_base {
public:
    error_info_base(err_mess_type number, std::string message);
    void add() { ++count_; }
    void remove();
    err_mess_type error_number() const { return number_; }
    const char* error_message() const { return message_.c_str(); }

private:
    ~error_info_base() = default;
    err_mess_type number_;
    std::string message_;
    int count_ = 1;
};

class outcome {
public:
    outcome(err_mess_type number = 0, error_info_base* info = nullptr);
    outcome(const outcome& other);
    outcome& operator=(const outcome& other);
    ~outcome();
    logical ok() const { return number_ == 0; }
    logical encountered_errors() const { return number_ != 0; }
    err_mess_type error_number() const { return number_; }
    error_info_base* get_error_info() const { return info_; }
    // The detailed message when the error carried one, else the number's text.
    const char* error_message() const;

private:
    err_mess_type number_;
    error_info_base* info_;
};

class acis_exception {
public:
    acis_exception(err_mess_type number, error_info_base* info = nullptr) : result_(number, info) {}
    err_mess_type error_number() const { return result_.error_number(); }
    error_info_base* get_error_info() const { return result_.get_error_info(); }
    const char* error_message() const { return result_.error_message(); }

private:
    outcome result_;
};

// Raise a kernel error; inside an API block it becomes the block's outcome.
[[noreturn]] void sys_error(err_mess_type number, error_info_base* info = nullptr);
[[noreturn]] void sys_error(err_mess_type number, const std::string& message);

// Options record that api_ calls accept; no option is read.
class AcisOptions {};

// The error mark of the bracket: callers save it and set its first word.
struct error_save {
    int buffer_init = 0;
    int depth = 0;
};
error_save& get_error_mark();
void error_begin();
void error_end();
void ACISExceptionCheck(const char* where);
logical acis_interrupted();
void set_global_error_info(error_info_base* info);
logical logging_opt_on();
void set_logging(logical on);

// Collector of problems reported by a block; the kernel reports none.
class problems_list_prop {
public:
    void process_result(outcome& result, int mode, logical ignore) {}
};

void api_bb_begin(logical linear = 0);
// Closes the innermost block: a failed result undoes it, a good one keeps it.
void api_bb_end(outcome& result, logical linear = 0, logical delete_stacked = 0);
void update_from_bb();
// Blocks open on this thread.
int api_bb_depth();
