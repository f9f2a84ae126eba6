#include "dovrel/scratch.h"

namespace dovrel {

void Scratch::append(std::string_view text, int origin) {
  data_.append(text);
  ends_.push_back(static_cast<uint64_t>(data_.size()));
  origins_.push_back(origin);
}

std::string_view Scratch::at(size_t i) const {
  size_t b = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(data_).substr(b, ends_[i] - b);
}

bool Scratch::read(Line& into, int& origin) {
  if (next_ >= ends_.size()) return false;
  into.assign(at(next_));
  origin = origins_[next_];
  ++next_;
  return true;
}

void Scratch::release() {
  std::string().swap(data_);
  std::vector<uint64_t>().swap(ends_);
  std::vector<int32_t>().swap(origins_);
  next_ = 0;
}

std::vector<std::string> Scratch::lines() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < ends_.size(); ++i) out.emplace_back(at(i));
  return out;
}

}  // namespace dovrel
