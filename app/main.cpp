/*
 * Hands the command-line arguments to RunProgram and exits with the code it returns.
 */
#include "app/Program.h"

int main(int argc, char** argv) {
    return zs::RunProgram(argc, argv);
}
