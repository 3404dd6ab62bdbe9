#include "WizardResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function where it is used: outside any namespace.
static void initWizardResources() {
  Q_INIT_RESOURCE(wizard);
}

namespace Tagsmith {

void EnsureWizardResources() {
  static const bool done = [] {
    initWizardResources();
    return true;
  }();
  Q_UNUSED(done);
}

}  // namespace Tagsmith
