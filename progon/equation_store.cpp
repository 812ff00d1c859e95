#include "progon/equation_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/fatal.h"
#include "progon/progon_internal.h"

namespace progon {
namespace {

template <typename T>
std::streamsize bytes(std::span<T> v) {
  return static_cast<std::streamsize>(v.size_bytes());
}

[[noreturn]] void stopOnRecord(const char* what, std::int32_t irec, const std::string& name) {
  common::fatalStop("progon: cannot " + std::string(what) + " record " + std::to_string(irec) +
                    " of scratch file " + name);
}

}  // namespace

ScratchFile::ScratchFile(std::string name, std::int32_t nistor, std::int32_t nastor)
    : name_(std::move(name)),
      reclen_(8 * (std::int64_t{nistor} + nastor + 1) + 8),
      payload_(4 * (std::int64_t{nistor} + nastor) + 8) {
  constexpr auto mode = std::ios::in | std::ios::out | std::ios::binary;
  file_.open(name_, mode);  // an existing file of that name is reused
  if (!file_.is_open()) {
    std::ofstream{name_, std::ios::binary};
    file_.open(name_, mode);
  }
  if (!file_.is_open()) common::fatalStop("progon: cannot open scratch file " + name_);
}

ScratchFile::~ScratchFile() {
  file_.close();
  std::remove(name_.c_str());
}

void ScratchFile::seekRecord(std::int32_t irec) {
  file_.clear();
  file_.seekp((irec - 1) * reclen_);
  file_.seekg((irec - 1) * reclen_);
}

void ScratchFile::write(std::int32_t irec, std::span<const std::int32_t> istor,
                        std::span<const float> astor, std::int32_t nusedi, std::int32_t nblkeq) {
  seekRecord(irec);
  file_.write(reinterpret_cast<const char*>(istor.data()), bytes(istor));
  file_.write(reinterpret_cast<const char*>(astor.data()), bytes(astor));
  file_.write(reinterpret_cast<const char*>(&nusedi), sizeof nusedi);
  file_.write(reinterpret_cast<const char*>(&nblkeq), sizeof nblkeq);
  // The padding up to the full record length reads as zeros; one byte at its end gives the
  // file its full length.
  file_.seekp(irec * reclen_ - 1);
  file_.put('\0');
  file_.flush();
  if (!file_) stopOnRecord("write", irec, name_);
}

void ScratchFile::read(std::int32_t irec, std::span<std::int32_t> istor, std::span<float> astor,
                       std::int32_t& nusedi, std::int32_t& nblkeq) {
  seekRecord(irec);
  file_.read(reinterpret_cast<char*>(istor.data()), bytes(istor));
  file_.read(reinterpret_cast<char*>(astor.data()), bytes(astor));
  file_.read(reinterpret_cast<char*>(&nusedi), sizeof nusedi);
  file_.read(reinterpret_cast<char*>(&nblkeq), sizeof nblkeq);
  if (!file_) stopOnRecord("read", irec, name_);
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
  double s = 0.0;
  for (std::int32_t j = 0; j < n; ++j) {
    if (j != pc - 1) s -= static_cast<double>(c[j]) * AtEquation(xsol, std::abs(lcol[j]));
  }
  AtEquation(xsol, std::abs(lcol[pc - 1])) = s + AtEquation(vpValueSlv, ieq);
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
