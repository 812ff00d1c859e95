#pragma once
// Store of eliminated equations, its scratch file and the back-substitution.
//
// One eliminated equation of n front columns occupies n + 3 entries of istor (the signed
// equation numbers of its columns, then the trailer ieq, pc, n) and n entries of astor (the
// pivot row divided by the pivot; 1 at position pc). When the next equation does not fit, the
// whole store is written as one fixed-length record of the scratch file and filled again.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "progon/progon_internal.h"

namespace progon {

// Direct-access scratch file of fixed-length records, one per written block: istor (nistor
// 32-bit integers), astor (nastor 32-bit floats), nusedi, nblkeq, in native byte order. Created
// in the working directory under a name of its own (ScratchName), exclusively and never through
// a link, so that no file of the user or of another solve is reused; closed and deleted when the
// object goes, unless the name no longer refers to the file this solve created. A fatal stop
// ends the process without deleting it.
class ScratchFile {
 public:
  ScratchFile(std::int32_t nistor, std::int32_t nastor);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  void write(std::int32_t irec, std::span<const std::int32_t> istor, std::span<const float> astor,
             std::int32_t nusedi, std::int32_t nblkeq);
  void read(std::int32_t irec, std::span<std::int32_t> istor, std::span<float> astor,
            std::int32_t& nusedi, std::int32_t& nblkeq);

  const std::string& name() const { return name_; }
  // Bytes per record: 8*(nistor + nastor + 1) + 8.
  std::int64_t recordLength() const { return reclen_; }

 private:
  std::string name_;
  std::int64_t reclen_;
  int fd_ = -1;
  std::uint64_t device_ = 0;  // identity of the created file, checked before it is deleted
  std::uint64_t inode_ = 0;
};

struct EquationStore {
  UninitializedVector<std::int32_t> istor;
  UninitializedVector<float> astor;
  std::int32_t nusedi = 0;  // istor entries in use in the current block
  std::int32_t nuseda = 0;  // astor entries in use in the current block
  std::int32_t nblkeq = 0;  // equations in the current block
  std::int32_t irec = 0;    // last record written
  ScratchFile* scratch = nullptr;
};

// Appends one eliminated equation (n = lcol.size() columns, pivot column pc 1-based, pivot row
// equation ieq); writes the block first when the equation does not fit.
void StoreEquation(EquationStore& store, std::span<const std::int32_t> lcol,
                   std::span<const double> prow, std::int32_t ieq, std::int32_t pc);

// Writes the current block as the next record of the scratch file and empties the store.
void WriteBlock(EquationStore& store);

// Solves the neq stored equations in reverse order of elimination into xsol, taking each
// right-hand side from vpValueSlv at the pivot row's equation, then copies xsol to vpValueSlv.
void BackSubstitution(EquationStore& store, std::span<double> xsol, std::span<double> vpValueSlv);

}  // namespace progon
