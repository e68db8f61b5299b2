// The child helper: a single-threaded copy of the program, made before it starts any thread, that
// forks one child per request, so a child copy of the program costs a fork instead of an exec. It
// keeps one child forked ahead, waiting for the next request.
#pragma once
#include <string>
#include <vector>

namespace qvxos {

// What a forked child runs: the program's entry with its arguments (argv[0] included); the value
// it returns is the child's exit code.
using ChildEntry = int (*)(const std::vector<std::string>& argv);

// Start-up work that no request changes, run once in each child before its entry (most of the
// time while the child waits for its request, so that the request does not wait for it).
using ChildPrepare = void (*)();

// Forks the helper from this process, which must not have started any thread yet (a forked
// child has the forking thread only). False, with no helper, when it cannot be made.
bool startChildHelper(ChildEntry entry, ChildPrepare prepare = nullptr);
// Starts program as a helper (it serves through serveAsChildHelperWhenAsked), for a process that
// already runs threads. False when it cannot be started.
bool startChildHelperProgram(const std::string& program);
// In a program started by startChildHelperProgram: serves requests with entry until the starting
// process ends or stops it, then ends this process. Returns false at once in any other program.
bool serveAsChildHelperWhenAsked(ChildEntry entry, ChildPrepare prepare = nullptr);
// Ends the helper and waits for it; its children that still run go on by themselves.
void stopChildHelper();

// The program the helper's children are copies of; empty while there is no helper.
std::string childHelperProgram();
// The helper's process id; -1 while there is none.
int childHelperProcess();
// A child of the helper running the entry with argv, the "NAME=value" entries of extraEnvironment
// set, and the descriptor passFd at the same number in it (passFd may be -1). Its process id,
// which waitForProcess takes; -1 when the helper could not fork it (or is gone).
int forkThroughHelper(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment, int passFd);
// For a process id forkThroughHelper gave: waits for the child's end and sets code (its exit code,
// or -1 when a signal ended it or both it and the helper went without a word); false for any other
// id. A child that returned from its entry reports its code itself: the process may still be
// ending (and unreaped) when this returns.
bool waitForHelperChild(int pid, int& code);

}  // namespace qvxos
