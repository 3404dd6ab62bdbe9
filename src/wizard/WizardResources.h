#pragma once

// WizardResources: registers the built-in resources of the meta-tag wizard's
// library.

namespace Tagsmith {

// Registers the compiled-in resources of the wizard library (a static
// library's resources are not registered by themselves). Safe to call often.
void EnsureWizardResources();

}  // namespace Tagsmith
