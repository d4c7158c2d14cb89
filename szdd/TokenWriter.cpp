#include "szdd/TokenWriter.h"

namespace vorda::szdd {

// Only called when a new group is due, so no control byte in the buffer changes later.
void TokenWriter::Flush() {
  out_.insert(out_.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(filled_));
  filled_ = 0;
}

void TokenWriter::Finish() {
  Flush();
}

}  // namespace vorda::szdd
