#pragma once

#include <QString>

namespace tolvex {

// One page of the new-features dialog.
struct FeatureItem {
    QString title;
    QString description;
    QString imagePath; // an image shipped with the application
};

} // namespace tolvex
