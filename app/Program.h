#pragma once

namespace zs {

/// The whole run: switches, refusals, main module, steps, the error line; returns the exit code.
int RunProgram(int argc, char** argv);

}  // namespace zs
