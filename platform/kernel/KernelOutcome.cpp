// Kernel errors, outcomes and the API block record (bulletin boards).
#include "platform/kernel/KernelOutcome.h"
#include "platform/kernel/KernelInternals.h"

#include <cstring>
#include <memory>

const char* find_err_mess(err_mess_type number)
{
    switch (number) {
    case KERNEL_NO_ERROR: return "no error";
    case KERNEL_NULL_ENTITY: return "null entity";
    case KERNEL_WRONG_TYPE: return "entity of the wrong type";
    case KERNEL_FILE_READ: return "the file could not be read";
    case KERNEL_FILE_WRITE: return "the file could not be written";
    case KERNEL_FILE_FORMAT: return "not a SAT or SAB file";
    case KERNEL_FILE_DAMAGED: return "damaged file";
    case KERNEL_BAD_VERSION: return "save version not supported";
    case KERNEL_NOTHING_FOUND: return "nothing found";
    case KERNEL_STILL_USED: return "geometry still in use";
    case KERNEL_INTERRUPTED: return "interrupted";
    case KERNEL_NOT_SUPPORTED: return "not supported";
    default: return "kernel error";
    }
}

error_info_base::error_info_base(err_mess_type number, std::string message) : number_(number), message_(std::move(message)) {}

void error_info_base::remove()
{
    if (--count_ == 0) delete this;
}

outcome::outcome(err_mess_type number, error_info_base* info) : number_(number), info_(info)
{
    if (info_) info_->add();
}

outcome::outcome(const outcome& other) : number_(other.number_), info_(other.info_)
{
    if (info_) info_->add();
}

outcome& outcome::operator=(const outcome& other)
{
    if (other.info_) other.info_->add();
    if (info_) info_->remove();
    number_ = other.number_;
    info_ = other.info_;
    return *this;
}

outcome::~outcome()
{
    if (info_) info_->remove();
}

const char* outcome::error_message() const { return info_ ? info_->error_message() : find_err_mess(number_); }

void sys_error(err_mess_type number, error_info_base* info) { throw acis_exception(number, info); }

void sys_error(err_mess_type number, const std::string& message)
{
    auto* info = new error_info_base(number, message);
    acis_exception e(number, info);
    info->remove(); // the exception holds it now
    throw e;
}

namespace {

thread_local error_save errorMark;
thread_local bool loggingOn = false;

} // namespace

error_save& get_error_mark() { return errorMark; }
void error_begin() { ++errorMark.depth; }
void error_end()
{
    if (errorMark.depth > 0) --errorMark.depth;
}
void ACISExceptionCheck(const char*) {}
logical acis_interrupted() { return 0; }
void set_global_error_info(error_info_base*) {}
logical logging_opt_on() { return loggingOn; }
void set_logging(logical on) { loggingOn = on != 0; }

namespace kernel_detail {

outcome failed_outcome(err_mess_type number, const std::string& message)
{
    auto* info = new error_info_base(number, message);
    outcome result(number, info);
    info->remove();
    return result;
}

namespace {

thread_local std::vector<std::unique_ptr<Board>> boards;
thread_local bool paused = false;
thread_local std::uint32_t walkMark = 0;

} // namespace

Board* current_board() { return paused || boards.empty() ? nullptr : boards.back().get(); }

BoardPause::BoardPause() : was_(paused) { paused = true; }
BoardPause::~BoardPause() { paused = was_; }

void note_created(ENTITY* e)
{
    if (Board* b = current_board()) b->created.insert(e);
}

void note_destroyed(ENTITY* e)
{
    for (auto& b : boards) b->created.erase(e);
}

bool must_record(const ENTITY* entity)
{
    Board* b = current_board();
    return b && !b->created.count(const_cast<ENTITY*>(entity));
}

void record_undo(void* field, const void* old, std::size_t size)
{
    auto saved = std::make_shared<std::vector<unsigned char>>(static_cast<const unsigned char*>(old),
                                                              static_cast<const unsigned char*>(old) + size);
    current_board()->undo.push_back([field, saved] { std::memcpy(field, saved->data(), saved->size()); });
}

void record_undo_fn(std::function<void()> undo) { current_board()->undo.push_back(std::move(undo)); }

std::uint32_t new_walk_mark()
{
    if (++walkMark == 0) ++walkMark;
    return walkMark;
}

} // namespace kernel_detail

void api_bb_begin(logical) { kernel_detail::boards.push_back(std::make_unique<kernel_detail::Board>()); }

void api_bb_end(outcome& result, logical, logical)
{
    using kernel_detail::Board;
    auto& boards = kernel_detail::boards;
    if (boards.empty()) return;
    std::unique_ptr<Board> board = std::move(boards.back());
    boards.pop_back();
    if (!result.ok()) {
        // Undo the changes to older entities, newest first, then drop what the block made.
        for (auto it = board->undo.rbegin(); it != board->undo.rend(); ++it) (*it)();
        std::vector<ENTITY*> made(board->created.begin(), board->created.end());
        board->created.clear();
        for (ENTITY* e : made) delete e;
        return;
    }
    if (!boards.empty()) {
        Board& outer = *boards.back();
        outer.created.insert(board->created.begin(), board->created.end());
        for (auto& u : board->undo) outer.undo.push_back(std::move(u));
        outer.deferred.insert(outer.deferred.end(), board->deferred.begin(), board->deferred.end());
        return;
    }
    for (ENTITY* e : board->deferred) delete e;
}

void update_from_bb() {}

int api_bb_depth() { return static_cast<int>(kernel_detail::boards.size()); }
