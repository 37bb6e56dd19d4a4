#pragma once
namespace launcher {
// The entry of `starter`.
void starterMain();
}  // namespace launcher
