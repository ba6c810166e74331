// LLVM's fatal errors end these programs with their message and status 1,
// not with a crash report.
#pragma once

namespace korvo_tools {

// Installs the handler; call once, early in main.
void exitOnFatalError();

} // namespace korvo_tools
