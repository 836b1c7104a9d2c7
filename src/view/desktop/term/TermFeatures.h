#pragma once

#include "view/common/widget/FeatureItem.h"

#include <QList>

namespace tolvex {

// The pages the new-features dialog presents from the terminal view: what
// this build added, each with a picture shipped in the resources.
QList<FeatureItem> termNewFeatures();

} // namespace tolvex
