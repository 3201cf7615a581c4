#pragma once

namespace pg {

// Groups layer changes so that nothing is drawn half-done: while any transaction
// is open, compositors hold back new frames. There are no implicit animations, so
// changes inside take effect at once in the model. Nests; RAII:
//   { Transaction t; layer->setString(...); layer->setOpacity(...); }
class Transaction {
 public:
  Transaction() { depth_++; }
  ~Transaction() { depth_--; }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  static bool open() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
};

}  // namespace pg
