// An allocation counter for the unit-test binary: tusk_tests replaces the
// global operator new (every form: plain and array, nothrow, aligned; see
// failing_allocator_test.cc), and an armed FailingAllocations counts each
// call and fails one of them, the way memory runs out at some point of a
// run. Disarmed, as it is by default, it only allocates.
#pragma once

#include <cstdint>

namespace tusk::test_support {

class FailingAllocations {
 public:
  // Counts the calls from now on and fails call number `fail_at` (1-based):
  // bad_alloc from the throwing forms, nullptr from the nothrow ones. Only
  // that one call fails, or with `and_after` every later one as well
  // (memory that stays gone); 0 fails none. One at a time.
  explicit FailingAllocations(int64_t fail_at = 0, bool and_after = false);
  ~FailingAllocations();  // disarms
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  // Stops counting; the counts stay readable.
  void Disarm();
  int64_t calls() const;  // allocations made while armed
  bool failed() const;    // whether the first call to fail came
};

}  // namespace tusk::test_support
