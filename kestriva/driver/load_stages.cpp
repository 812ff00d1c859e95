#include "kestriva/driver/load_stages.h"

namespace kestriva {

void RunLoadStages(Model& model, RunLog& log) {
  static_cast<void>(model);
  static_cast<void>(log);
}

}  // namespace kestriva
