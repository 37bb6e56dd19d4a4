#pragma once
namespace pc::shell {
// The command interpreter: runs programArguments() as one command line.
void commandMain();
}  // namespace pc::shell
