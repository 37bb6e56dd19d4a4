#pragma once
// State that belongs to the running program (its open files, its key traps,
// its memory) and that a child must not see: put aside when a child starts
// (leaving none), brought back when the child has ended.
#include <functional>
#include <memory>

namespace pc {

struct ProgramStateHooks {
  std::function<std::shared_ptr<void>()> putAside;
  std::function<void(std::shared_ptr<void>)> bringBack;
};

}  // namespace pc
