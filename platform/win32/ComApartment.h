// COM for the lifetime of this object on the thread that made it (a single-threaded
// apartment, as the GUI thread needs for the shell objects). Failure is not fatal: the
// shell-link reader then reports that it cannot create its object.
#pragma once

namespace vorda::win32 {

class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  bool Initialised() const { return initialised_; }

 private:
  bool initialised_;
};

}  // namespace vorda::win32
