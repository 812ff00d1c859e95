#include "progon/equation_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/fatal.h"
#include "progon/progon_internal.h"

namespace progon {
namespace {

[[noreturn]] void stopOnRecord(const char* what, std::int32_t irec, const std::string& name) {
  common::fatalStop("progon: cannot " + std::string(what) + " record " + std::to_string(irec) +
                    " of scratch file " + name);
}

// Moves bytes between the file and memory at offset, piece by piece as the system allows; false
// when the transfer fails or the file ends first.
template <typename Transfer, typename Byte>
bool transferAll(Transfer transfer, int fd, Byte* data, std::size_t size, std::int64_t offset) {
  while (size > 0) {
    const ssize_t n = transfer(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

template <typename T>
bool writeAt(int fd, std::span<const T> v, std::int64_t offset) {
  return transferAll(pwrite, fd, reinterpret_cast<const char*>(v.data()), v.size_bytes(), offset);
}

template <typename T>
bool readAt(int fd, std::span<T> v, std::int64_t offset) {
  return transferAll(pread, fd, reinterpret_cast<char*>(v.data()), v.size_bytes(), offset);
}

}  // namespace

ScratchFile::ScratchFile(std::int32_t nistor, std::int32_t nastor)
    : reclen_(8 * (std::int64_t{nistor} + nastor + 1) + 8) {
  // A name that is taken (a file of the user, a link, the file of another solve) is left alone
  // and the next name is tried.
  for (int attempt = 0; attempt < 1000 && fd_ < 0; ++attempt) {
    name_ = ScratchName();
    fd_ = open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != EEXIST) {
      common::fatalStop("progon: cannot create scratch file " + name_ + ": " +
                        std::strerror(errno));
    }
  }
  if (fd_ < 0) common::fatalStop("progon: no free name for a scratch file");
  struct stat st {};
  if (fstat(fd_, &st) == 0) {
    device_ = static_cast<std::uint64_t>(st.st_dev);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
  }
}

ScratchFile::~ScratchFile() {
  close(fd_);
  struct stat st {};
  if (lstat(name_.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device_ &&
      static_cast<std::uint64_t>(st.st_ino) == inode_) {
    unlink(name_.c_str());
  }
}

void ScratchFile::write(std::int32_t irec, std::span<const std::int32_t> istor,
                        std::span<const float> astor, std::int32_t nusedi, std::int32_t nblkeq) {
  const std::int64_t start = (irec - 1) * reclen_;
  const std::array<std::int32_t, 2> counts{nusedi, nblkeq};
  // The padding up to the full record length reads as zeros; one byte at its end gives the
  // file its full length.
  const std::array<char, 1> last{'\0'};
  const bool ok = writeAt(fd_, istor, start) &&
                  writeAt(fd_, astor, start + std::int64_t(istor.size_bytes())) &&
                  writeAt(fd_, std::span<const std::int32_t>(counts),
                          start + std::int64_t(istor.size_bytes() + astor.size_bytes())) &&
                  writeAt(fd_, std::span<const char>(last), irec * reclen_ - 1);
  if (!ok) stopOnRecord("write", irec, name_);
}

void ScratchFile::read(std::int32_t irec, std::span<std::int32_t> istor, std::span<float> astor,
                       std::int32_t& nusedi, std::int32_t& nblkeq) {
  const std::int64_t start = (irec - 1) * reclen_;
  std::array<std::int32_t, 2> counts{};
  const bool ok = readAt(fd_, istor, start) &&
                  readAt(fd_, astor, start + std::int64_t(istor.size_bytes())) &&
                  readAt(fd_, std::span<std::int32_t>(counts),
                         start + std::int64_t(istor.size_bytes() + astor.size_bytes()));
  if (!ok) stopOnRecord("read", irec, name_);
  nusedi = counts[0];
  nblkeq = counts[1];
}

void WriteBlock(EquationStore& store) {
  if (store.scratch == nullptr) {
    common::fatalStop("progon: equation store is full and there is no scratch file");
  }
  // The unused part of a block is written too; zeros there keep the file reproducible.
  std::fill(store.istor.begin() + store.nusedi, store.istor.end(), 0);
  std::fill(store.astor.begin() + store.nuseda, store.astor.end(), 0.0f);
  store.irec += 1;
  store.scratch->write(store.irec, store.istor, store.astor, store.nusedi, store.nblkeq);
  store.nusedi = store.nuseda = store.nblkeq = 0;
}

void StoreEquation(EquationStore& store, std::span<const std::int32_t> lcol,
                   std::span<const double> prow, std::int32_t ieq, std::int32_t pc) {
  const auto n = static_cast<std::int32_t>(lcol.size());
  const auto fits = [&store, n] {
    return std::ssize(store.astor) >= store.nuseda + n &&
           std::ssize(store.istor) >= store.nusedi + n + 3;
  };
  if (!fits()) {
    WriteBlock(store);
    if (!fits()) {
      common::fatalStop("progon: an equation of " + std::to_string(n) +
                        " columns does not fit the equation store");
    }
  }
  store.nblkeq += 1;
  std::copy(lcol.begin(), lcol.end(), store.istor.begin() + store.nusedi);
  std::transform(prow.begin(), prow.end(), store.astor.begin() + store.nuseda,
                 [](double c) { return static_cast<float>(c); });
  store.nusedi += n;
  store.nuseda += n;
  store.istor[store.nusedi] = ieq;
  store.istor[store.nusedi + 1] = pc;
  store.istor[store.nusedi + 2] = n;
  store.nusedi += 3;
}

namespace {

// Refills the store from the last record not yet read once the block in memory is used up.
void refillIfEmpty(EquationStore& store) {
  if (store.irec == 0 || store.nblkeq > 0) return;
  store.scratch->read(store.irec, store.istor, store.astor, store.nusedi, store.nblkeq);
  store.irec -= 1;
  store.nuseda = store.nusedi - 3 * store.nblkeq;
}

// Solves the last equation of the store for its pivot column's unknown and removes it.
void solveLastStored(EquationStore& store, std::span<double> xsol, std::span<double> vpValueSlv) {
  const std::int32_t nusedi = store.nusedi;
  const std::int32_t n = nusedi >= 4 ? store.istor[nusedi - 1] : 0;
  const std::int32_t pc = nusedi >= 4 ? store.istor[nusedi - 2] : 0;
  if (store.nblkeq <= 0 || n < 1 || n + 3 > nusedi || n > store.nuseda || pc < 1 || pc > n) {
    common::fatalStop("progon: equation store holds fewer equations than the system");
  }
  const std::int32_t ieq = store.istor[nusedi - 2 - 1];
  store.nusedi -= n + 3;
  store.nuseda -= n;
  store.nblkeq -= 1;
  const std::int32_t* lcol = store.istor.data() + store.nusedi;
  const float* c = store.astor.data() + store.nuseda;
  // The sum in column order, the pivot column left out (two loops instead of a test per term).
  const auto term = [c, lcol, xsol](std::int32_t j) {
    return static_cast<double>(c[j]) * common::At1(xsol, std::abs(lcol[j]));
  };
  double s = 0.0;
  for (std::int32_t j = 0; j < pc - 1; ++j) s -= term(j);
  for (std::int32_t j = pc; j < n; ++j) s -= term(j);
  common::At1(xsol, std::abs(lcol[pc - 1])) = s + common::At1(vpValueSlv, ieq);
}

}  // namespace

void BackSubstitution(EquationStore& store, std::span<double> xsol, std::span<double> vpValueSlv) {
  for (std::size_t k = 0; k < xsol.size(); ++k) {
    refillIfEmpty(store);
    solveLastStored(store, xsol, vpValueSlv);
  }
  std::copy(xsol.begin(), xsol.end(), vpValueSlv.begin());
}

}  // namespace progon
