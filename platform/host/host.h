#pragma once
// The PC's connection to the outside: a window or none. The attached host is
// called at every virtual refresh to show the screen and take its input.
namespace pc {

class Host {
 public:
  virtual ~Host() = default;
  // Shows the current screen and feeds the host's input to the PC.
  virtual void refresh() = 0;
};

void attachHost(Host* host);  // nullptr: headless and silent, no input
Host* attachedHost();

}  // namespace pc
