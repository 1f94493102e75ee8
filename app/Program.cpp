#include "app/Program.h"

namespace zs {

int RunProgram(int, char**) {
    return 0;
}

}  // namespace zs
