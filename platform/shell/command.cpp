#include "platform/shell/command.h"
namespace pc::shell {
void commandMain() {}
}  // namespace pc::shell
