#pragma once
// A counting semaphore that serves its waiters first come, first served: the
// four dedicated SFTP sessions of a connection.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ov {

class FairSlots : public std::enable_shared_from_this<FairSlots> {
 public:
  class Permit {
   public:
    Permit() = default;
    Permit(Permit&& other) noexcept : slots_(std::move(other.slots_)) {}
    Permit& operator=(Permit&& other) noexcept {
      release();
      slots_ = std::move(other.slots_);
      return *this;
    }
    ~Permit() { release(); }
    // Gives the slot back now; a permit given back holds nothing.
    void release();
    bool held() const { return slots_ != nullptr; }

   private:
    friend class FairSlots;
    explicit Permit(std::shared_ptr<FairSlots> slots) : slots_(std::move(slots)) {}
    std::shared_ptr<FairSlots> slots_;
  };

  static std::shared_ptr<FairSlots> make(unsigned count) {
    return std::shared_ptr<FairSlots>(new FairSlots(count));
  }

  // Waits in arrival order for a free slot.
  Permit acquire();
  unsigned available() const;

 private:
  explicit FairSlots(unsigned count) : free_(count) {}
  void give_back();

  mutable std::mutex lock_;
  std::condition_variable changed_;
  unsigned free_;
  uint64_t next_ticket_ = 0;
  uint64_t serving_ = 0;
};

}  // namespace ov
