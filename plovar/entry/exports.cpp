#include "plovar/entry/exports.h"

#include "common/fatal.h"
#include "plovar/entry/entry.h"

extern "C" {

std::int32_t PLOVAR_CALL PLOVAR(const std::int32_t* slot) {
  if (slot == nullptr) common::fatalStop("PLOVAR: the log slot argument is a null pointer");
  plovar::RunPlovar(*slot);
  return 0;
}

std::int32_t PLOVAR_CALL PLOVARGRN(const std::int32_t* /*slot*/) {
  plovar::RunPlovarGrn();
  return 0;
}
}
