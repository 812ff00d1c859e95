#pragma once
// Memory for one sparse LU factorisation and solve, kept from solve to solve.
//
// UMFPACK builds a new numeric object for every factorisation and frees it again; its workspace
// is tens of megabytes, which the C library maps afresh from the system each time, so every
// solve paid again for clearing new pages. While a FactorArena::Use is alive, SuiteSparse's
// allocations are served from one block that stays with the solver: the first solve sizes it,
// later solves find their pages already in place. Blocks freed during the use are not reused
// before it ends (the factorisation frees little until it has finished); a request beyond the
// block goes to the C library and makes the block larger for the next use.
//
// SuiteSparse takes its allocator from one process-wide table, so a Use reroutes every
// SuiteSparse allocation of the process while it lives: it must not overlap SuiteSparse work
// on another thread. Everything allocated during a Use must be freed before it ends.

#include <cstddef>
#include <vector>

namespace progon {

class FactorArena {
 public:
  class Use {
   public:
    explicit Use(FactorArena& arena);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    FactorArena& arena_;
    void* (*malloc_)(std::size_t);
    void* (*calloc_)(std::size_t, std::size_t);
    void* (*realloc_)(void*, std::size_t);
    void (*free_)(void*);
  };

  std::size_t capacity() const { return block_.size() * sizeof(Unit); }

  // The allocator of a Use (public for the C entry points; not for other callers).
  void* Allocate(std::size_t bytes);
  void* Resize(void* p, std::size_t bytes);
  void Release(void* p);

 private:
  struct alignas(16) Unit {
    std::byte b[16];
  };
  bool Owns(const void* p) const;

  std::vector<Unit> block_;
  std::size_t used_ = 0;     // units handed out in this use
  std::size_t demand_ = 0;   // units this use asked for, inside the block or not
  std::size_t outside_ = 0;  // blocks of the C library still alive
};

}  // namespace progon
