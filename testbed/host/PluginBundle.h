#pragma once
// The host finds plug-in bundles as every Mac browser of ours does
// (platform/compat/PluginBundle.h).
#include "platform/compat/PluginBundle.h"

namespace quillmar::host {

using compat::BundleInfo;
using compat::MimeTypeInfo;
using compat::readPluginBundle;
using compat::scanPluginFolder;

}  // namespace quillmar::host
