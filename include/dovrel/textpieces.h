// Texts kept in pieces that never move: each text is copied once, on keeping it, and the view
// of it lasts as long as the pieces do. For many short texts kept one after the other (a part's
// copied lines, a part's console lines kept for later).
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace dovrel {

class TextPieces {
 public:
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > free_) {
      // The first pieces are small and each is twice the one before, up to `piece`: a store
      // with a few copied lines (a piece of the body read on its own) costs little.
      size_ = free_ = std::max(text.size(), std::min(piece, firstpiece << pieces_.size()));
      pieces_.push_back(std::make_unique_for_overwrite<char[]>(size_));
    }
    char* at = pieces_.back().get() + (size_ - free_);
    std::memcpy(at, text.data(), text.size());
    free_ -= text.size();
    return std::string_view(at, text.size());
  }
  // Every text kept is gone, and its memory with it.
  void clear() {
    std::vector<std::unique_ptr<char[]>>().swap(pieces_);
    size_ = free_ = 0;
  }

 private:
  static constexpr size_t firstpiece = size_t{1} << 10, piece = size_t{1} << 16;
  std::vector<std::unique_ptr<char[]>> pieces_;
  size_t size_ = 0, free_ = 0;  // the last piece's bytes, and those left in it
};

}  // namespace dovrel
