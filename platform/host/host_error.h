#pragma once
// What a host cannot do: start (no display, a bad script) or write a file
// the run asks for.
#include <stdexcept>
#include <string>

namespace pc {

// status() is the exit status to give: 2 for bad input, 1 otherwise.
class HostError : public std::runtime_error {
 public:
  HostError(const std::string& message, int status) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace pc
