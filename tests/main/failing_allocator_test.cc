// The global operator new of tusk_tests, every form of it, with the counter
// of failing_allocator.h; and the counter's own tests. Disarmed it is
// malloc and free.
#include "main/failing_allocator.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One thread allocates while armed (the tests run one at a time).
bool g_armed = false;
// The count belongs to the binary, not to one FailingAllocations: each constructor sets it back to
// 0, and after Disarm it stands still, so it can be read later.
int64_t g_calls = 0;
int64_t g_fail_at = 0;
bool g_and_after = false;
// Set only by a failure that Fails() orders. A real refusal by malloc leaves it false.
bool g_failed = false;

// Whether this call is one to fail.
bool Fails() {
  // Returning before the increment keeps allocations made while disarmed, such as those of the
  // test framework's checks, out of the count.
  if (!g_armed) return false;
  ++g_calls;
  // With g_fail_at 2, call 1 is below it and passes, call 2 fails, and call 3 passes unless
  // g_and_after is set.
  if (g_fail_at == 0 || g_calls < g_fail_at || (g_calls > g_fail_at && !g_and_after)) {
    return false;
  }
  g_failed = true;
  return true;
}

void* Allocate(std::size_t size, std::size_t align) {
  // malloc(0) may return null, which New would take for exhausted memory, while operator new must
  // give a non-null pointer even for size 0.
  if (size == 0) size = 1;
  // malloc already aligns for max_align_t, so only stricter requests go to posix_memalign. Memory
  // from either is released with free, which the operator delete forms below rely on.
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  if (align < sizeof(void*)) align = sizeof(void*);
  // posix_memalign reports failure through its return value, and p counts only when that is 0.
  return posix_memalign(&p, align, size) == 0 ? p : nullptr;
}

