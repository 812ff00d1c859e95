#include "progon/factor_arena.h"

extern "C" {
#include <SuiteSparse_config.h>
}

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace progon {
namespace {

// The arena of the Use now alive (SuiteSparse's table holds plain function pointers).
FactorArena* active = nullptr;

void* ArenaMalloc(std::size_t bytes) { return active->Allocate(bytes); }

void* ArenaCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  void* p = active->Allocate(count * size);
  if (p != nullptr) std::memset(p, 0, count * size);
  return p;
}

void* ArenaRealloc(void* p, std::size_t bytes) { return active->Resize(p, bytes); }

void ArenaFree(void* p) { active->Release(p); }

constexpr std::size_t kUnit = 16;

// Payload units for a request of bytes (at least one, so every block has an address of its own).
std::size_t UnitsFor(std::size_t bytes) { return bytes == 0 ? 1 : (bytes + kUnit - 1) / kUnit; }

// Every block starts with one unit that holds its payload size in units.
std::size_t& PayloadUnits(void* p) {
  return *static_cast<std::size_t*>(static_cast<void*>(static_cast<std::byte*>(p) - kUnit));
}

}  // namespace

FactorArena::Use::Use(FactorArena& arena)
    : arena_(arena),
      malloc_(SuiteSparse_config.malloc_func),
      calloc_(SuiteSparse_config.calloc_func),
      realloc_(SuiteSparse_config.realloc_func),
      free_(SuiteSparse_config.free_func) {
  assert(active == nullptr);
  active = &arena;
  SuiteSparse_config.malloc_func = ArenaMalloc;
  SuiteSparse_config.calloc_func = ArenaCalloc;
  SuiteSparse_config.realloc_func = ArenaRealloc;
  SuiteSparse_config.free_func = ArenaFree;
}

FactorArena::Use::~Use() {
  SuiteSparse_config.malloc_func = malloc_;
  SuiteSparse_config.calloc_func = calloc_;
  SuiteSparse_config.realloc_func = realloc_;
  SuiteSparse_config.free_func = free_;
  active = nullptr;
  FactorArena& a = arena_;
  assert(a.outside_ == 0);
  // Size the block for everything this use asked for, so the next one stays inside it.
  if (a.demand_ > a.block_.size()) a.block_ = std::vector<Unit>(a.demand_);
  a.used_ = 0;
  a.demand_ = 0;
}

bool FactorArena::Owns(const void* p) const {
  const auto* b = static_cast<const std::byte*>(p);
  const auto* lo = reinterpret_cast<const std::byte*>(block_.data());
  return !block_.empty() && b >= lo && b < lo + block_.size() * sizeof(Unit);
}

void* FactorArena::Allocate(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kUnit) return nullptr;
  const std::size_t units = UnitsFor(bytes);
  demand_ += units + 1;
  void* head;
  if (used_ + units + 1 <= block_.size()) {
    head = &block_[used_];
    used_ += units + 1;
  } else {
    head = std::malloc((units + 1) * kUnit);
    if (head == nullptr) return nullptr;
    ++outside_;
  }
  void* p = static_cast<std::byte*>(head) + kUnit;
  PayloadUnits(p) = units;
  return p;
}

void* FactorArena::Resize(void* p, std::size_t bytes) {
  if (p == nullptr) return Allocate(bytes);
  const std::size_t have = PayloadUnits(p);
  const std::size_t need = UnitsFor(bytes);
  if (need <= have) return p;  // shrinking keeps the block
  // The last block of the arena grows in place while there is room.
  const auto* end = static_cast<std::byte*>(p) + have * kUnit;
  if (Owns(p) && end == reinterpret_cast<const std::byte*>(block_.data() + used_) &&
      used_ + (need - have) <= block_.size()) {
    used_ += need - have;
    demand_ += need - have;
    PayloadUnits(p) = need;
    return p;
  }
  void* q = Allocate(bytes);
  if (q == nullptr) return nullptr;  // the old block stays valid, as with realloc
  std::memcpy(q, p, have * kUnit);
  Release(p);
  return q;
}

void FactorArena::Release(void* p) {
  if (p == nullptr || Owns(p)) return;  // arena blocks return when the use ends
  std::free(static_cast<std::byte*>(p) - kUnit);
  --outside_;
}

}  // namespace progon
