// PositionTable: a fixed array of the LZ encoder's positions, every entry
// "no position" at first.
//
// The match finders' tables are large (the binary tree's ring alone is
// 32 MiB) and an input of a few kilobytes touches a few pages of them.
// calloc hands out large blocks as fresh pages that the system zeroes
// when they are first touched, so an untouched part costs neither time
// nor memory; filling the tables with a marker would touch all of them
// for every archive. Hence zero is "no position": logical positions (a
// buffer index plus the epoch) start at 1, and any value below the epoch
// is gone.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <new>
#include <utility>

class PositionTable {
 public:
  PositionTable() = default;
  explicit PositionTable(size_t size) : size_(size) {
    data_ = (int32_t*)calloc(size, sizeof(int32_t));
    if (!data_) throw std::bad_alloc();
  }
  ~PositionTable() { free(data_); }
  PositionTable(PositionTable&& other) noexcept { swap(other); }
  PositionTable& operator=(PositionTable&& other) noexcept {
    swap(other);
    return *this;
  }
  PositionTable(const PositionTable&) = delete;
  PositionTable& operator=(const PositionTable&) = delete;

  void swap(PositionTable& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  int32_t& operator[](size_t i) { return data_[i]; }
  int32_t operator[](size_t i) const { return data_[i]; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int32_t* begin() { return data_; }
  int32_t* end() { return data_ + size_; }

 private:
  int32_t* data_ = nullptr;
  size_t size_ = 0;
};
