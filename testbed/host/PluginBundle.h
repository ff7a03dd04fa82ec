#pragma once
// The host finds plug-in bundles as every Mac browser of ours does
// (testbed/bundles/PluginBundle.h).
#include "testbed/bundles/PluginBundle.h"

namespace quillmar::host {

using testbed::BundleInfo;
using testbed::MimeTypeInfo;
using testbed::readPluginBundle;
using testbed::scanPluginFolder;

}  // namespace quillmar::host
