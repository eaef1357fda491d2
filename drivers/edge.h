// edge.h - every program's last catch, at its edge: an exception that no library catches (memory
// running out included) becomes one clear error and a failure status.
#ifndef DRIVERS_EDGE_H
#define DRIVERS_EDGE_H

// Runs run(context) and returns its status; an exception it lets out becomes
// one error on standard error, behind the program's name, and
// EXIT_STATUS_FAILURE: std::bad_alloc says that memory ran out.
typedef int (*GuardedRun)(void* context);
int runAtEdge(const char* program, GuardedRun run, void* context);

// runAtEdge for a program's main routine.
int runMainAtEdge(const char* program, int (*routine)(int argc, char** argv), int argc,
                  char** argv);

#endif