// The order to fail is checked before any memory is taken, so a failed call leaves nothing to
// release. A real shortage ends in the same bad_alloc.
void* New(std::size_t size, std::size_t align) {
  if (Fails()) throw std::bad_alloc();
  void* p = Allocate(size, align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Asks Fails() itself instead of calling New, so no exception is ever raised inside this noexcept
// function.
void* NewNothrow(std::size_t size, std::size_t align) noexcept {
  if (Fails()) return nullptr;
  return Allocate(size, align);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size) { return New(size, kPlain); }
void* operator new[](std::size_t size) { return New(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return NewNothrow(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return NewNothrow(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return New(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return New(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return NewNothrow(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return NewNothrow(size, static_cast<std::size_t>(align));
}

// Size and alignment can be ignored in all these forms because free needs neither. None of them
// looks at the counter, so releasing works while every allocation fails.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace tusk::test_support {

// All state is in the globals above, so making a second object while one is armed would restart
// the first one's count, and the end of either would disarm both.
FailingAllocations::FailingAllocations(int64_t fail_at, bool and_after) {
  g_calls = 0;
  g_fail_at = fail_at;
  g_and_after = and_after;
  g_failed = false;
  g_armed = true;
}

// Also runs when an exception leaves the scope, so a failing test does not pass its armed state
// on. After an explicit Disarm it changes nothing.
FailingAllocations::~FailingAllocations() { Disarm(); }

void FailingAllocations::Disarm() { g_armed = false; }

int64_t FailingAllocations::calls() const { return g_calls; }

bool FailingAllocations::failed() const { return g_failed; }

namespace {

struct alignas(64) Wide {
  char bytes[64];
};

// Each form of operator new, called once; it leaks nothing.
struct Form {
  const char* name;
  bool nothrow;
  // A plain function pointer, which the captureless lambdas below convert to, so calling through
  // it adds no allocation to the count.
  void* (*call)();
  void (*release)(void*);
};

// The operators are called as functions because a compiler may leave out the allocation of a
// new-expression, but not such a direct call. Each release is the delete form matching its new.
const Form kForms[] = {
    {"new", false, [] { return ::operator new(8); }, [](void* p) { ::operator delete(p); }},
    {"new[]", false, [] { return ::operator new[](8); }, [](void* p) { ::operator delete[](p); }},
    {"nothrow new", true, [] { return ::operator new(8, std::nothrow); },
     [](void* p) { ::operator delete(p, std::nothrow); }},
    {"nothrow new[]", true, [] { return ::operator new[](8, std::nothrow); },
     [](void* p) { ::operator delete[](p, std::nothrow); }},
    {"aligned new", false, [] { return ::operator new (64, std::align_val_t{64}); },
     [](void* p) { ::operator delete (p, std::align_val_t{64}); }},
    {"aligned new[]", false, [] { return ::operator new[](64, std::align_val_t{64}); },
     [](void* p) { ::operator delete[](p, std::align_val_t{64}); }},
    {"aligned nothrow new", true,
     [] { return ::operator new (64, std::align_val_t{64}, std::nothrow); },
     [](void* p) { ::operator delete (p, std::align_val_t{64}, std::nothrow); }},
    {"aligned nothrow new[]", true,
     [] { return ::operator new[](64, std::align_val_t{64}, std::nothrow); },
     [](void* p) { ::operator delete[](p, std::align_val_t{64}, std::nothrow); }},
};

TEST(FailingAllocatorTest, EveryFormIsCountedAndFailsOnItsTurnOnly) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    FailingAllocations armed(2);
    void* first = form.call();
    bool threw = false;
    // Stays null when the call throws, so the same check serves both kinds of form.
    void* second = nullptr;
    try {
      second = form.call();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    void* third = form.call();
    // Disarmed before the checks, since whatever they allocate would push the count past 3.
    armed.Disarm();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(threw, !form.nothrow) << "the throwing forms throw, the nothrow ones return null";
    EXPECT_NE(third, nullptr) << "only the one call fails";
    EXPECT_EQ(armed.calls(), 3);
    EXPECT_TRUE(armed.failed());
    form.release(first);
    form.release(third);
  }
}

TEST(FailingAllocatorTest, MemoryThatStaysGoneFailsEveryCallFromItsTurnOn) {
  // Loop calls 1 and 2 succeed and 3, 4 and 5 throw, which makes threw 3. The nothrow call after
  // the loop is number 6 and gets null.
  FailingAllocations armed(3, true);
  int threw = 0;
  for (int i = 0; i < 5; ++i) {
    try {
      ::operator delete(::operator new(16));
    } catch (const std::bad_alloc&) {
      ++threw;
    }
  }
  void* nothrow = ::operator new(16, std::nothrow);
  armed.Disarm();
  EXPECT_EQ(threw, 3);
  EXPECT_EQ(nothrow, nullptr);
  EXPECT_EQ(armed.calls(), 6);
  EXPECT_TRUE(armed.failed());
}

TEST(FailingAllocatorTest, AlignedAllocationsKeepTheirAlignment) {
  FailingAllocations counting;
  auto wide = std::make_unique<Wide>();
  // One allocation for all three elements, which with the one for wide makes the 2 calls expected
  // below.
  std::vector<Wide> row(3);
  counting.Disarm();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(row.data()) % 64, 0u);
  EXPECT_EQ(counting.calls(), 2);
  EXPECT_FALSE(counting.failed());
}

TEST(FailingAllocatorTest, DisarmedItCountsNothingAndFailsNothing) {
  int64_t counted = 0;
  {
    FailingAllocations armed(1);
    armed.Disarm();
    // 100 characters do not fit a string's internal buffer, so this does reach operator new, and
    // would fail as call 1 if the counter were still armed.
    std::string long_text(100, 'x');
    counted = armed.calls();
    EXPECT_FALSE(armed.failed());
  }
  EXPECT_EQ(counted, 0);
  // Gone out of scope it is disarmed as well.
  std::vector<int> after(1000, 1);
  // g_fail_at is still 1 and g_calls 0 here, so with the counter armed the vector's allocation
  // would have thrown before this check.
  EXPECT_EQ(after.size(), 1000u);
}

}  // namespace
}  // namespace tusk::test_support
