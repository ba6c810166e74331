/* The start of the LLVM-based utilities written in C: LLVM's fatal errors
   end the program with their message and status 1 instead of a crash
   report, and writes past the file-size limit fail like any other write. */
#ifndef KORVO_TOOL_START_C_H
#define KORVO_TOOL_START_C_H

#ifdef __cplusplus
extern "C" {
#endif

/* Call it after LLVM's stack traces are enabled. */
void korvo_tools_start(void);

#ifdef __cplusplus
}
#endif

#endif
